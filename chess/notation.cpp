// Standard algebraic notation (SAN) and coordinate notation, reading and writing.
// The SAN reader is lenient: it takes coordinate-like text (e2e4, g1f3, e2-e4), a
// missing "=" before a promotion letter, lower-case promotion letters, "0"-free
// castling with or without dashes, and castling written as a king move.
#include "chess/board.h"

#include "chess/move_iterator.h"
#include "chess/tables.h"

namespace orvane {

namespace {

// Indexed by piece type. move_to_san takes its piece and promotion letters from here, and
// move_to_coord makes the promotion letter lower-case by setting bit 0x20.
constexpr char san_piece_letters[] = " PNBRQK";

// Only upper-case letters name a piece, so in san_to_move a leading 'b' stays a file and the text
// is read as a pawn move.
int piece_type_of_upper(char c)
{
    switch (c) {
    case 'P': return pawn;
    case 'N': return knight;
    case 'B': return bishop;
    case 'R': return rook;
    case 'Q': return queen;
    case 'K': return king;
    default: return no_piece;
    }
}

int promotion_of_letter(char c)
{
    // Setting bit 0x20 turns ASCII upper-case into lower-case, so 'Q' and 'q' both give a queen.
    switch (c | 0x20) {
    case 'n': return knight;
    case 'b': return bishop;
    case 'r': return rook;
    case 'q': return queen;
    default: return no_piece;
    }
}

bool is_castle_letter(char c) { return c == 'O' || c == 'o'; }

// Reads "O-O" or "O-O-O" (either case, dashes optional) after the first letter.
// Returns 0 for short, 1 for long, -1 when it is not castling text.
int read_castling(const char** cursor)
{
    const char* p = *cursor;
    if (!is_castle_letter(*p))
        return -1;
    ++p;
    if (*p == '-')
        ++p;
    if (!is_castle_letter(*p))
        return -1;
    ++p;
    int long_side = 0;
    // The third letter is probed through q, so in "O-O-" followed by anything else the trailing
    // dash is left unread and the result is short castling.
    const char* q = p;
    if (*q == '-')
        ++q;
    if (is_castle_letter(*q)) {
        long_side = 1;
        p = q + 1;
    }
    *cursor = p;
    return long_side;
}

// Row 0 is rank 8, so the digit counts down from '8': row 0, file 0 writes "a8". No terminator is
// written.
char* write_square(char* out, int square)
{
    *out++ = char('a' + file_of(square));
    *out++ = char('8' - row_of(square));
    return out;
}

}  // namespace

char* copy_text(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

char* board::move_to_san(char* out, move m) const
{
    m &= move_mask;
    if (m == null_move)
        return copy_text(out, "...");
    int us = side & 1;
    int them = us ^ 1;
    // Check is tested on the position before the move; only a checking move is played on a copy,
    // to tell check from mate.
    bool check = gives_check(m, discoverers(king_square[them]));
    int from = move_from(m);
    int to = move_to(m);

    if (m & move_castling) {
        // Castling codes carry the king's destination on the c or g file (see san_to_move), so a
        // file of 4 or more is the short side.
        out = copy_text(out, file_of(to) >= 4 ? "O-O" : "O-O-O");
    } else {
        int type = type_of(squares[from]);
        if (type != pawn)
            *out++ = san_piece_letters[type];
        if (type == pawn) {
            if (m & (move_capture | move_en_passant))
                *out++ = char('a' + file_of(from));
        } else {
            // n counts the other legal moves of this piece type onto the same square; other_file
            // and other_rank count how many of them start on another file or rank.
            int n = 0, other_file = 0, other_rank = 0;
            move_iterator it;
            it.init(*this);
            for (move e; (e = it.next()) != 0;) {
                // Castling is written as O-O, so it never competes with a king move.
                if (e == m || move_to(e) != to || (e & move_castling) || type_of(squares[move_from(e)]) != type)
                    continue;
                if (move_promotion(m) && move_promotion(e) != move_promotion(m))
                    continue;
                ++n;
                other_file += file_of(move_from(e)) != file_of(from);
                other_rank += row_of(move_from(e)) != row_of(from);
            }
            // If every rival differs in file, the file letter is enough: knights on b1 and f1
            // going to d2 give Nbd2. Otherwise, if every rival differs in rank, the digit is
            // enough: rooks on a1 and a5 going to a3 give R1a3. In any other case the full origin
            // square is written.
            if (n > 0) {
                if (other_file == n) {
                    *out++ = char('a' + file_of(from));
                } else if (other_rank == n) {
                    *out++ = char('8' - row_of(from));
                } else {
                    out = write_square(out, from);
                }
            }
        }
        if (m & (move_capture | move_en_passant))
            *out++ = 'x';
        out = write_square(out, to);
        if (int promotion = move_promotion(m)) {
            *out++ = '=';
            *out++ = san_piece_letters[promotion];
        }
    }

    if (check) {
        // If the opponent has no legal move after the checking move, it is mate and '#' is
        // written; otherwise '+'.
        board after = *this;
        after.apply_move(m, true);
        move_iterator it;
        it.init(after);
        *out++ = it.next() ? '+' : '#';
    }
    return out;
}

move board::san_to_move(const char** cursor) const
{
    int us = side & 1;
    int k = king_square[us];
    // The cursor moves only when a move is returned; on failure it still points at the start of
    // the text.
    const char* p = *cursor;

    if (is_castle_letter(*p)) {
        int long_side = read_castling(&p);
        if (long_side < 0 || k > 63)
            return 0;
        // k & 56 is the first square of the king's row. Adding 2 or 6 gives its c or g square.
        move code = make_move_code(k, (k & 56) + (long_side ? 2 : 6), move_castling);
        if (!is_legal(code))
            return 0;
        *cursor = p;
        return code;
    }

    int type = piece_type_of_upper(*p);
    if (type != no_piece)
        ++p;
    else
        type = pawn;

    // Reads up to two groups, each an optional file and an optional rank, with one '-', 'x' or ':'
    // allowed after the first group. Files are kept as 0 to 7 and ranks as the digits 1 to 8.
    int part_file[2] = {-1, -1};
    int part_rank[2] = {-1, -1};
    for (int part = 0; part < 2; ++part) {
        char lower = char(*p | 0x20);
        if (lower >= 'a' && lower <= 'h') {
            part_file[part] = lower - 'a';
            ++p;
        }
        if (*p >= '1' && *p <= '8') {
            part_rank[part] = *p - '0';
            ++p;
        }
        if (part == 0 && (*p == '-' || *p == 'x' || *p == ':'))
            ++p;
    }

    bool first_full = part_file[0] >= 0 && part_rank[0] >= 0;
    bool second_any = part_file[1] >= 0 || part_rank[1] >= 0;
    bool second_full = part_file[1] >= 0 && part_rank[1] >= 0;
    int to;
    int from_file = -1;
    int from_rank = -1;
    // Two full squares (e2e4, Ng1-f3) fix the origin, and the piece standing there replaces any
    // letter that was read. A lone full square (Nf3, e4) is the target. A partial group before a
    // full square (Nbd2, R1a3, exd5) only narrows the origin.
    if (first_full && second_any) {
        if (!second_full)
            return 0;
        int from = square_at(part_file[0], part_rank[0]);
        if (squares[from] == 0 || colour_of(squares[from]) != us)
            return 0;
        type = type_of(squares[from]);
        from_file = part_file[0];
        from_rank = part_rank[0];
        to = square_at(part_file[1], part_rank[1]);
    } else if (first_full) {
        to = square_at(part_file[0], part_rank[0]);
    } else if (second_full) {
        from_file = part_file[0];
        from_rank = part_rank[0];
        to = square_at(part_file[1], part_rank[1]);
    } else {
        return 0;
    }

    int promotion = 0;
    // Only pawns take a promotion letter, in either case and with or without '=', so e8q, e8=Q and
    // e8Q read the same.
    if (type == pawn) {
        const char* q = p;
        if (*q == '=')
            ++q;
        promotion = promotion_of_letter(*q);
        if (promotion)
            p = q + 1;
    }
    // One '+' is skipped, then one more '+' or '#', so "+", "++", "#" and "+#" all end the move.
    if (*p == '+')
        ++p;
    if (*p == '+' || *p == '#')
        ++p;

    // Most texts name one piece that reaches the target: find the pieces of that type
    // that attack it and let is_legal judge the exact codes. Anything else (no match,
    // an ambiguity, king moves with their castling forms) goes through the generator.
    if (type != king) {
        move single = 0;
        int matches = 0;
        // Rejects origins outside the file or rank named in the text; the rank is compared as 8 -
        // row. It keeps the last legal code and counts each legal one.
        auto try_code = [&](int from, move flags) {
            if ((from_file >= 0 && file_of(from) != from_file) || (from_rank >= 0 && 8 - row_of(from) != from_rank))
                return;
            move code = make_move_code(from, to, flags | move(promotion) << 12);
            if (is_legal(code)) {
                single = code;
                ++matches;
            }
        };
        bitboard occupied = occupancy();
        // Attack sets are symmetric, so the squares a knight, bishop, rook or queen attacks from
        // the target are where such a piece could come from.
        bitboard reach = 0;
        if (type == knight)
            reach = knight_attacks[to];
        else if (type == bishop)
            reach = bishop_attacks(to, occupied);
        else if (type == rook)
            reach = rook_attacks(to, occupied);
        else if (type == queen)
            reach = queen_attacks(to, occupied);
        if (type == pawn) {
            // White pawns move towards lower square numbers. For white going to e4 (36), the
            // candidates are 44 and 52 (e3 and e2), and is_legal judges the double step.
            int forward = us == white ? -8 : 8;
            move capture = squares[to] ? move_capture : 0;
            if (capture || (ep_square && to == ep_square)) {
                move flags = capture ? capture : move_en_passant;
                // The other colour's pawn-attack set taken from the target gives the squares from
                // which our pawns attack it.
                for (bitboard b = pawn_attacks[us ^ 1][to] & pieces(us, pawn); b;)
                    try_code(pop_lowest(b), flags);
            }
            if (!capture) {
                for (int steps = 1; steps <= 2; ++steps) {
                    int from = to - steps * forward;
                    if (from >= 0 && from < 64 && squares[from] == piece_code(us, pawn))
                        try_code(from, 0);
                }
            }
        } else {
            move flags = squares[to] ? move_capture : 0;
            for (bitboard b = reach & pieces(us, type); b;)
                try_code(pop_lowest(b), flags);
        }
        // Only exactly one legal match is accepted here. None or several fall back to the
        // generator.
        if (matches == 1) {
            *cursor = p;
            return single;
        }
    }

    move found = 0;
    move_iterator it;
    it.init(*this);
    for (move e; (e = it.next()) != 0;) {
        int cand_from[3], cand_to[3];
        int n = 0;
        int ef = move_from(e);
        int et = move_to(e);
        // Castling is matched in every form it may be written in: the king to its destination
        // (standard chess only), the king onto its rook, or the rook onto the king.
        if (e & move_castling) {
            // The low nibble holds the short-side rook's file + 1 and the high nibble the
            // long-side rook's, so nibble - 1 added to the row start gives the rook's square.
            int nibble = file_of(et) >= 4 ? castling[us] & 15 : castling[us] >> 4;
            int rook_square = (ef & 56) + nibble - 1;
            if (!chess960) {
                cand_from[n] = ef;
                cand_to[n++] = et;
            }
            cand_from[n] = ef;
            cand_to[n++] = rook_square;
            cand_from[n] = rook_square;
            cand_to[n++] = ef;
        } else {
            cand_from[n] = ef;
            cand_to[n++] = et;
        }
        for (int i = 0; i < n; ++i) {
            int f = cand_from[i];
            // The piece on the candidate origin must be of the type read, so text like Rh1e1
            // matches castling through its rook form. The promotion must match exactly.
            if (cand_to[i] != to || type_of(squares[f]) != type || move_promotion(e) != promotion)
                continue;
            if ((from_file >= 0 && file_of(f) != from_file) || (from_rank >= 0 && 8 - row_of(f) != from_rank))
                continue;
            // Two different legal moves fitting the text make it ambiguous, and 0 is returned. One
            // move fitting through two forms counts once.
            if (found && found != e)
                return 0;
            found = e;
        }
    }
    if (found)
        *cursor = p;
    return found;
}

char* board::move_to_coord(char* out, move m) const
{
    m &= move_mask;
    if (m == null_move || m == 0)
        return copy_text(out, "0000");
    int from = move_from(m);
    int to = move_to(m);
    // In Chess960, castling is written as the king moving onto its rook: a short-side nibble of 8
    // puts the target on the h file. A zero nibble keeps the king's destination.
    if ((m & move_castling) && chess960) {
        int us = side & 1;
        int nibble = file_of(to) >= 4 ? castling[us] & 15 : castling[us] >> 4;
        if (nibble)
            to = (from & 56) + nibble - 1;
    }
    out = write_square(out, from);
    out = write_square(out, to);
    if (int promotion = move_promotion(m))
        *out++ = char(san_piece_letters[promotion] | 0x20);
    return out;
}

move board::coord_to_move(const char** cursor) const
{
    int us = side & 1;
    int k = king_square[us];
    const char* p = *cursor;

    if (is_castle_letter(*p)) {
        int long_side = read_castling(&p);
        if (long_side < 0 || k > 63)
            return 0;
        // Castling text needs only a nonzero right for that side. Legality is not checked here.
        int nibble = long_side ? castling[us] >> 4 : castling[us] & 15;
        if (nibble == 0)
            return 0;
        *cursor = p;
        return make_move_code(k, (k & 56) + (long_side ? 2 : 6), move_castling);
    }

    if (p[0] < 'a' || p[0] > 'h' || p[1] < '1' || p[1] > '8' || p[2] < 'a' || p[2] > 'h' || p[3] < '1' ||
        p[3] > '8')
        return 0;
    int from = square_at(p[0] - 'a', p[1] - '0');
    int to = square_at(p[2] - 'a', p[3] - '0');
    // No move stays on its square (and a8a8 would even encode as "no move").
    if (from == to)
        return 0;
    p += 4;
    int promotion = promotion_of_letter(*p);
    if (promotion)
        ++p;

    int code = squares[from];
    // A king moving two or more files, or onto its own rook, is read as castling, so e1g1 and e1h1
    // both become the code e1 to g1.
    if (type_of(code) == king) {
        int distance = file_of(to) - file_of(from);
        bool onto_own_rook = squares[to] == piece_code(colour_of(code), rook);
        if (distance >= 2 || distance <= -2 || onto_own_rook) {
            if (colour_of(code) != us)
                return 0;
            bool short_side = file_of(to) > file_of(from);
            int nibble = short_side ? castling[us] & 15 : castling[us] >> 4;
            if (nibble == 0)
                return 0;
            *cursor = p;
            return make_move_code(from, (from & 56) + (short_side ? 6 : 2), move_castling);
        }
    }

    // Flags come from the board alone: an occupied target is a capture, and a pawn moving onto the
    // en-passant square is en passant and loses any promotion. The code is not checked for
    // legality.
    move flags = 0;
    if (squares[to]) {
        flags = move_capture;
    } else if (type_of(code) == pawn && ep_square && to == ep_square) {
        flags = move_en_passant;
        promotion = 0;
    }
    *cursor = p;
    return make_move_code(from, to, flags | move(promotion) << 12);
}

}  // namespace orvane
