// The engine's one big record: the position being searched plus everything one
// search thread needs. Every routine takes it by pointer; there are no classes.
//
// Encodings shared by the whole engine: square = rank * 8 + file (a1 = 0, h8 = 63);
// piece type 0 none, 1 pawn .. 6 king (never coloured); colour 0 white, 1 black;
// castling bits 1 K, 2 Q, 4 k, 8 q; en-passant square -1 for none.
#pragma once
#include <atomic>
#include <cstdint>

enum { WHITE = 0, BLACK = 1 };
enum { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
enum { CASTLE_WK = 1, CASTLE_WQ = 2, CASTLE_BK = 4, CASTLE_BQ = 8 };

enum move_kind : uint8_t {
    MOVE_NONE = 0,
    MOVE_QUIET = 1,
    MOVE_CAPTURE = 2,
    MOVE_EN_PASSANT = 3,
    MOVE_CASTLE = 4,
    MOVE_PROMO_KNIGHT = 5,
    MOVE_PROMO_BISHOP = 6,
    MOVE_PROMO_ROOK = 7,
    MOVE_PROMO_QUEEN = 8,
};

constexpr int UNDO_SIZE = 5000;      // plies of game history one record can hold
constexpr int MAX_PLY = 200;         // deepest search ply; per-ply tables have 201 rows
constexpr int PLY_ROWS = MAX_PLY + 1;
// Moves typed in or sent with a position stop here, leaving the search room for its
// own MAX_PLY plies (and a null move) on top of the game history.
constexpr int GAME_PLY_LIMIT = UNDO_SIZE - PLY_ROWS - 1;
// A move list; positions the set-up accepts never produce more entries than this.
constexpr int MAX_MOVES = 256;

struct engine_move {
    int32_t score;
    int8_t from;
    int8_t to;
    int8_t piece;          // 1 for every promotion
    int8_t captured;       // 0 for en passant
    uint8_t kind;          // move_kind
    int8_t new_ep_square;  // square passed over by a double push, else -1
};

struct undo_record {
    engine_move move;
    int16_t castling;
    int16_t ep_square;
    int16_t fifty;
    uint64_t key;
};

struct killer_move {
    int8_t from, to, piece;
};

constexpr int NN_HIDDEN = 512;

// White's view in the first half, black's in the second.
struct alignas(64) nn_accumulator {
    int16_t values[2 * NN_HIDDEN];
};

struct see_entry {
    int32_t from, to, mover, captured;
};

constexpr int ATTACK_KINDS = 7;  // pawn .. king, then all
constexpr int EVAL_CACHE_SIZE = 131072;

struct search_state {
    uint64_t key;
    int32_t squares[64];
    int32_t king_square[2];
    uint64_t pieces[7];
    uint64_t colours[2];
    uint64_t occupied;
    undo_record undo[UNDO_SIZE];
    std::atomic<uint8_t> stop;
    std::atomic<uint8_t> uci_stop;
    uint8_t is_helper;
    std::atomic<uint8_t> pondering;
    // Set by "go infinite" and "go ponder": the GUI analyses or ponders and wants
    // the search's lines, so the opening book is not consulted.
    uint8_t skip_book;
    uint32_t start_time;
    int32_t time_up;
    // Set when the search passes the hard time limit; ends every iteration, the
    // first ones included.
    int32_t out_of_time;
    // Clock reading from which the hard time limit counts: the "go" command's
    // arrival, or the "ponderhit" that set the clock running.
    std::atomic<uint32_t> limit_start;
    int32_t side;
    int32_t computer_side;
    int32_t game_ply;
    // Plies up to here belong to the game: a cancelled ponder search takes back
    // only a move above it. Set by each set-up, raised by "ponderhit" and by
    // that take-back.
    int32_t settled_ply;
    int32_t search_ply;
    int32_t max_depth;
    int32_t castling;
    int32_t ep_square;
    int32_t fifty;
    uint64_t node_limit;
    killer_move killers[PLY_ROWS][2];
    uint64_t nodes;
    uint64_t qnodes;
    uint64_t tb_hits;
    int32_t ignore_time_up;
    int32_t history[2][7][64];
    int32_t pv_length[PLY_ROWS];
    engine_move pv[PLY_ROWS][PLY_ROWS];
    nn_accumulator accumulators[PLY_ROWS];
    nn_accumulator* accumulator_top;
    see_entry see_stack[64];
    int32_t see_count;
    struct {
        // [kind][colour], kinds pawn, knight, bishop, rook, queen, king, all
        uint64_t attack_maps[ATTACK_KINDS][2];
    } eval_scratch;
    uint64_t eval_cache_keys[EVAL_CACHE_SIZE];
    int32_t eval_cache_scores[EVAL_CACHE_SIZE];
    // Copies of the counters that other threads may read while this one searches.
    std::atomic<uint64_t> published_nodes;
    std::atomic<uint64_t> published_qnodes;
    std::atomic<uint64_t> published_tb_hits;
};

// The record of the console, the UCI loop and search worker 0.
extern search_state main_state;

// Small queries straight from the bitboards.
int colour_on(const search_state* s, int square);  // 0 white, 1 black, 2 empty
uint64_t pieces_of(const search_state* s, int colour, int type);
int count_pieces(const search_state* s, int colour, int type);
int only_king_left(const search_state* s, int colour);
int game_phase(const search_state* s);
