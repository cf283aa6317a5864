// The board's derived fields: recomputation from the primary fields, the attack
// test, the check mask, the empty and the standard start position.
#include "chess/board.h"

#include "chess/tables.h"
#include "chess/zobrist.h"

#include <cstring>

namespace orvane {

namespace {

// Squares are numbered row * 8 + file with row 0 as rank 8, so e1 = 7 * 8 + 4 = 60 and e8 = 0 * 8
// + 4 = 4.
constexpr int e1 = 60;
constexpr int e8 = 4;

// The back rank of each colour as a row.
constexpr int first_row(int colour) { return colour == white ? 7 : 0; }

}  // namespace

void board::clear()
{
    std::memset(this, 0, sizeof *this);
    king_square[white] = e1;
    king_square[black] = e8;
    fullmove_number = 1;
    update_derived();
}

void board::set_start_position()
{
    std::memset(this, 0, sizeof *this);
    // Row 7 (rank 1) for White, row 0 (rank 8) for Black; pawns on rows 6 and 1.
    for (int c = 0; c < 2; ++c) {
        // The rank-8 pattern is shifted onto the colour's row. For White, back = 56, so bits 1 and
        // 6 become squares 57 and 62, and 0xFF << 48 fills squares 48 to 55.
        int back = first_row(c) * 8;
        int pawns = (c == white ? 6 : 1) * 8;
        bb[2 * pawn + c] = bitboard(0xFF) << pawns;
        bb[2 * knight + c] = (square_bit[1] | square_bit[6]) << back;
        bb[2 * bishop + c] = (square_bit[2] | square_bit[5]) << back;
        bb[2 * rook + c] = (square_bit[0] | square_bit[7]) << back;
        bb[2 * queen + c] = square_bit[3] << back;
        // 0x18 has low nibble 8 and high nibble 1, the pair update_derived accepts as standard
        // castling when the king is on the e-file.
        castling[c] = 0x18;
    }
    king_square[white] = e1;
    king_square[black] = e8;
    fullmove_number = 1;
    update_derived();
}

void board::update_derived()
{
    // Everything derived is rebuilt from bb[2..11], king_square, side, ep_square and castling;
    // bb[0] and bb[1] are recomputed as colour occupancies.
    zobrist_key = side == black ? zobrist_side : 0;
    pawn_key = 0;
    std::memset(squares, 0, sizeof squares);
    bb[0] = bb[1] = 0;
    material = 0;
    in_check = 0;

    for (int c = 0; c < 2; ++c) {
        for (int t = pawn; t <= queen; ++t) {
            for (bitboard set = bb[2 * t + c]; set;) {
                int s = pop_lowest(set);
                squares[s] = uint8_t(piece_code(c, t));
                bb[c] |= square_bit[s];
                zobrist_key ^= zobrist_piece[c][t][s];
                if (t == pawn)
                    pawn_key ^= zobrist_piece[c][t][s];
                // material packs one 6-bit count per type and colour; for example, a black piece
                // with t - 1 = 1 adds 1 << 18.
                material += uint64_t(1) << (6 * (2 * (t - 1) + c));
            }
        }
    }
    // Kings are placed from king_square; a value of 64 or more means no king and is skipped.
    for (int c = 0; c < 2; ++c) {
        int k = king_square[c];
        if (k < 64) {
            squares[k] = uint8_t(piece_code(c, king));
            zobrist_key ^= zobrist_piece[c][king][k];
            bb[c] |= square_bit[k];
        }
    }

    // An en-passant square survives only if a capture is possible. For example, with White to move
    // and ep = 20 (e6, row 2), the victim is 28 (e5), which must hold a black pawn that a white
    // pawn attacks past. Otherwise it is cleared, so the key ignores it.
    if (ep_square != 0) {
        int ep = ep_square;
        int us = side & 1;
        int them = us ^ 1;
        // The square passed over is on rank 6 when White moves and on rank 3 when
        // Black moves; the enemy pawn stands just beyond it.
        int expected_row = us == white ? 2 : 5;
        int victim = us == white ? ep + 8 : ep - 8;
        bool keep = ep < 64 && row_of(ep) == expected_row && squares[ep] == 0 &&
                    squares[victim] == piece_code(them, pawn) && (pawn_attacks[them][ep] & pieces(us, pawn)) != 0;
        if (keep)
            zobrist_key ^= zobrist_ep[file_of(ep)];
        else
            ep_square = 0;
    }

    for (int c = 0; c < 2; ++c) {
        if (king_square[c] > 63 || row_of(king_square[c]) != first_row(c))
            castling[c] = 0;
    }
    zobrist_key ^= zobrist_castling[white][castling[white]] ^ zobrist_castling[black][castling[black]];

    int k = king_square[side & 1];
    // The check mask is computed only when the side to move is in check.
    if (k < 64 && is_attacked(side ^ 1, k)) {
        in_check = 1;
        update_check_mask();
    }

    // The flag is set when any right differs from low 8 or high 1, or when the king is off the
    // e-file.
    chess960 = 0;
    for (int c = 0; c < 2; ++c) {
        int low = castling[c] & 15;
        int high = castling[c] >> 4;
        bool king_on_e = king_square[c] < 64 && file_of(king_square[c]) == 4;
        if ((low != 0 && (low != 8 || !king_on_e)) || (high != 0 && (high != 1 || !king_on_e)))
            chess960 = 1;
    }
}

void board::rebuild_from_mailbox()
{
    // squares is the source here: codes other than pawn to king are ignored, and a side with no
    // king keeps no_square.
    for (int i = 0; i < 12; ++i)
        bb[i] = 0;
    material = 0;
    check_mask = 0;
    king_square[white] = king_square[black] = no_square;
    for (int s = 0; s < 64; ++s) {
        int code = squares[s];
        int t = type_of(code);
        int c = colour_of(code) & 1;
        if (t == king)
            king_square[c] = uint8_t(s);
        else if (t >= pawn && t <= queen)
            bb[2 * t + c] |= square_bit[s];
    }
    update_derived();
}

bool board::same_position(const board& o) const
{
    if (zobrist_key != o.zobrist_key || pawn_key != o.pawn_key || material != o.material)
        return false;
    if (std::memcmp(bb, o.bb, sizeof bb) != 0 || std::memcmp(squares, o.squares, sizeof squares) != 0)
        return false;
    if (king_square[0] != o.king_square[0] || king_square[1] != o.king_square[1] || side != o.side ||
        ep_square != o.ep_square || castling[0] != o.castling[0] || castling[1] != o.castling[1] ||
        in_check != o.in_check)
        return false;
    // check_mask is compared only in check, since update_derived writes it only then.
    return !in_check || check_mask == o.check_mask;
}

bool board::is_attacked(int colour, int square) const
{
    return is_attacked_with(colour, square, occupancy());
}

bool board::is_attacked_with(int c, int s, bitboard occ) const
{
    // A colour-c pawn attacks s exactly from the squares that the other colour's pawn on s would
    // attack.
    if (pawn_attacks[c ^ 1][s] & pieces(c, pawn))
        return true;
    if (knight_attacks[s] & pieces(c, knight))
        return true;
    int k = king_square[c];
    if (k < 64 && king_adjacent[s][k])
        return true;
    bitboard queens = pieces(c, queen);
    bitboard diagonal = pieces(c, bishop) | queens;
    // The ray mask test skips the sliding lookup when no slider lies on a line through s.
    if ((diagonal & bishop_rays[s]) && (bishop_attacks(s, occ) & diagonal))
        return true;
    bitboard straight = pieces(c, rook) | queens;
    return (straight & rook_rays[s]) && (rook_attacks(s, occ) & straight);
}

void board::update_check_mask()
{
    int us = side & 1;
    int them = us ^ 1;
    int k = king_square[us];
    if (k > 63)
        return;
    bitboard occ = occupancy();
    bitboard queens = pieces(them, queen);
    bitboard checkers = (rook_attacks(k, occ) & (pieces(them, rook) | queens)) |
                        (bishop_attacks(k, occ) & (pieces(them, bishop) | queens)) |
                        (pawn_attacks[us][k] & pieces(them, pawn)) | (knight_attacks[k] & pieces(them, knight));
    if (checkers == 0)
        return;
    // Two or more checkers leave a mask of 0, so only king moves remain. With one checker, the
    // mask is its square plus the segment toward the king, minus the king square.
    if (checkers & (checkers - 1)) {
        check_mask = 0;
        return;
    }
    int checker = lowest_square(checkers);
    check_mask = (segment[k][checker] | square_bit[checker]) & ~square_bit[k];
}

}  // namespace orvane
