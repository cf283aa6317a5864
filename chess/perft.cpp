#include "chess/perft.h"

#include "chess/board.h"
#include "chess/move_iterator.h"

namespace orvane {

uint64_t perft(const board& b, int depth)
{
    if (depth <= 0)
        return 1;
    move_iterator it;
    it.init(b);
    uint64_t nodes = 0;
    if (depth == 1) {
        while (it.next())
            ++nodes;
        return nodes;
    }
    for (move m; (m = it.next()) != 0;) {
        board child = b;
        child.make_move(m);
        nodes += perft(child, depth - 1);
    }
    return nodes;
}

}  // namespace orvane
