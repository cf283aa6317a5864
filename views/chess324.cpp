/*
 * Produces the FEN of a Chess324 start position by number, from a table of 324 FEN strings that is
 * built and sorted on first use.
 */
#include "views/chess324.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvane {

using namespace tessel;

namespace {

// The eighteen back ranks, listed in no particular order; the table is sorted once.
const char* const back_ranks[18] = {"rnbqkbnr", "rbbnknqr", "rqnnkbbr", "rnnbkqbr", "rbbqknnr", "rnbbknqr",
                                    "rqbbknnr", "rbnnkqbr", "rnqbknbr", "rbbnkqnr", "rnbnkbqr", "rbnqknbr",
                                    "rnnqkbbr", "rqbnkbnr", "rbqnknbr", "rnbbkqnr", "rnqnkbbr", "rqnbknbr"};

// Pairs every back rank for black with every back rank for white, 18 x 18 = 324, uppercasing
// white's copy; the sort fixes each position's number by its FEN text.
const std::vector<std::string>& table()
{
    static const std::vector<std::string> fens = [] {
        std::vector<std::string> out;
        for (const char* black : back_ranks)
            for (const char* white : back_ranks) {
                std::string w(white);
                for (char& c : w)
                    c = char(c - 'a' + 'A');
                out.push_back(std::string(black) + "/pppppppp/8/8/8/8/PPPPPPPP/" + w + " w KQkq - 0 1");
            }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return fens;
}

}  // namespace

string chess324_fen(int n)
{
    // The C++ % operator can return a negative value, so -1 % 324 gives -1, which then becomes
    // 323; 325 gives 1.
    int i = n % chess324_count;
    if (i < 0)
        i += chess324_count;
    return string(table()[size_t(i)].c_str());
}

}  // namespace orvane
