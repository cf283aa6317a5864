// Putting a position into a search_state: clearing, FEN in and out, new games and
// the Zobrist key tables.
#pragma once
#include <cstdint>

struct search_state;

extern uint64_t zobrist_pieces[2][7][64];
extern uint64_t zobrist_castling[16];
extern uint64_t zobrist_ep[64];
extern uint64_t zobrist_side[2];

extern const char* const castling_texts[16];

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void clear_board(search_state* state);
void put_piece(search_state* state, int colour, int square, int type);
// 0 when accepted; 1 after printing why not, with the previous position kept.
int parse_fen(search_state* state, const char* text);
uint64_t compute_key(const search_state* state);
void load_zobrist_keys();
void setup_new_game(search_state* state, const char* text);
// FEN of the position in a static buffer the next call overwrites.
const char* position_to_fen(const search_state* state);
// "e4" in a static buffer the next call overwrites.
const char* square_name(int square);
