// Draw by rule, the editing operations of the position set-up and the numbered
// Chess960 start positions.
#include "chess/board.h"

#include "chess/move_iterator.h"
#include "chess/tables.h"

#include <cstring>

namespace orvane {

namespace {

// a8 is a light square; light squares have an even file + row.
constexpr bitboard light_squares = 0xAA55AA55AA55AA55ull;

bool one_square_colour(bitboard set) { return (set & light_squares) == 0 || (set & ~light_squares) == 0; }

}  // namespace

// Returns 2 for a fifty-move draw, 1 for too little material to mate, and 0 otherwise.
int board::draw_by_rule() const
{
    // The fifty-move draw counts only when move_iterator yields some move, so a position with no
    // move is not reported as drawn by this rule.
    if (halfmove_clock >= 100) {
        move_iterator it;
        it.init(*this);
        if (it.next())
            return 2;
    }
    // Any pawn, rook or queen on either side leaves mating material.
    for (int c = 0; c < 2; ++c)
        if (material_count(c, pawn) || material_count(c, rook) || material_count(c, queen))
            return 0;
    int white_knights = material_count(white, knight);
    int black_knights = material_count(black, knight);
    int white_bishops = material_count(white, bishop);
    int black_bishops = material_count(black, bishop);
    if (white_knights + black_knights + white_bishops + black_bishops == 0)
        return 1;
    if (white_knights == 0 && black_knights == 0 &&
        one_square_colour(pieces(white, bishop) | pieces(black, bishop)))
        return 1;
    // If both sides keep minor pieces the result is 0. A lone knight draws, while two knights or
    // knight plus bishop give 0. Bishops alone draw only when all stand on one colour, such as a
    // single bishop.
    if (white_knights || white_bishops) {
        if (black_knights || black_bishops)
            return 0;
        if (white_knights == 1 && white_bishops == 0)
            return 1;
        if (white_knights)
            return 0;
        return one_square_colour(pieces(white, bishop)) ? 1 : 0;
    }
    // Same test with Black as the only side holding minor pieces.
    if (black_knights == 1 && black_bishops == 0)
        return 1;
    if (black_knights)
        return 0;
    return one_square_colour(pieces(black, bishop)) ? 1 : 0;
}

void board::clear_castling()
{
    castling[white] = castling[black] = 0;
    update_derived();
}

void board::set_ep_file(int file)
{
    // Any file number is wrapped to 0..7. The ep square goes on rank 3 when Black is to move and
    // on rank 6 when White is.
    file &= 7;
    ep_square = uint8_t(square_at(file, side == black ? 3 : 6));
}

bool board::put_piece(int colour, int type, int square)
{
    // Out-of-range input leaves the board untouched. Type no_piece clears the square. Only
    // squares[] is written here.
    if (colour < 0 || colour > 1 || type < 0 || type > 6 || square < 0 || square > 63)
        return false;
    squares[square] = type == no_piece ? 0 : uint8_t(piece_code(colour, type));
    return true;
}

void board::set_side_to_move(int colour) { side = uint8_t(colour & 1); }

// Decodes the number step by step: n%4 places one bishop on an odd file and the next %4 places the
// other on an even file. %6 puts the queen on a free file, and the rest picks one of ten knight
// pairs. Rook, king and rook fill the last three files. Example 518: bishop on file 5 (129%4=1
// then puts one on file 2), queen on the 3rd free file (d), pair {1,3} gives knights on b and g,
// and R K R go on a, e and h.
void board::set_chess960_position(int number)
{
    // Negative numbers wrap, so -1 becomes 959.
    int n = number % 960;
    if (n < 0)
        n += 960;
    // Zeroes every field, so only what is set below is nonzero.
    std::memset(this, 0, sizeof *this);
    fullmove_number = 1;

    int back[8] = {0};  // piece types of White's first rank by file
    back[2 * (n % 4) + 1] = bishop;
    n /= 4;
    back[2 * (n % 4)] = bishop;
    n /= 4;
    // The k-th still empty file, counted from the a-file.
    auto free_file = [&back](int k) {
        for (int f = 0; f < 8; ++f)
            if (back[f] == 0 && k-- == 0)
                return f;
        return -1;
    };
    back[free_file(n % 6)] = queen;
    n /= 6;
    static const int knight_pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                            {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // Take the later one first so the earlier index still counts the same squares.
    int second = free_file(knight_pairs[n][1]);
    int first = free_file(knight_pairs[n][0]);
    back[first] = back[second] = knight;
    // Taking the leftmost free file three times keeps the king between the rooks.
    int left_rook = free_file(0);
    back[left_rook] = rook;
    int king_file = free_file(0);
    back[king_file] = king;
    int right_rook = free_file(0);
    back[right_rook] = rook;

    for (int f = 0; f < 8; ++f) {
        int t = back[f];
        if (t == king) {
            king_square[white] = uint8_t(square_at(f, 1));
            king_square[black] = uint8_t(square_at(f, 8));
        } else {
            // bb is indexed 2*type+colour. Kings are kept only in king_square.
            bb[2 * t + white] |= square_bit[square_at(f, 1)];
            bb[2 * t + black] |= square_bit[square_at(f, 8)];
        }
        bb[2 * pawn + white] |= square_bit[square_at(f, 2)];
        bb[2 * pawn + black] |= square_bit[square_at(f, 7)];
    }
    // The high nibble holds the left rook's file+1 and the low nibble the right rook's file+1.
    // Rooks on a and h give 0x18.
    castling[white] = castling[black] = uint8_t((left_rook + 1) << 4 | (right_rook + 1));
    update_derived();
}

}  // namespace orvane
