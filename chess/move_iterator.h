// The legal moves of a board, one per call, generated in stages (captures, castling,
// quiet moves; or evasions when in check) and checked for king safety before they are
// returned. The order is fixed and callers may rely on it:
//   pawn captures and promotions, knight, bishop, rook, queen and king captures,
//   short castling, long castling, pawn steps, then knight, bishop, rook, queen and
//   king quiet moves; every piece kind by ascending square (a8 first), and the
//   targets of one piece by ascending square; promotions as queen, knight, bishop,
//   rook.
#pragma once

#include "chess/chess_types.h"

namespace orvane {

struct board;

struct move_iterator {
    // A stage holds at most this many codes: every target square can be reached by
    // at most 19 pieces (8 sliders, 8 knights, the king, 2 pawns), promotions add the
    // rest, so no placement a FEN can describe overflows it.
    static constexpr int capacity = 1280;

    const board* position;
    bitboard pinned;
    const uint8_t* program;
    uint32_t index;
    uint32_t count;
    move buffer[capacity];

    // Binds to the board (which must not change while iterating) and picks the stage
    // program. Nothing is generated yet.
    void init(const board& b);
    // The next legal move, or 0 when there are none left (and 0 ever after).
    move next();

private:
    uint32_t generate_captures();
    uint32_t generate_quiet();
    uint32_t generate_evasions();
    uint32_t generate_castling();
};

}  // namespace orvane
