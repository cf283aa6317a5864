// libFuzzer target: the coordinate reader returns a flagged code or 0; a code that
// is_legal accepts plays to a sound board.
#include "chess/tests/fuzz/fuzz_common.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::init_once();
    std::string storage;
    board b;
    const char* text = fuzz::split_input(data, size, storage, b);
    const char* cursor = text;
    move m = b.coord_to_move(&cursor);
    if (m == 0) {
        fuzz::require(cursor == text);
        return 0;
    }
    fuzz::require(cursor > text && cursor <= storage.c_str() + storage.size());
    fuzz::require((m & ~move_mask) == 0);
    if (b.is_legal(m)) {
        b.make_move(m);
        fuzz::check_board(b);
    }
    return 0;
}
