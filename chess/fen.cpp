// FEN reading and writing in its three castling forms: "KQkq", X-FEN (K and Q for the
// outermost rook, file letters otherwise) and Shredder-FEN (file letters always).
//
// The reader is lenient about layout (blanks, missing trailing fields) but never
// leaves a value outside the board: a row that runs past the h-file is refused,
// castling letters beyond the h-file are ignored, and a placement that names no
// king of some colour is refused, since the position would have no king to play.
#include "chess/board.h"

#include "chess/tables.h"

#include <bit>
#include <initializer_list>

namespace orvane {

namespace {

int piece_type_of_letter(char lower)
{
    switch (lower) {
    case 'p': return pawn;
    case 'n': return knight;
    case 'b': return bishop;
    case 'r': return rook;
    case 'q': return queen;
    case 'k': return king;
    default: return no_piece;
    }
}

constexpr char piece_letters[] = " PNBRQK";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number, saturating at `limit`.
int64_t read_decimal(const char** cursor, int64_t limit)
{
    int64_t value = 0;
    const char* p = *cursor;
    for (; is_digit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    *cursor = p;
    return value;
}

int back_row(int colour) { return colour == white ? 7 : 0; }

bool has_rook(const board& b, int colour, int file)
{
    return b.pieces(colour, rook) & square_bit[back_row(colour) * 8 + file];
}

// The outermost rook of the colour on the given side of its king, or -1.
int outermost_rook(const board& b, int colour, bool short_side)
{
    int king_file = file_of(b.king_square[colour]);
    if (short_side) {
        for (int f = 7; f > king_file; --f)
            if (has_rook(b, colour, f))
                return f;
    } else {
        for (int f = 0; f < king_file; ++f)
            if (has_rook(b, colour, f))
                return f;
    }
    return -1;
}

void set_right(board& b, int colour, bool short_side, int file)
{
    if (file < 0)
        return;
    if (short_side)
        b.castling[colour] = uint8_t((b.castling[colour] & 0xF0) | (file + 1));
    else
        b.castling[colour] = uint8_t((b.castling[colour] & 0x0F) | (file + 1) << 4);
}

}  // namespace

void skip_blanks(const char** cursor)
{
    const char* p = *cursor;
    while (*p > 0 && *p <= 32 && *p != '\n' && *p != '\r')
        ++p;
    *cursor = p;
}

const char* board::set_fen(const char* text, bool keep_king_squares)
{
    uint8_t old_kings[2] = {king_square[white], king_square[black]};
    clear();
    king_square[white] = king_square[black] = no_square;

    const char* p = text;
    int row = 0;
    int file = 0;
    bitboard placed = 0;
    while (*p && row <= 7 && !(row == 7 && file > 7)) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if ((ch < '!' && ch != '\n' && ch != '\r') || ch >= 128) {
            ++p;
        } else if (ch == '/') {
            ++row;
            file = 0;
            ++p;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8)
                return nullptr;
            ++p;
        } else {
            int colour = ch >= 'a' ? black : white;
            int type = piece_type_of_letter(char(ch | 0x20));
            if (type == no_piece || file > 7)
                return nullptr;
            int square = row * 8 + file;
            if (type == king)
                king_square[colour] = uint8_t(square);
            else
                bb[2 * type + colour] |= square_bit[square];
            placed |= square_bit[square];
            ++file;
            ++p;
        }
    }

    for (int c = 0; c < 2; ++c) {
        if (king_square[c] != no_square)
            continue;
        // A colour without a king in the placement keeps its previous king only when
        // asked to and when that square is still free; otherwise the FEN is refused.
        int old = old_kings[c];
        if (!keep_king_squares || old > 63 || (placed & square_bit[old]) || king_square[c ^ 1] == old)
            return nullptr;
        king_square[c] = uint8_t(old);
    }

    while (*p == '/' || (*p > 0 && *p < '!') || static_cast<unsigned char>(*p) >= 128)
        ++p;

    if (*p) {
        side = (*p == 'b' || *p == 'B') ? black : white;
        ++p;
    }
    skip_blanks(&p);

    // The letters are gathered first and applied after, so that their order does not
    // matter. Per colour and side: "K"/"Q", or a file letter with no rook of that
    // colour on its file, asks for the outermost rook; a file letter with a rook names
    // that rook, unless the same colour's side also asks for the outermost one.
    bool outermost_asked[2][2] = {};  // [colour][short side]
    uint8_t named_files[2][2] = {};   // file bits
    for (;;) {
        char lower = char(*p | 0x20);
        if (*p == 0 || lower < 'a' || lower > 'q')
            break;
        int colour = *p >= 'a' ? black : white;
        if (lower == 'k' || lower == 'q') {
            outermost_asked[colour][lower == 'k'] = true;
        } else if (lower <= 'h') {
            int f = lower - 'a';
            if (has_rook(*this, colour, f))
                named_files[colour][f > file_of(king_square[colour])] |= uint8_t(1u << f);
            else
                outermost_asked[colour][f >= 4] = true;
        }
        // Letters i to p name no file on the board and are ignored.
        ++p;
    }
    for (int colour = 0; colour < 2; ++colour) {
        for (int short_side = 0; short_side < 2; ++short_side) {
            const uint8_t files = named_files[colour][short_side];
            if (outermost_asked[colour][short_side])
                set_right(*this, colour, short_side, outermost_rook(*this, colour, short_side));
            else if (files)  // of several named rooks, the outermost
                set_right(*this, colour, short_side, short_side ? 31 - std::countl_zero(uint32_t(files))
                                                                : std::countr_zero(uint32_t(files)));
        }
    }
    if (*p == '-') {
        ++p;
        castling[white] = castling[black] = 0;
    }
    skip_blanks(&p);

    if (*p == '-') {
        ++p;
    } else {
        char lower = char(*p | 0x20);
        if (lower >= 'a' && lower <= 'h' && p[1] >= '1' && p[1] <= '8') {
            ep_square = uint8_t(square_at(lower - 'a', p[1] - '0'));
            p += 2;
        }
    }
    skip_blanks(&p);

    if (is_digit(*p))
        halfmove_clock = uint16_t(read_decimal(&p, 0xFFFF));
    skip_blanks(&p);

    if (is_digit(*p)) {
        int64_t n = read_decimal(&p, 0x7FFFFFFF);
        fullmove_number = n <= 0 ? 1 : int32_t(n);
    }

    update_derived();
    int them = (side & 1) ^ 1;
    if (is_attacked(side & 1, king_square[them]))
        return nullptr;
    return p;
}

char* board::get_fen(char* out, bool x_fen) const
{
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            int code = squares[row * 8 + file];
            if (code == 0) {
                ++empty;
                continue;
            }
            if (empty)
                *out++ = char('0' + empty);
            empty = 0;
            char letter = piece_letters[type_of(code)];
            *out++ = colour_of(code) == black ? char(letter | 0x20) : letter;
        }
        if (empty)
            *out++ = char('0' + empty);
        if (row < 7)
            *out++ = '/';
    }
    *out++ = ' ';
    *out++ = side == black ? 'b' : 'w';
    *out++ = ' ';

    if (castling[white] == 0 && castling[black] == 0) {
        *out++ = '-';
    } else {
        for (int c = 0; c < 2; ++c) {
            for (int short_side = 1; short_side >= 0; --short_side) {
                int nibble = short_side ? castling[c] & 15 : castling[c] >> 4;
                if (nibble == 0)
                    continue;
                int rook_file = nibble - 1;
                bool plain = !chess960 || (x_fen && king_square[c] < 64 &&
                                           outermost_rook(*this, c, short_side) == rook_file);
                char letter = plain ? (short_side ? 'K' : 'Q') : char('A' + rook_file);
                *out++ = c == black ? char(letter | 0x20) : letter;
            }
        }
    }

    *out++ = ' ';
    if (ep_square) {
        *out++ = char('a' + file_of(ep_square));
        *out++ = char('8' - row_of(ep_square));
    } else {
        *out++ = '-';
    }
    char digits[16];
    for (int value : {int(halfmove_clock), int(fullmove_number)}) {
        *out++ = ' ';
        int n = 0;
        unsigned v = unsigned(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            *out++ = digits[--n];
    }
    return out;
}

}  // namespace orvane
