// orvane-check commands of the opening knowledge: eco (classify a line), polyglot-key,
// book-probe (the moves of a position in a Polyglot book) and openings (draws from a
// PGN, EPD or Polyglot opening source, with its random state saved or loaded).
#include "chess/board.h"
#include "chess/eco_loader.h"
#include "chess/eco_tree.h"
#include "chess/opening_source.h"
#include "chess/pgn_game.h"
#include "chess/polyglot_book.h"
#include "chess/tables.h"
#include "framework/core/core_init.h"
#include "framework/io/file.h"
#include "framework/io/vfs.h"
#include "tests/check/check.h"
#include "tests/check/chess_tables_once.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvane;
using namespace tessel;

namespace check_books {

// Core services for the commands that need the job system or the virtual file system.
struct core_scope {
    // Ties core_init to this object's lifetime, so core_shutdown runs on every return path, early
    // failures included, and only after the locals declared later in the command have been
    // destroyed.
    core_scope() { core_init(); }
    ~core_scope() { core_shutdown(); }
};

// A null result from set_fen counts as an unreadable FEN, and any non-null pointer counts as
// success.
bool read_fen(board& b, const char* fen) { return b.set_fen(fen) != nullptr; }

int cmd_eco(int argc, char** argv)
{
    // The --mount loop and the move loop share this index, so mounts are only recognised before
    // the first move and i is left pointing at it.
    int i = 1;
    // Started ahead of the option loop because the VFS mounts below need the core running.
    core_scope core;
    // Each --mount takes two arguments. A trailing --mount with no folder fails the i + 1 < argc
    // test and is then read as a move.
    for (; i + 1 < argc && std::strcmp(argv[i], "--mount") == 0; i += 2) {
        if (!vfs::instance()->mount(string(argv[i + 1]), nullptr, false))
            return check::fail("cannot mount %s", argv[i + 1]);
    }
    // Tables are set up before the ECO tree is read and before any SAN is parsed.
    init_tables_once();
    eco_tree tree;
    // Runs only after every requested mount is in place.
    if (!load_eco_tree(tree))
        return check::fail("cannot read %s", eco_file_name);
    pgn_game game;
    game.eco = &tree;
    game.clear();
    int32_t cursor = 0;
    // A separate copy of the start position is kept for parsing, because SAN is read relative to
    // the current position and must advance in step with the game.
    board position = game.start;
    for (; i < argc; ++i) {
        const char* text = argv[i];
        // san_to_move moves text past what it read, so anything left over, as in "e4zz", is
        // rejected even when a legal move was read from the front.
        move m = position.san_to_move(&text);
        if (!m || *text)
            return check::fail("not a legal move: %s", argv[i]);
        if (!game.add_move(cursor, m))
            return check::fail("cannot add %s", argv[i]);
        // Played only after add_move succeeds, so the parsing board and the game stay in step.
        position.make_move(m);
    }
    // Classification runs once, after the whole line has been added.
    game.classify_eco();
    const string* code = game.tag("ECO");
    const string* name = game.tag("Opening");
    // The ECO tag and a current classification are both required. A missing Opening tag prints as
    // an empty name.
    if (!game.current_eco || !code)
        return check::fail("no classification");
    std::printf("%s %s\n", code->c_str(), name ? name->c_str() : "");
    return 0;
}

int cmd_polyglot_key(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: polyglot-key FEN");
    init_tables_once();
    board b;
    if (!read_fen(b, argv[1]))
        return check::fail("invalid FEN: %s", argv[1]);
    // PRIx64 with width 16 and zero fill always prints exactly 16 hex digits, leading zeros
    // included.
    std::printf("%016" PRIx64 "\n", polyglot_key(b));
    return 0;
}

int cmd_book_probe(int argc, char** argv)
{
    if (argc != 3)
        return check::fail("usage: book-probe BOOK FEN");
    init_tables_once();
    board b;
    if (!read_fen(b, argv[2]))
        return check::fail("invalid FEN: %s", argv[2]);
    strong_ref<polyglot_book> book = make_ref<polyglot_book>();
    if (!book->open(argv[1], 0, 0))
        return check::fail("cannot open %s", argv[1]);
    array<weighted_move> moves;
    book->probe(b, moves);
    // Moves are printed in the order probe filled the array.
    for (const weighted_move& m : moves) {
        char text[16];
        *b.move_to_coord(text, move(m.move_code)) = 0;
        std::printf("%s %u\n", text, m.weight);
    }
    return 0;
}

// Accepts only a whole decimal number from 0 to 1000000000, so the value always fits int32_t. For
// example, "007" gives 7, while "", "12x" and "-3" all fail.
bool parse_int(const char* text, int32_t& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 1000000000)
        return false;
    out = int32_t(v);
    return true;
}

// argv[1] is the opening file, and options are read from argv[2] on, in any order.
int run_openings(int argc, char** argv)
{
    const char* usage = "usage: openings FILE --max-plies N (--in-order|--shuffled) --count C "
                        "[--save-state S] [--load-state S]";
    if (argc < 2)
        return check::fail("%s", usage);
    int32_t max_plies = 0;
    // The values -1 and 0 mark a missing --count and a missing order, and both are rejected after
    // parsing.
    int32_t count = -1;
    int order = 0;  // 1 in order, 2 shuffled
    const char* save = nullptr;
    const char* load = nullptr;
    for (int i = 2; i < argc; ++i) {
        // An option that needs a value but has none falls through to the final else and fails with
        // the usage text.
        bool has_value = i + 1 < argc;
        // When both order flags are given, the later one wins, so "--in-order --shuffled" draws
        // shuffled.
        if (!std::strcmp(argv[i], "--in-order")) {
            order = 1;
        } else if (!std::strcmp(argv[i], "--shuffled")) {
            order = 2;
        } else if (!std::strcmp(argv[i], "--max-plies") && has_value) {
            if (!parse_int(argv[++i], max_plies))
                return check::fail("bad --max-plies %s", argv[i]);
        } else if (!std::strcmp(argv[i], "--count") && has_value) {
            if (!parse_int(argv[++i], count))
                return check::fail("bad --count %s", argv[i]);
        } else if (!std::strcmp(argv[i], "--save-state") && has_value) {
            save = argv[++i];
        } else if (!std::strcmp(argv[i], "--load-state") && has_value) {
            load = argv[++i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (!order || count < 0)
        return check::fail("%s", usage);
    init_tables_once();
    strong_ref<opening_source> source = open_opening_source(argv[1], max_plies, 0);
    if (!source)
        return check::fail("cannot open %s", argv[1]);
    // Blocks until loading finishes, before the random state is loaded or saved and before any
    // draw.
    source->wait_loaded();
    // The state is loaded before it is saved. With both options, the saved file holds the loaded
    // state, and both come before the first draw.
    if (load) {
        strong_ref<file> in = make_ref<file>();
        if (!in->open(string(load), file_read, file_share_read) || !source->load_state(*in))
            return check::fail("cannot load the random state from %s", load);
    }
    if (save) {
        strong_ref<file> out = make_ref<file>();
        if (!out->open(string(save), file_write | file_create | file_truncate, file_share_read) || !source->save_state(*out) ||
            !out->close())
            return check::fail("cannot save the random state to %s", save);
    }
    board start;
    start.set_start_position();
    // Each draw starts from a fresh copy of the start position and prints its line as
    // space-separated coordinate moves, one opening per output line.
    for (int32_t n = 0; n < count; ++n) {
        board position = start;
        array<move> line;
        bool ok = order == 1 ? source->next_in_order(position, line) : source->next_shuffled(position, line);
        if (!ok)
            return check::fail("no opening");
        char text[128];
        const char* separator = "";
        // Each move is written from the position before it is played, which is why position must
        // advance after every print.
        for (move m : line) {
            *position.move_to_coord(text, m) = 0;
            std::printf("%s%s", separator, text);
            separator = " ";
            position.make_move(m);
        }
        std::printf("\n");
    }
    return 0;
}

int cmd_openings(int argc, char** argv)
{
    // The core is started here rather than inside run_openings, so the sources and files that
    // run_openings holds are released before core_shutdown runs.
    core_scope core;
    return run_openings(argc, argv);
}

// Each command is registered under its name with the usage text shown for it.
CHECK_COMMAND("eco", "eco [--mount FOLDER]... MOVES...: ECO code and opening name of a line of SAN moves", cmd_eco);
CHECK_COMMAND("polyglot-key", "polyglot-key FEN: the Polyglot key as 16 hex digits", cmd_polyglot_key);
CHECK_COMMAND("book-probe", "book-probe BOOK FEN: the book moves of the position, MOVE WEIGHT per line",
              cmd_book_probe);
CHECK_COMMAND("openings",
              "openings FILE --max-plies N (--in-order|--shuffled) --count C [--save-state S] [--load-state S]",
              cmd_openings);

}  // namespace check_books
