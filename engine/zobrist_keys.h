// Raw key constants behind the Zobrist tables; load_zobrist_keys copies them in.
#pragma once
#include <cstdint>

// Pieces: [colour][type - 1][square] flattened, 2 x 6 x 64.
extern const uint64_t zobrist_piece_constants[768];
extern const uint64_t zobrist_castling_constants[16];
extern const uint64_t zobrist_ep_constants[64];
extern const uint64_t zobrist_side_constants[2];
