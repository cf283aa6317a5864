// Integer codes shared by the whole chess layer: squares, colours, pieces and move
// codes. Squares run a8 = 0, b8 = 1, ..., h8 = 7, a7 = 8, ..., h1 = 63, so the row of a
// square is 0 for rank 8 and 7 for rank 1.
#pragma once

#include "framework/core/base.h"

namespace orvane {

using bitboard = uint64_t;

// A move code: from in bits 0-5, to in bits 6-11, promotion type in bits 12-14, then
// the castling, capture and en passant flags. 0 ends move lists.
using move = uint32_t;

enum : int { white = 0, black = 1 };
enum : int { no_piece = 0, pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6 };

constexpr move move_castling = 0x8000;
constexpr move move_capture = 0x10000;
constexpr move move_en_passant = 0x20000;
constexpr move move_mask = 0x3FFFF;
constexpr move null_move = 0x1FFF;
constexpr uint8_t no_square = 255;

constexpr int file_of(int square) { return square & 7; }
constexpr int row_of(int square) { return square >> 3; }
// rank 1..8
constexpr int square_at(int file, int rank) { return 8 * (8 - rank) + file; }

constexpr int piece_code(int colour, int type) { return type | colour << 3; }
constexpr int type_of(int piece) { return piece & 7; }
constexpr int colour_of(int piece) { return piece >> 3; }

constexpr int move_from(move m) { return int(m & 63); }
constexpr int move_to(move m) { return int((m >> 6) & 63); }
constexpr int move_promotion(move m) { return int((m >> 12) & 7); }
constexpr move make_move_code(int from, int to, move flags = 0) { return move(from) | move(to) << 6 | flags; }

}  // namespace orvane
