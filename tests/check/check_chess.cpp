// orvane-check commands of the chess layer: perft, divide, moves, fen, play, chess960
// and draw. A FEN argument is one argument (quote it) or the word "startpos".
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/perft.h"
#include "chess/tables.h"
#include "tests/check/check.h"
#include "tests/check/chess_tables_once.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvane;

namespace check_chess {

// Initialises the tables itself, so each command that loads a position gets them. Only the exact
// lower-case word "startpos" is treated as the start position.
bool load_position(board& b, const char* text)
{
    init_tables_once();
    if (std::strcmp(text, "startpos") == 0) {
        b.set_start_position();
        return true;
    }
    return b.set_fen(text) != nullptr;
}

// Accepts whole decimal numbers from 0 to 32 only. divide adds its own lower bound of 1.
bool parse_depth(const char* text, int& depth)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < 0 || value > 32)
        return false;
    depth = int(value);
    return true;
}

// The 128-byte buffer is terminated at the end pointer that get_fen returns. Callers pass
// !shredder, so X-FEN is the default and Shredder-FEN is written only on request.
void print_fen(const board& b, bool x_fen)
{
    char buffer[128];
    char* end = b.get_fen(buffer, x_fen);
    *end = 0;
    std::printf("%s\n", buffer);
}

// Splits "--flag" options from the positional arguments; returns false on an
// unknown option.
struct arguments {
    // Holds up to 64 positional arguments, in the order they appeared.
    const char* positional[64];
    int count = 0;
    bool chess960 = false;
    bool shredder = false;
    bool xfen = false;
};

// Only the three flags are recognised, and they may appear anywhere, even between moves. Every
// other argument, whatever it starts with, takes the next positional slot. False comes back only
// when a sixty-fifth positional argument arrives.
bool split_arguments(int argc, char** argv, arguments& out)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chess960") == 0)
            out.chess960 = true;
        else if (std::strcmp(argv[i], "--shredder") == 0)
            out.shredder = true;
        else if (std::strcmp(argv[i], "--xfen") == 0)
            out.xfen = true;
        else if (out.count < 64)
            out.positional[out.count++] = argv[i];
        else
            return false;
    }
    return true;
}

// Flags are split off here, but none of them is used.
int cmd_perft(int argc, char** argv)
{
    arguments args;
    int depth = 0;
    if (!split_arguments(argc, argv, args) || args.count != 2 || !parse_depth(args.positional[1], depth))
        return check::fail("usage: perft FEN DEPTH");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    std::printf("%llu\n", (unsigned long long)perft(b, depth));
    return 0;
}

int cmd_divide(int argc, char** argv)
{
    arguments args;
    int depth = 0;
    // A depth of at least 1 is needed because each child is counted at depth - 1.
    if (!split_arguments(argc, argv, args) || args.count != 2 || !parse_depth(args.positional[1], depth) || depth < 1)
        return check::fail("usage: divide FEN DEPTH [--chess960]");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    // Writes castling as the king taking its own rook even where the rooks stand on
    // the standard files.
    if (args.chess960)
        b.chess960 = 1;
    // The iterator yields 0 when the legal moves run out, which ends the loop.
    move_iterator it;
    it.init(b);
    uint64_t total = 0;
    for (move m; (m = it.next()) != 0;) {
        // The child is a copy, so b stays unchanged both for the iterator and for writing each
        // move in b's own notation.
        board child = b;
        child.make_move(m);
        uint64_t n = perft(child, depth - 1);
        // The per-move counts add up to the leaf count of b at the full depth.
        total += n;
        char text[16];
        *b.move_to_coord(text, m) = 0;
        std::printf("%s %llu\n", text, (unsigned long long)n);
    }
    std::printf("total %llu\n", (unsigned long long)total);
    return 0;
}

int cmd_moves(int argc, char** argv)
{
    arguments args;
    if (!split_arguments(argc, argv, args) || args.count != 1)
        return check::fail("usage: moves FEN [--chess960]");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    // Set after the FEN is loaded, so it affects only how castling is written.
    if (args.chess960)
        b.chess960 = 1;
    move_iterator it;
    it.init(b);
    for (move m; (m = it.next()) != 0;) {
        char coord[16];
        char san[16];
        *b.move_to_coord(coord, m) = 0;
        *b.move_to_san(san, m) = 0;
        std::printf("%s %s\n", coord, san);
    }
    return 0;
}

int cmd_fen(int argc, char** argv)
{
    arguments args;
    // --xfen only takes part in this exclusivity check. print_fen receives !shredder, so the
    // output matches the output with no flag at all.
    if (!split_arguments(argc, argv, args) || args.count != 1 || (args.shredder && args.xfen))
        return check::fail("usage: fen FEN [--shredder | --xfen]");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    print_fen(b, !args.shredder);
    return 0;
}

// Whether the text is made only of characters that SAN or coordinate moves use, so
// that a failure to read it means the move is illegal rather than unreadable.
bool looks_like_move(const char* text)
{
    // An empty argument counts as unreadable.
    if (!*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (!std::strchr("abcdefgh12345678NBRQKPOonbrqkx:-=+#", *p))
            return false;
    return true;
}

int cmd_play(int argc, char** argv)
{
    arguments args;
    if (!split_arguments(argc, argv, args) || args.count < 1)
        return check::fail("usage: play FEN MOVE... [--shredder]");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    for (int i = 1; i < args.count; ++i) {
        const char* text = args.positional[i];
        const char* cursor = text;
        // The same call reads both SAN and coordinate moves. Leftover characters after a move
        // reject it just as an unparsed move does.
        move m = b.san_to_move(&cursor);
        if (m == 0 || *cursor != 0) {
            if (looks_like_move(text))
                return check::fail("illegal move \"%s\"", text);
            return check::fail("unreadable move \"%s\"", text);
        }
        b.make_move(m);
        // The move number is raised here whenever White is to move again, that is, after each
        // Black move. For example, startpos e4 e5 prints fullmove 2.
        if (b.side == white)
            ++b.fullmove_number;
    }
    print_fen(b, !args.shredder);
    return 0;
}

int cmd_chess960(int argc, char** argv)
{
    arguments args;
    char* end = nullptr;
    if (!split_arguments(argc, argv, args) || args.count != 1)
        return check::fail("usage: chess960 N [--shredder]");
    // N must be a whole decimal number and is reduced modulo 960. For example, 1000 selects
    // position 40.
    long number = std::strtol(args.positional[0], &end, 10);
    if (end == args.positional[0] || *end != 0)
        return check::fail("usage: chess960 N [--shredder]");
    init_tables_once();
    board b;
    b.set_chess960_position(int(number % 960));
    print_fen(b, !args.shredder);
    return 0;
}

int cmd_draw(int argc, char** argv)
{
    arguments args;
    if (!split_arguments(argc, argv, args) || args.count != 1)
        return check::fail("usage: draw FEN");
    board b;
    if (!load_position(b, args.positional[0]))
        return check::fail("invalid FEN \"%s\"", args.positional[0]);
    // Prints the rule code as a plain integer, with the meanings given in the registration text.
    std::printf("%d\n", b.draw_by_rule());
    return 0;
}

CHECK_COMMAND("perft", "FEN DEPTH: leaf count (FEN may be startpos)", cmd_perft);
CHECK_COMMAND("divide", "FEN DEPTH [--chess960]: leaf count below each legal move", cmd_divide);
CHECK_COMMAND("moves", "FEN [--chess960]: legal moves in generator order, coordinate and SAN", cmd_moves);
CHECK_COMMAND("fen", "FEN [--shredder | --xfen]: the FEN written for a position", cmd_fen);
CHECK_COMMAND("play", "FEN MOVE... [--shredder]: plays SAN or coordinate moves, prints the FEN", cmd_play);
CHECK_COMMAND("chess960", "N [--shredder]: FEN of Chess960 start position N", cmd_chess960);
CHECK_COMMAND("draw", "FEN: draw by rule (2 fifty-move rule, 1 no mating material, 0 none)", cmd_draw);

}  // namespace check_chess
