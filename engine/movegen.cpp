/*
 * Generates pseudo-legal moves and gives each an ordering score as it is written into the list.
 * generate_moves covers every kind of move from the origins in from_mask, and generate_captures
 * only captures, en passant and queen promotions. Both fill the list through add_move, scoring
 * quiet moves by killers or history, ordinary captures by see_capture, and promotions by fixed
 * bases plus the captured piece's gain. score_move recomputes one move's score, and
 * boost_hash_move lifts the table move above every other. Legality is left to make_move, which
 * takes back moves that leave the king attacked.
 */
#include "engine/movegen.h"

#include <cstdio>

#include "engine/attack_test.h"
#include "engine/bits.h"
#include "engine/see.h"
#include "engine/tables.h"

// Added to a promotion's score for the piece on the target square, indexed by its mailbox code; an
// empty square adds 0.
const int32_t promotion_gain[8] = {0, 100, 325, 325, 500, 970, 0, 0};

// Indexed as capture_gain[attacker][victim] by mailbox codes; in this file it scores only en
// passant.
const int32_t capture_gain[7][7] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 200, 210, 400, 800, 0},
    {0, -200, 0, 10, 200, 600, 0},
    {0, -210, -10, 0, 190, 590, 0},
    {0, -400, -200, -190, 0, 400, 0},
    {0, -800, -600, -590, -400, 0, 0},
    {0, -1900, -1700, -1690, -1500, -1100, 0},
};

// Ordering tiers: en passant on a 50000 base, promotions from 35225 to 35875 plus gain, killers at
// 33000 and 32999, castling at 30000; the hash move gets 1000000 on top of whatever it had.
enum : int32_t {
    SCORE_CAPTURE_BASE = 50000,
    SCORE_KILLER_0 = 33000,
    SCORE_KILLER_1 = 32999,
    SCORE_CASTLE = 30000,
    SCORE_PROMO_MINOR = 35225,
    SCORE_PROMO_ROOK = 35400,
    SCORE_PROMO_QUEEN = 35875,
    HASH_MOVE_BONUS = 1000000,
};

static inline int32_t quiet_score(const search_state* state, int from, int to, int piece) {
    // Killers are kept per search ply and must match origin, destination and piece; any other
    // quiet move takes its history entry for side, piece and destination.
    const killer_move* k = state->killers[state->search_ply];
    if (k[0].from == from && k[0].to == to && k[0].piece == piece) return SCORE_KILLER_0;
    if (k[1].from == from && k[1].to == to && k[1].piece == piece) return SCORE_KILLER_1;
    return state->history[state->side][piece][to];
}

static inline void add_move(engine_move* list, int& count, int32_t score, int from, int to, int piece,
                            int captured, int kind, int new_ep) {
    // Precondition: list has room for every move generated; add_move writes at count and advances
    // it with no bound.
    engine_move& m = list[count++];
    m.score = score;
    m.from = (int8_t)from;
    m.to = (int8_t)to;
    m.piece = (int8_t)piece;
    m.captured = (int8_t)captured;
    m.kind = (uint8_t)kind;
    m.new_ep_square = (int8_t)new_ep;
}

static inline void add_promotions(engine_move* list, int& count, int from, int to, int captured) {
    // The queen is added first: all four share from and to, so boost_hash_move, which stops at the
    // first match, boosts the queen promotion. Example: taking a piece coded 4 adds 500, giving
    // 36375 for the queen promotion.
    int32_t gain = promotion_gain[captured];
    add_move(list, count, SCORE_PROMO_QUEEN + gain, from, to, PAWN, captured, MOVE_PROMO_QUEEN, -1);
    add_move(list, count, SCORE_PROMO_ROOK + gain, from, to, PAWN, captured, MOVE_PROMO_ROOK, -1);
    add_move(list, count, SCORE_PROMO_MINOR + gain, from, to, PAWN, captured, MOVE_PROMO_BISHOP, -1);
    add_move(list, count, SCORE_PROMO_MINOR + gain, from, to, PAWN, captured, MOVE_PROMO_KNIGHT, -1);
}

static inline void add_piece_move(search_state* state, engine_move* list, int& count, int from, int to) {
    int piece = state->squares[from];
    int captured = state->squares[to];
    // A capture is scored by see_capture for the side to move; a quiet move by killers or history.
    if (captured) add_move(list, count, see_capture(state, from, to, state->side), from, to, piece, captured, MOVE_CAPTURE, -1);
    else add_move(list, count, quiet_score(state, from, to, piece), from, to, piece, 0, MOVE_QUIET, -1);
}

static inline void add_en_passant(search_state* state, int side, engine_move* list, int& count, uint64_t pawns) {
    if (state->ep_square == -1) return;
    // The pawns able to take en passant are those reached by the opposite colour's pawn attacks
    // from the en passant square.
    uint64_t takers = pawns & pawn_attacks[side ^ 1][state->ep_square];
    while (takers) {
        int from = pop_lowest(takers);
        // The en passant square is empty, so the victim column is 0; every row holds 0 there, so
        // each en passant scores 50000.
        add_move(list, count, SCORE_CAPTURE_BASE + capture_gain[state->squares[from]][state->squares[state->ep_square]],
                 from, state->ep_square, PAWN, 0, MOVE_EN_PASSANT, -1);
    }
}

// Pawn captures along one diagonal: targets holds the destinations, delta = to - from.
static inline void add_pawn_captures(search_state* state, engine_move* list, int& count, uint64_t targets,
                                     int delta, uint64_t last_rank, bool queen_only) {
    while (targets) {
        int to = pop_lowest(targets);
        // Subtracting delta undoes the shift: a white capture onto 27 with delta 9 comes from 18,
        // a black one onto 20 with delta -7 from 27.
        int from = to - delta;
        int captured = state->squares[to];
        // Captures onto the last rank are promotions; queen_only keeps just the queen promotion,
        // as generate_captures asks.
        if ((last_rank >> to) & 1) {
            if (queen_only)
                add_move(list, count, SCORE_PROMO_QUEEN + promotion_gain[captured], from, to, PAWN, captured,
                         MOVE_PROMO_QUEEN, -1);
            else add_promotions(list, count, from, to, captured);
        } else {
            add_move(list, count, see_capture(state, from, to, state->side), from, to, PAWN, captured, MOVE_CAPTURE, -1);
        }
    }
}

static inline void add_castling(search_state* state, int side, engine_move* list, int& count) {
    const int rights = state->castling;
    const uint64_t occupied = state->colours[0] | state->colours[1];
    if (side == WHITE) {
        // Kingside needs squares 5 and 6 empty (0x60) and squares 4, 5 and 6 unattacked, so the
        // king does not castle out of, through or into check.
        if ((rights & CASTLE_WK) && !(occupied & 0x60ull) && !is_attacked(state, 4, BLACK) &&
            !is_attacked(state, 5, BLACK) && !is_attacked(state, 6, BLACK))
            add_move(list, count, SCORE_CASTLE, 4, 6, KING, 0, MOVE_CASTLE, -1);
        // Queenside needs squares 1, 2 and 3 empty (0x0E) but only 4, 3 and 2 unattacked, since
        // the king never crosses square 1.
        if ((rights & CASTLE_WQ) && !(occupied & 0x0Eull) && !is_attacked(state, 4, BLACK) &&
            !is_attacked(state, 3, BLACK) && !is_attacked(state, 2, BLACK))
            add_move(list, count, SCORE_CASTLE, 4, 2, KING, 0, MOVE_CASTLE, -1);
    } else {
        // The black tests are the white ones shifted up by 56 squares.
        if ((rights & CASTLE_BK) && !(occupied & 0x6000000000000000ull) && !is_attacked(state, 60, WHITE) &&
            !is_attacked(state, 61, WHITE) && !is_attacked(state, 62, WHITE))
            add_move(list, count, SCORE_CASTLE, 60, 62, KING, 0, MOVE_CASTLE, -1);
        if ((rights & CASTLE_BQ) && !(occupied & 0x0E00000000000000ull) && !is_attacked(state, 60, WHITE) &&
            !is_attacked(state, 59, WHITE) && !is_attacked(state, 58, WHITE))
            add_move(list, count, SCORE_CASTLE, 60, 58, KING, 0, MOVE_CASTLE, -1);
    }
}

// FILE_A holds squares 0, 8, ..., 56 and FILE_H squares 7, ..., 63; these masks drop pawn captures
// that wrapped around the board edge.
static const uint64_t FILE_A = 0x0101010101010101ull;
static const uint64_t FILE_H = 0x8080808080808080ull;
static const uint64_t RANK_1 = 0xFFull;
static const uint64_t RANK_2 = 0xFF00ull;
static const uint64_t RANK_7 = 0x00FF000000000000ull;
static const uint64_t RANK_8 = 0xFF00000000000000ull;

int generate_moves(search_state* state, int side, engine_move* list, uint64_t from_mask) {
    int count = 0;
    const uint64_t own = state->colours[side];
    const uint64_t enemy = state->colours[side ^ 1];
    const uint64_t occupied = own | enemy;
    const uint64_t empty = ~occupied;
    // from_mask already restricts these pawns, so en passant, pushes and pawn captures all obey
    // it.
    const uint64_t pawns = state->pieces[PAWN] & own & from_mask;

    add_en_passant(state, side, list, count, pawns);

    if (side == WHITE) {
        // A double push needs the pawn on its start rank and both squares ahead empty; shifting
        // empty down by 8 and 16 lines those squares up with the pawn. The skipped square becomes
        // new_ep_square: a push from 12 to 28 sets 20.
        uint64_t doubles = pawns & RANK_2 & (empty >> 8) & (empty >> 16);
        while (doubles) {
            int from = pop_lowest(doubles);
            add_move(list, count, quiet_score(state, from, from + 16, PAWN), from, from + 16, PAWN, 0, MOVE_QUIET, from + 8);
        }
        uint64_t singles = (pawns << 8) & empty;
        while (singles) {
            int to = pop_lowest(singles);
            // Pushes onto squares 56 and up promote, giving all four promotion kinds.
            if (to >= 56) add_promotions(list, count, to - 8, to, 0);
            else add_move(list, count, quiet_score(state, to - 8, to, PAWN), to - 8, to, PAWN, 0, MOVE_QUIET, -1);
        }
        // A shift by 9 moves a pawn up one rank and right one file; file A is masked off to drop
        // pawns that wrapped from file H. The shift by 7 masks off file H for the same reason.
        add_pawn_captures(state, list, count, (pawns << 9) & ~FILE_A & enemy, 9, RANK_8, false);
        add_pawn_captures(state, list, count, (pawns << 7) & ~FILE_H & enemy, 7, RANK_8, false);
    } else {
        uint64_t doubles = pawns & RANK_7 & (empty << 8) & (empty << 16);
        while (doubles) {
            int from = pop_lowest(doubles);
            add_move(list, count, quiet_score(state, from, from - 16, PAWN), from, from - 16, PAWN, 0, MOVE_QUIET, from - 8);
        }
        uint64_t singles = (pawns >> 8) & empty;
        while (singles) {
            int to = pop_lowest(singles);
            if (to < 8) add_promotions(list, count, to + 8, to, 0);
            else add_move(list, count, quiet_score(state, to + 8, to, PAWN), to + 8, to, PAWN, 0, MOVE_QUIET, -1);
        }
        // For black, a shift down by 9 wraps from file A to file H and a shift down by 7 from H to
        // A, hence the swapped masks.
        add_pawn_captures(state, list, count, (pawns >> 9) & ~FILE_H & enemy, -9, RANK_1, false);
        add_pawn_captures(state, list, count, (pawns >> 7) & ~FILE_A & enemy, -7, RANK_1, false);
    }

    // Castling ignores from_mask.
    add_castling(state, side, list, count);

    uint64_t knights = state->pieces[KNIGHT] & own & from_mask;
    while (knights) {
        int from = pop_lowest(knights);
        // Targets exclude own pieces, so each is empty or enemy, and add_piece_move picks capture
        // or quiet from the mailbox.
        uint64_t targets = knight_attacks[from] & ~own;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t bishops = state->pieces[BISHOP] & own & from_mask;
    while (bishops) {
        int from = pop_lowest(bishops);
        uint64_t targets = bishop_attacks(from, occupied) & ~own;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t rooks = state->pieces[ROOK] & own & from_mask;
    while (rooks) {
        int from = pop_lowest(rooks);
        uint64_t targets = rook_attacks(from, occupied) & ~own;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t queens = state->pieces[QUEEN] & own & from_mask;
    while (queens) {
        int from = pop_lowest(queens);
        uint64_t targets = queen_attacks(from, occupied) & ~own;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    int king = state->king_square[side];
    // A negative king square skips king moves, and the king moves only when its square is in
    // from_mask.
    if (king >= 0 && ((from_mask >> king) & 1)) {
        uint64_t targets = king_attacks[king] & ~own;
        while (targets) add_piece_move(state, list, count, king, pop_lowest(targets));
    }
    return count;
}

int generate_captures(search_state* state, int side, engine_move* list) {
    int count = 0;
    const uint64_t own = state->colours[side];
    const uint64_t enemy = state->colours[side ^ 1];
    const uint64_t occupied = own | enemy;
    const uint64_t empty = ~occupied;
    const uint64_t pawns = state->pieces[PAWN] & own;

    add_en_passant(state, side, list, count, pawns);

    if (side == WHITE) {
        // Pushes onto the last rank count here, but only as queen promotions at the bare queen
        // score, with nothing captured.
        uint64_t promotions = (pawns << 8) & empty & RANK_8;
        while (promotions) {
            int to = pop_lowest(promotions);
            add_move(list, count, SCORE_PROMO_QUEEN, to - 8, to, PAWN, 0, MOVE_PROMO_QUEEN, -1);
        }
        add_pawn_captures(state, list, count, (pawns << 9) & ~FILE_A & enemy, 9, RANK_8, true);
        add_pawn_captures(state, list, count, (pawns << 7) & ~FILE_H & enemy, 7, RANK_8, true);
    } else {
        uint64_t promotions = (pawns >> 8) & empty & RANK_1;
        while (promotions) {
            int to = pop_lowest(promotions);
            add_move(list, count, SCORE_PROMO_QUEEN, to + 8, to, PAWN, 0, MOVE_PROMO_QUEEN, -1);
        }
        add_pawn_captures(state, list, count, (pawns >> 9) & ~FILE_H & enemy, -9, RANK_1, true);
        add_pawn_captures(state, list, count, (pawns >> 7) & ~FILE_A & enemy, -7, RANK_1, true);
    }

    uint64_t knights = state->pieces[KNIGHT] & own;
    while (knights) {
        int from = pop_lowest(knights);
        // Targets here are enemy pieces only, so add_piece_move always takes its capture branch.
        uint64_t targets = knight_attacks[from] & enemy;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t bishops = state->pieces[BISHOP] & own;
    while (bishops) {
        int from = pop_lowest(bishops);
        uint64_t targets = bishop_attacks(from, occupied) & enemy;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t rooks = state->pieces[ROOK] & own;
    while (rooks) {
        int from = pop_lowest(rooks);
        uint64_t targets = rook_attacks(from, occupied) & enemy;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    uint64_t queens = state->pieces[QUEEN] & own;
    while (queens) {
        int from = pop_lowest(queens);
        uint64_t targets = queen_attacks(from, occupied) & enemy;
        while (targets) add_piece_move(state, list, count, from, pop_lowest(targets));
    }
    int king = state->king_square[side];
    if (king >= 0) {
        uint64_t targets = king_attacks[king] & enemy;
        while (targets) add_piece_move(state, list, count, king, pop_lowest(targets));
    }
    return count;
}

int32_t score_move(search_state* state, int kind, int from, int to, int piece) {
    // Gives the score the move would get at generation, read from the current board; promotions
    // take the victim from squares[to], so the board must still be the one before the move.
    switch (kind) {
    case MOVE_QUIET: return quiet_score(state, from, to, piece);
    case MOVE_CAPTURE: return see_capture(state, from, to, state->side);
    case MOVE_EN_PASSANT: return SCORE_CAPTURE_BASE + capture_gain[state->squares[from]][state->squares[to]];
    case MOVE_CASTLE: return SCORE_CASTLE;
    case MOVE_PROMO_KNIGHT:
    case MOVE_PROMO_BISHOP: return SCORE_PROMO_MINOR + promotion_gain[state->squares[to]];
    case MOVE_PROMO_ROOK: return SCORE_PROMO_ROOK + promotion_gain[state->squares[to]];
    case MOVE_PROMO_QUEEN: return SCORE_PROMO_QUEEN + promotion_gain[state->squares[to]];
    }
    puts("UNKNOWN MOVE TYPE , BIG BUG!!");
    return 0;
}

int boost_hash_move(uint16_t move16, engine_move* list, int count) {
    // The packed move holds only squares, not the promotion kind, so the first list entry with the
    // same from and to is boosted.
    int from = move16 & 0xFF, to = move16 >> 8;
    for (int i = 0; i < count; i++) {
        if (list[i].from == from && list[i].to == to) {
            // The bonus outweighs every score given at generation, so the hash move sorts first.
            list[i].score += HASH_MOVE_BONUS;
            return 1;
        }
    }
    return 0;
}

int is_attacked(const search_state* state, int square, int by_side) { return square_attacked(state, square, by_side); }

int is_attacked_no_king(const search_state* state, int square, int by_side) {
    return attacked_by_pieces(state, square, by_side);
}
