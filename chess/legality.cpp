// Legality without making the move: pins, the check mask and attack tests on a
// modified occupancy decide whether a move code is legal.
#include "chess/board.h"

#include "chess/tables.h"

namespace orvane {

namespace {

// Whether enemy sliders reach `square` under `occ`, leaving out those on `ignore`.
bool slider_hits(const board& b, int them, int square, bitboard occ, bitboard ignore)
{
    // Queens count on both line kinds. `ignore` drops a slider standing on the destination,
    // because the move captures it and it no longer attacks.
    bitboard queens = b.pieces(them, queen);
    return (bishop_attacks(square, occ) & (b.pieces(them, bishop) | queens) & ~ignore) ||
           (rook_attacks(square, occ) & (b.pieces(them, rook) | queens) & ~ignore);
}

bitboard en_passant_occupancy(const board& b, int from, int to)
{
    // The taken pawn shares the mover's row and the en passant file: from 27 with ep_square 18
    // gives (27 & 56) | 2 = 26.
    int captured = (from & 56) | file_of(b.ep_square);
    // On the occupancy after the capture, the mover and the taken pawn are gone and the
    // destination is filled. Only sliders can newly reach the king through these changes.
    return (b.occupancy() & ~square_bit[from] & ~square_bit[captured]) | square_bit[to];
}

}  // namespace

move board::castling_move(int rook_file) const
{
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[us];
    // A king square above 63 means that side has no king; 0 stands for no move.
    if (k > 63 || rook_file < 0 || rook_file > 7)
        return 0;
    bool short_side = file_of(k) < rook_file;
    // The right must be the one recorded for that side, and its rook must still be
    // there: a position edited square by square may have lost it.
    int nibble = short_side ? castling[us] & 15 : castling[us] >> 4;
    int row = k & 56;
    int r = row + rook_file;
    // The low nibble holds the short-side rook file plus one and the high nibble the long side's,
    // so a right to a rook on file 7 reads 8.
    if (nibble != rook_file + 1 || squares[r] != piece_code(us, rook))
        return 0;
    int king_to = row + (short_side ? 6 : 2);
    int rook_to = row + (short_side ? 5 : 3);
    // King and rook are taken out of the occupancy so that neither blocks the other's path when
    // they cross.
    bitboard occ = occupancy() & ~square_bit[k] & ~square_bit[r];
    if ((occ & segment[r][rook_to]) || (occ & segment[k][king_to]) || (occ & square_bit[king_to]) ||
        (occ & square_bit[rook_to]))
        return 0;
    // Every square the king crosses, its start included, must be unattacked on that occupancy, so
    // a slider behind the king's own square still counts. The loop stops short of king_to, which
    // is tested next, and does nothing when the king stays put.
    int step = king_to > k ? 1 : -1;
    for (int s = k; s != king_to; s += step)
        if (is_attacked_with(them, s, occ))
            return 0;
    if (is_attacked_with(them, king_to, occ))
        return 0;
    return make_move_code(k, king_to, move_castling);
}

bool board::is_safe(move m, bitboard pinned_set) const
{
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[us];
    int from = move_from(m);
    int to = move_to(m);
    // This is for positions not in check. En passant can uncover a slider along the row or a
    // diagonal, so it is replayed on the changed occupancy.
    if (m & move_en_passant)
        return !slider_hits(*this, them, k, en_passant_occupancy(*this, from, to), 0);
    // Outside check the king blocks no attack on its own destination, so the present occupancy
    // gives the answer.
    if (from == k)
        return !is_attacked(them, to);
    if (pinned_set & square_bit[from])
        return direction[k][to] == direction[k][from];
    return true;
}

bool board::is_safe_in_check(move m, bitboard pinned_set) const
{
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[us];
    int from = move_from(m);
    int to = move_to(m);
    if (m & move_en_passant) {
        // The capture must remove the checker or block its line; a position read from
        // text may hold a check that no double step could have given.
        int captured = (from & 56) | file_of(ep_square);
        if (!(check_mask & (square_bit[captured] | square_bit[to])))
            return false;
        return !slider_hits(*this, them, k, en_passant_occupancy(*this, from, to), 0);
    }
    // The mover leaves its square. For a non-king move the destination is added and a slider
    // captured there is ignored, so both blocking and capturing a sliding checker are seen.
    bitboard occ = occupancy() & ~square_bit[from];
    if (from != k) {
        // Knight and pawn checkers are not looked at here; the check_mask test that is_legal and
        // generate_evasions make on the destination covers them.
        if (slider_hits(*this, them, k, occ | square_bit[to], square_bit[to]))
            return false;
        if (pinned_set & square_bit[from])
            return direction[k][to] == direction[k][from];
        return true;
    }
    // For a king move the king is already absent from occ, so a slider checking along the line
    // still covers the square behind the king.
    if (slider_hits(*this, them, to, occ, 0))
        return false;
    if ((pawn_attacks[us][to] & pieces(them, pawn)) || (knight_attacks[to] & pieces(them, knight)))
        return false;
    int enemy_king = king_square[them];
    return !(enemy_king < 64 && king_adjacent[to][enemy_king]);
}

bool board::is_legal(move m) const
{
    // Codes with bits outside move_mask are rejected first, so every later test sees a well-formed
    // code.
    if (m == 0 || m == null_move || (m & ~move_mask))
        return false;
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[us];
    if (k > 63)
        return false;
    int from = move_from(m);
    int to = move_to(m);
    int promotion = move_promotion(m);

    if (m & move_castling) {
        if (in_check || promotion || (m & (move_capture | move_en_passant)))
            return false;
        // The destination file picks the right (file 4 and up is short). Regenerating that
        // castling and comparing whole codes checks the squares and flags at once.
        int nibble = file_of(to) >= 4 ? castling[us] & 15 : castling[us] >> 4;
        return nibble != 0 && castling_move(nibble - 1) == m;
    }

    if (promotion == 1 || promotion > queen || from == to)
        return false;
    int code = squares[from];
    if (code == 0 || colour_of(code) != us)
        return false;
    if (squares[to] && colour_of(squares[to]) == us)
        return false;
    int type = type_of(code);
    bitboard pinned_set = pinned(k);
    bool check = in_check;
    auto safe = [&] { return check ? is_safe_in_check(m, pinned_set) : is_safe(m, pinned_set); };

    if (type == pawn) {
        int forward = us == white ? -8 : 8;
        if (m & move_en_passant) {
            if (promotion || (m & move_capture) || ep_square == 0 || to != ep_square || squares[to])
                return false;
            // beyond is the double-stepped pawn's square, one row behind the en passant square as
            // seen from the mover. The check_mask test for en passant is left to is_safe_in_check.
            int beyond = ep_square - forward;
            if (beyond < 0 || beyond > 63 || squares[beyond] != piece_code(them, pawn))
                return false;
            if (!(pawn_attacks[us][from] & square_bit[to]))
                return false;
            return safe();
        }
        if (check && !(check_mask & square_bit[to]))
            return false;
        int last_row = us == white ? 0 : 7;
        if (m & move_capture) {
            if (to == king_square[them] || squares[to] == 0 || !(pawn_attacks[us][from] & square_bit[to]))
                return false;
            if (promotion) {
                if (row_of(to) != last_row)
                    return false;
            } else if (row_of(to) == 0 || row_of(to) == 7) {
                return false;
            }
            return safe();
        }
        int ahead = from + forward;
        if (ahead < 0 || ahead > 63 || squares[ahead])
            return false;
        if (to == ahead) {
            // A single push must promote exactly when it reaches the last row.
            if ((promotion != 0) != (row_of(to) == last_row))
                return false;
            return safe();
        }
        int start_row = us == white ? 6 : 1;
        if (promotion || row_of(from) != start_row || to != ahead + forward || squares[to])
            return false;
        return safe();
    }

    if (promotion || (m & move_en_passant))
        return false;
    if (check && type != king && !(check_mask & square_bit[to]))
        return false;
    if (m & move_capture) {
        if (squares[to] == 0 || to == king_square[them])
            return false;
    } else if (squares[to]) {
        return false;
    }
    // attack_relation holds one bit per piece type for each from/to pair that type could join on
    // an empty board. Sliders then also need the squares between to be empty.
    if (!(attack_relation[from][to] & (1 << type)))
        return false;
    if (type >= bishop && type <= queen && (occupancy() & segment[from][to] & ~square_bit[from] & ~square_bit[to]))
        return false;
    return safe();
}

}  // namespace orvane
