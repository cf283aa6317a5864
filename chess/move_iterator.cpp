/*
 * Hands out the legal moves of a board one at a time. init chooses a short step program from the
 * check state and castling rights, and next() walks it. Each generation step fills the one buffer
 * with a batch (captures with push promotions, castling, quiet moves or evasions), and each yield
 * step returns that batch's moves through a legality filter. The pin set is computed once in init
 * and the board is read through a pointer, so the board must stay unchanged between init and the
 * last next(). next() returns 0 once the program has ended.
 */
#include "chess/move_iterator.h"

#include "chess/board.h"
#include "chess/tables.h"

namespace orvane {

namespace {

enum step : uint8_t {
    step_end,
    gen_castling,
    yield_castling,
    gen_captures,
    gen_quiet,
    yield_safe,
    gen_evasions,
    yield_safe_in_check,
};

// In check only evasions are generated, each filtered by is_safe_in_check; castling never appears
// there.
const uint8_t program_in_check[] = {gen_evasions, yield_safe_in_check, step_end};
// With rights, castling comes between captures and quiet moves and is yielded unfiltered, since
// castling_move already tested every square the king crosses.
const uint8_t program_castling[] = {gen_captures, yield_safe, gen_castling, yield_castling, gen_quiet, yield_safe, step_end};
const uint8_t program_plain[] = {gen_captures, yield_safe, gen_quiet, yield_safe, step_end};
const uint8_t program_done[] = {step_end};

// Promotion order of every stage: queen, knight, bishop, rook.
inline move* add_promotions(move* out, int from, int to, move flags)
{
    move base = make_move_code(from, to, flags);
    out[0] = base | move(queen) << 12;
    out[1] = base | move(knight) << 12;
    out[2] = base | move(bishop) << 12;
    out[3] = base | move(rook) << 12;
    return out + 4;
}

inline move* add_targets(move* out, int from, bitboard targets, move flags)
{
    while (targets)
        *out++ = make_move_code(from, pop_lowest(targets), flags);
    return out;
}

// Targets with the capture bit set where an enemy piece stands.
inline move* add_mixed_targets(move* out, int from, bitboard targets, bitboard enemies)
{
    while (targets) {
        int to = pop_lowest(targets);
        *out++ = make_move_code(from, to, (enemies & square_bit[to]) ? move_capture : 0);
    }
    return out;
}

struct side_info {
    int us;
    int them;
    int forward;       // square step of a pawn push
    int promo_row;     // row from which a push promotes
    int start_row;     // row of the double step
    int last_row;      // row a pawn can never stand on to move from
};

// White pushes toward lower squares: forward -8, promoting from row 1 and double-stepping from row
// 6; black mirrors this.
inline side_info info_of(const board& b)
{
    int us = b.side & 1;
    if (us == white)
        return {white, black, -8, 1, 6, 0};
    return {black, white, 8, 6, 1, 7};
}

// Row 0 is squares 0 to 7, row 1 is squares 8 to 15, and so on.
inline bitboard row_set(int row) { return bitboard(0xFF) << (row * 8); }

// Pawn captures of the targets in `mask` (plus en passant), then the push
// promotions whose destination lies in `push_mask`.
move* pawn_captures(const board& b, const side_info& si, move* out, bitboard enemies, bitboard push_mask)
{
    bitboard occ = b.occupancy();
    bitboard ep = b.ep_square ? square_bit[b.ep_square] : 0;
    // A pawn on the row where pawns end can only be there in an edited position and is skipped.
    for (bitboard pawns = b.pieces(si.us, pawn) & ~row_set(si.last_row); pawns;) {
        int from = pop_lowest(pawns);
        for (bitboard t = pawn_attacks[si.us][from] & (enemies | ep); t;) {
            int to = pop_lowest(t);
            if (row_of(to) == (si.us == white ? 0 : 7))
                out = add_promotions(out, from, to, move_capture);
            else if (square_bit[to] & ep)
                *out++ = make_move_code(from, to, move_en_passant);
            else
                *out++ = make_move_code(from, to, move_capture);
        }
        // Push promotions are emitted here with the captures, not with the quiet moves;
        // pawn_pushes leaves the promotion row out.
        if (row_of(from) == si.promo_row) {
            int to = from + si.forward;
            if (!(occ & square_bit[to]) && (push_mask & square_bit[to]))
                out = add_promotions(out, from, to, 0);
        }
    }
    return out;
}

move* pawn_pushes(const board& b, const side_info& si, move* out, bitboard mask)
{
    bitboard occ = b.occupancy();
    for (bitboard pawns = b.pieces(si.us, pawn) & ~row_set(si.last_row) & ~row_set(si.promo_row); pawns;) {
        int from = pop_lowest(pawns);
        int to = from + si.forward;
        // A blocked single push also blocks the double step.
        if (occ & square_bit[to])
            continue;
        // The mask is tested for each push on its own: in check, a double step may block where the
        // single push cannot.
        if (mask & square_bit[to])
            *out++ = make_move_code(from, to);
        if (row_of(from) == si.start_row) {
            int to2 = to + si.forward;
            if (!(occ & square_bit[to2]) && (mask & square_bit[to2]))
                *out++ = make_move_code(from, to2);
        }
    }
    return out;
}

// Knights, bishops, rooks and queens to the targets in `mask`.
template <bool mixed>
move* piece_moves(const board& b, const side_info& si, move* out, bitboard mask, move flags)
{
    bitboard occ = b.occupancy();
    bitboard enemies = b.bb[si.them];
    for (bitboard p = b.pieces(si.us, knight); p;) {
        int from = pop_lowest(p);
        bitboard t = knight_attacks[from] & mask;
        // In mixed mode the mask holds empty and enemy squares together, so the capture flag is
        // chosen per target.
        out = mixed ? add_mixed_targets(out, from, t, enemies) : add_targets(out, from, t, flags);
    }
    for (bitboard p = b.pieces(si.us, bishop); p;) {
        int from = pop_lowest(p);
        bitboard t = bishop_attacks(from, occ) & mask;
        out = mixed ? add_mixed_targets(out, from, t, enemies) : add_targets(out, from, t, flags);
    }
    for (bitboard p = b.pieces(si.us, rook); p;) {
        int from = pop_lowest(p);
        bitboard t = rook_attacks(from, occ) & mask;
        out = mixed ? add_mixed_targets(out, from, t, enemies) : add_targets(out, from, t, flags);
    }
    for (bitboard p = b.pieces(si.us, queen); p;) {
        int from = pop_lowest(p);
        bitboard t = queen_attacks(from, occ) & mask;
        out = mixed ? add_mixed_targets(out, from, t, enemies) : add_targets(out, from, t, flags);
    }
    return out;
}

}  // namespace

void move_iterator::init(const board& b)
{
    position = &b;
    index = 0;
    count = 0;
    int k = b.king_square[b.side & 1];
    if (k > 63) {
        // A position without a king of the side to move has no legal moves.
        pinned = 0;
        program = program_done;
        return;
    }
    // The pin set is computed once here and reused by every filter step.
    pinned = b.pinned(k);
    if (b.in_check)
        program = program_in_check;
    else if (b.castling[b.side & 1])
        program = program_castling;
    else
        program = program_plain;
}

uint32_t move_iterator::generate_captures()
{
    const board& b = *position;
    side_info si = info_of(b);
    // The enemy king is never a target: only a position that is not legal could
    // offer it.
    int enemy_king = b.king_square[si.them];
    bitboard enemies = b.bb[si.them] & ~(enemy_king < 64 ? square_bit[enemy_king] : 0);
    // The full push mask sends every push promotion out with the captures.
    move* out = pawn_captures(b, si, buffer, enemies, ~bitboard(0));
    out = piece_moves<false>(b, si, out, enemies, move_capture);
    int k = b.king_square[si.us];
    // King captures are not tested here; yield_safe filters them, since the king's square is
    // always in its careful set.
    out = add_targets(out, k, king_attacks[k] & enemies, move_capture);
    return uint32_t(out - buffer);
}

uint32_t move_iterator::generate_quiet()
{
    const board& b = *position;
    side_info si = info_of(b);
    bitboard empty = ~b.occupancy();
    move* out = pawn_pushes(b, si, buffer, empty);
    out = piece_moves<false>(b, si, out, empty, 0);
    int k = b.king_square[si.us];
    out = add_targets(out, k, king_attacks[k] & empty, 0);
    return uint32_t(out - buffer);
}

uint32_t move_iterator::generate_evasions()
{
    const board& b = *position;
    side_info si = info_of(b);
    int enemy_king = b.king_square[si.them];
    bitboard enemies = b.bb[si.them] & ~(enemy_king < 64 ? square_bit[enemy_king] : 0);
    // When check_mask is empty, only king moves are generated.
    bitboard mask = b.check_mask;
    move* out = buffer;
    if (mask) {
        // Pawn captures are limited to enemies in the mask and push promotions to masked squares.
        // The en passant capture is added regardless and left to is_safe_in_check.
        out = pawn_captures(b, si, out, enemies & mask, mask);
        out = pawn_pushes(b, si, out, mask);
        out = piece_moves<true>(b, si, out, mask & ~b.bb[si.us] & ~(enemy_king < 64 ? square_bit[enemy_king] : 0), 0);
    }
    int k = b.king_square[si.us];
    // The king may go to any square not holding its own piece or the enemy king;
    // yield_safe_in_check decides its safety.
    out = add_mixed_targets(out, k, king_attacks[k] & ~b.bb[si.us] & ~(enemy_king < 64 ? square_bit[enemy_king] : 0),
                            enemies);
    return uint32_t(out - buffer);
}

uint32_t move_iterator::generate_castling()
{
    const board& b = *position;
    int rights = b.castling[b.side & 1];
    uint32_t n = 0;
    if (rights & 15) {
        // The short side comes first, then the long side; a nibble minus one is the rook file.
        if (move m = b.castling_move((rights & 15) - 1))
            buffer[n++] = m;
    }
    if (rights >> 4) {
        if (move m = b.castling_move((rights >> 4) - 1))
            buffer[n++] = m;
    }
    return n;
}

move move_iterator::next()
{
    for (;;) {
        // Generation steps fill the buffer, reset index and move on to the next step without
        // returning.
        switch (*program) {
        case step_end:
            // step_end is never passed, so later calls keep returning 0.
            return 0;
        case gen_castling:
            count = generate_castling();
            index = 0;
            ++program;
            break;
        case gen_captures:
            count = generate_captures();
            index = 0;
            ++program;
            break;
        case gen_quiet:
            count = generate_quiet();
            index = 0;
            ++program;
            break;
        case gen_evasions:
            count = generate_evasions();
            index = 0;
            ++program;
            break;
        case yield_castling:
            if (index < count)
                return buffer[index++];
            ++program;
            break;
        case yield_safe: {
            const board& b = *position;
            int k = b.king_square[b.side & 1];
            // Most moves are neither king moves, en passant captures nor moves of a
            // pinned piece: those are safe without a closer look.
            bitboard careful = pinned | square_bit[k];
            while (index < count) {
                move m = buffer[index++];
                // This is the fast path: outside check, a move that is not by the king, not by a
                // pinned piece and not en passant needs no further test.
                if (!(careful & square_bit[move_from(m)]) && !(m & move_en_passant))
                    return m;
                if (b.is_safe(m, pinned))
                    return m;
            }
            ++program;
            break;
        }
        case yield_safe_in_check:
            while (index < count) {
                move m = buffer[index++];
                if (position->is_safe_in_check(m, pinned))
                    return m;
            }
            ++program;
            break;
        }
    }
}

}  // namespace orvane
