// Playing moves on a board: incremental updates of the sets, the mailbox, the keys,
// the material counts and the clocks, with the check state decided before the move.
#include "chess/board.h"

#include "chess/tables.h"
#include "chess/zobrist.h"

namespace orvane {

namespace {

constexpr int home_row(int colour) { return colour == white ? 7 : 0; }
// Each colour and type has a counter in material, spaced six bits apart: type 3 of colour 1 sits
// at bit 6 * (2 * 2 + 1) = 30.
constexpr uint64_t material_unit(int colour, int type) { return uint64_t(1) << (6 * (2 * (type - 1) + colour)); }

// The saturating clock: one more ply, never past the largest value.
inline void tick_clock(uint16_t& clock)
{
    // At 0xFFFF the clock stays put instead of wrapping to 0.
    if (clock != 0xFFFF)
        ++clock;
}

// Own sliders behind exactly one own piece on a line to `target`: those single pieces.
bitboard line_blockers(const board& b, int target, bitboard blockers_of, bitboard diagonal, bitboard straight)
{
    bitboard result = 0;
    bitboard occ = b.occupancy();
    // The ray mask test skips the attack lookups when no such slider shares a line with the
    // target.
    if (diagonal & bishop_rays[target]) {
        // Candidates are the given pieces met first from the target. Removing them and looking
        // again reaches the sliders right behind them, and segment[target][slider] picks the
        // single piece between. ~first keeps a candidate that is itself a slider from counting as
        // the piece behind.
        bitboard first = blockers_of & bishop_attacks(target, occ);
        if (first) {
            for (bitboard s = bishop_attacks(target, occ ^ first) & diagonal & ~first; s;)
                result |= first & segment[target][pop_lowest(s)];
        }
    }
    if (straight & rook_rays[target]) {
        bitboard first = blockers_of & rook_attacks(target, occ);
        if (first) {
            for (bitboard s = rook_attacks(target, occ ^ first) & straight & ~first; s;)
                result |= first & segment[target][pop_lowest(s)];
        }
    }
    return result;
}

}  // namespace

bitboard board::discoverers(int enemy_king) const
{
    if (enemy_king > 63)
        return 0;
    int us = side & 1;
    bitboard queens = pieces(us, queen);
    // These are own pieces between an own slider and the enemy king; moving one off that line can
    // give discovered check.
    return line_blockers(*this, enemy_king, bb[us], pieces(us, bishop) | queens, pieces(us, rook) | queens);
}

bitboard board::pinned(int own_king) const
{
    if (own_king > 63)
        return 0;
    int us = side & 1;
    int them = us ^ 1;
    bitboard queens = pieces(them, queen);
    return line_blockers(*this, own_king, bb[us], pieces(them, bishop) | queens, pieces(them, rook) | queens);
}

bool board::gives_check(move m, bitboard disc) const
{
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[them];
    if (k > 63)
        return false;
    int from = move_from(m);
    int to = move_to(m);
    bitboard occ = occupancy();
    bitboard queens = pieces(us, queen);

    if (m & move_castling) {
        // Both pieces move: test the rook lines and any line the king uncovered on the
        // final occupancy.
        bool short_side = file_of(to) >= 4;
        // The nibble stores the rook file plus one, so a missing right yields -1 and means no
        // check.
        int rook_file = short_side ? (castling[us] & 15) - 1 : (castling[us] >> 4) - 1;
        if (rook_file < 0)
            return false;
        int row = from & 56;
        int rook_from = row + rook_file;
        int rook_to = row + (short_side ? 5 : 3);
        bitboard after = (occ & ~square_bit[from] & ~square_bit[rook_from]) | square_bit[to] | square_bit[rook_to];
        // The king itself cannot give check, so only rook and bishop lines are tested, on the
        // final occupancy, which shows both the moved rook and any line the king uncovered.
        bitboard rooks = (pieces(us, rook) & ~square_bit[rook_from]) | square_bit[rook_to];
        return (rook_attacks(k, after) & (rooks | queens)) || (bishop_attacks(k, after) & (pieces(us, bishop) | queens));
    }

    // A discoverer gives check unless its destination stays on the line from the enemy king
    // through its square.
    bool discovered = (disc & square_bit[from]) && !(ray_through[k][from] & square_bit[to]);
    switch (type_of(squares[from])) {
    case pawn: {
        // A mover's pawn on `to` checks exactly when an enemy pawn on the king's square would
        // attack `to`.
        if (pawn_attacks[them][k] & square_bit[to])
            return true;
        if (discovered)
            return true;
        int promotion = move_promotion(m);
        if (promotion) {
            // The promoted piece is tested with its start square empty, so a rook or queen
            // promoting on the file the pawn just left sees through it.
            bitboard o = occ & ~square_bit[from];
            switch (promotion) {
            case knight: return knight_attacks[k] & square_bit[to];
            case bishop: return bishop_attacks(k, o) & square_bit[to];
            case rook: return rook_attacks(k, o) & square_bit[to];
            default: return queen_attacks(k, o) & square_bit[to];
            }
        }
        if (m & move_en_passant) {
            // En passant also removes the taken pawn, which may uncover a slider on the row or a
            // diagonal; direct pawn checks were caught above.
            int captured = (from & 56) | file_of(ep_square);
            bitboard o = (occ & ~square_bit[from] & ~square_bit[captured]) | square_bit[to];
            return (bishop_attacks(k, o) & (pieces(us, bishop) | queens)) || (rook_attacks(k, o) & (pieces(us, rook) | queens));
        }
        return false;
    }
    case knight: return discovered || (knight_attacks[k] & square_bit[to]);
    case bishop: return discovered || ((bishop_rays[k] & square_bit[to]) && (bishop_attacks(k, occ) & square_bit[to]));
    case rook: return discovered || ((rook_rays[k] & square_bit[to]) && (rook_attacks(k, occ) & square_bit[to]));
    case queen: return discovered || ((queen_rays[k] & square_bit[to]) && (queen_attacks(k, occ) & square_bit[to]));
    case king: return discovered;
    default: return false;
    }
}

void board::make_move(move m)
{
    int them = (side & 1) ^ 1;
    // Check is decided on the position before the move, so the discoverers of the enemy king are
    // taken before apply_move changes anything.
    apply_move(m, gives_check(m, discoverers(king_square[them])));
}

void board::apply_move(move m, bool g)
{
    int us = side & 1;
    int them = us ^ 1;
    int from = move_from(m);
    int to = move_to(m);
    // The key is updated in a local and written back only at the end, so the early returns below
    // leave the board and the key untouched.
    uint64_t key = zobrist_key;

    if (m & move_castling) {
        bool short_side = file_of(to) >= 4;
        int rook_file = short_side ? (castling[us] & 15) - 1 : (castling[us] >> 4) - 1;
        // With no right on that side, or no king on from, nothing changes, not even the side to
        // move.
        if (rook_file < 0 || type_of(squares[from]) != king)
            return;
        int row = from & 56;
        int rook_from = row + rook_file;
        int rook_to = row + (short_side ? 5 : 3);
        // XOR keeps squares shared by the king's and the rook's paths right (Chess960).
        bb[us] ^= square_bit[from] ^ square_bit[to] ^ square_bit[rook_from] ^ square_bit[rook_to];
        // Kings have no type set of their own (king_square tracks them), so only the rook set
        // changes.
        bb[2 * rook + us] ^= square_bit[rook_from] ^ square_bit[rook_to];
        key ^= zobrist_piece[us][king][from] ^ zobrist_piece[us][king][to] ^ zobrist_piece[us][rook][rook_from] ^
               zobrist_piece[us][rook][rook_to];
        uint8_t king_code = squares[from];
        uint8_t rook_code = squares[rook_from];
        squares[from] = 0;
        squares[rook_from] = 0;
        squares[to] = king_code;
        squares[rook_to] = rook_code;
        king_square[us] = uint8_t(to);
        // Castling keys are indexed by the whole rights byte, and castling spends both rights.
        key ^= zobrist_castling[us][castling[us]];
        castling[us] = 0;
        tick_clock(halfmove_clock);
    } else {
        uint8_t code = squares[from];
        int type = type_of(code);
        if (code == 0)
            return;
        tick_clock(halfmove_clock);

        if (m & (move_capture | move_en_passant)) {
            int captured = (m & move_en_passant) ? (from & 56) | file_of(ep_square) : to;
            int captured_type = type_of(squares[captured]);
            // Only pawns through queens come off the sets and material; a king code on the
            // captured square would change neither.
            if (captured_type >= pawn && captured_type <= queen) {
                key ^= zobrist_piece[them][captured_type][captured];
                if (captured_type == pawn)
                    pawn_key ^= zobrist_piece[them][pawn][captured];
                bb[2 * captured_type + them] ^= square_bit[captured];
                bb[them] ^= square_bit[captured];
                material -= material_unit(them, captured_type);
            }
            // An ordinary capture square is overwritten by the mover below. The en passant
            // victim's square must be cleared here.
            if (m & move_en_passant)
                squares[captured] = 0;
            halfmove_clock = 0;
            // Taking a rook on its home row drops the right whose nibble equals its file plus one:
            // a rook on file 0 gives 1, so rights 0x18 become 0x08.
            if (captured_type == rook && row_of(captured) == home_row(them) && castling[them]) {
                int old = castling[them];
                int file = file_of(captured) + 1;
                if ((old >> 4) == file)
                    castling[them] = uint8_t(old & 0x0F);
                else if ((old & 15) == file)
                    castling[them] = uint8_t(old & 0xF0);
                key ^= zobrist_castling[them][old] ^ zobrist_castling[them][castling[them]];
            }
        }

        bitboard from_to = square_bit[from] | square_bit[to];
        bb[us] ^= from_to;
        if (type != king)
            bb[2 * type + us] ^= from_to;
        key ^= zobrist_piece[us][type][from] ^ zobrist_piece[us][type][to];
        squares[from] = 0;
        squares[to] = code;

        if (type == pawn) {
            halfmove_clock = 0;
            int promotion = move_promotion(m);
            if (promotion >= knight && promotion <= queen) {
                // Promotion swaps the pawn for the new piece at `to` in the type sets, the key and
                // the material. The pawn key only loses the pawn at from.
                bb[2 * pawn + us] ^= square_bit[to];
                bb[2 * promotion + us] ^= square_bit[to];
                key ^= zobrist_piece[us][pawn][to] ^ zobrist_piece[us][promotion][to];
                pawn_key ^= zobrist_piece[us][pawn][from];
                squares[to] = uint8_t(piece_code(us, promotion));
                material += material_unit(us, promotion) - material_unit(us, pawn);
            } else {
                pawn_key ^= zobrist_piece[us][pawn][from] ^ zobrist_piece[us][pawn][to];
            }
        } else if (type == rook) {
            int k = king_square[us];
            if (castling[us] && row_of(from) == home_row(us) && k < 64) {
                int old = castling[us];
                int file = file_of(from) + 1;
                // A home-row rook move drops a right only when both its side of the king and its
                // file match: with the king on file 4, a rook leaving file 7 clears a low nibble
                // of 8.
                if (file_of(from) < file_of(k) && (old >> 4) == file)
                    castling[us] = uint8_t(old & 0x0F);
                else if (file_of(from) > file_of(k) && (old & 15) == file)
                    castling[us] = uint8_t(old & 0xF0);
                key ^= zobrist_castling[us][old] ^ zobrist_castling[us][castling[us]];
            }
        } else if (type == king) {
            king_square[us] = uint8_t(to);
            key ^= zobrist_castling[us][castling[us]];
            castling[us] = 0;
        }

        // An en passant right lasts one ply, so any old one leaves the key here.
        if (ep_square) {
            key ^= zobrist_ep[file_of(ep_square)];
            ep_square = 0;
        }
        // A double step leaves an en passant square only when an enemy pawn can take.
        if (type == pawn && (from ^ to) == 16) {
            int passed = (from + to) / 2;
            if (pawn_attacks[us][passed] & pieces(them, pawn)) {
                ep_square = uint8_t(passed);
                key ^= zobrist_ep[file_of(passed)];
            }
        }
        // check_mask is refreshed only when the side to move is in check, so it is meaningful only
        // while in_check is set.
        in_check = g;
        zobrist_key = key ^ zobrist_side;
        side = uint8_t(them);
        if (g)
            update_check_mask();
        return;
    }

    // Castling ends here with the same en passant, check and side updates as the other branch.
    if (ep_square) {
        key ^= zobrist_ep[file_of(ep_square)];
        ep_square = 0;
    }
    in_check = g;
    zobrist_key = key ^ zobrist_side;
    side = uint8_t(them);
    if (g)
        update_check_mask();
}

void board::make_null_move()
{
    tick_clock(halfmove_clock);
    // An en passant right lapses on any ply, so it leaves the key before the side flips.
    if (ep_square) {
        zobrist_key ^= zobrist_ep[file_of(ep_square)];
        ep_square = 0;
    }
    zobrist_key ^= zobrist_side;
    side ^= 1;
}

}  // namespace orvane
