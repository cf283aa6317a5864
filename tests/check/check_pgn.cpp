// orvane-check commands of the game notation: pgn-roundtrip, pgn-moves, pgn-index and
// epd. Files are indexed first, then each entry is read from its extent.
#include "chess/board.h"
#include "chess/epd_record.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "framework/core/string_builder.h"
#include "tests/check/check.h"
#include "tests/check/chess_tables_once.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

using namespace orvane;
using namespace tessel;

namespace check_pgn {

// Reads the bytes of one extent from a stream.
bool read_extent(stream& s, const file_extent& e, array<char>& out)
{
    // One entry is read whole; an entry of 2 GB or more is refused, not wrapped.
    if (!e.valid || e.length < 0 || e.length > INT32_MAX)
        return false;
    // The length was checked above to fit in int32_t, so this cast cannot truncate, and the buffer
    // is sized to exactly one entry before reading into it.
    out.resize(int32_t(e.length));
    // Seeks to the entry's offset and then requires every byte of the length; a short read or a
    // failed seek makes the whole call fail.
    return s.seek(e.offset, stream::from_start) && stream::read_exact(s, out.data, int32_t(e.length));
}

// Works for any file type with open and index (pgn_file and epd_file here); indexing runs only
// once the open has succeeded.
template <class F>
bool open_indexed(F& f, const char* path)
{
    if (!f.open(string(path), UINT64_MAX))
        return false;
    return f.index();
}

// Line breaks (LF, CR, or CR LF counted once) in a byte range.
int64_t count_lines(const char* p, const char* end)
{
    // A CR counts only when no LF follows it inside the range, so "a\r\nb\rc\n" gives 3: the LF of
    // CR LF, the lone CR, and the last LF.
    int64_t lines = 0;
    for (; p < end; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
            ++lines;
    }
    return lines;
}

bool write_all(std::FILE* out, string_builder& text)
{
    text_ref v = text.view();
    // Fails on any short write; an empty builder writes nothing and succeeds.
    return std::fwrite(v.text, 1, size_t(v.length), out) == size_t(v.length);
}

int cmd_pgn_roundtrip(int argc, char** argv)
{
    if (argc != 3)
        return check::fail("usage: pgn-roundtrip IN OUT");
    init_tables_once();
    strong_ref<pgn_file> f = make_ref<pgn_file>();
    if (!open_indexed(*f, argv[1]))
        return check::fail("cannot read %s", argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return check::fail("cannot write %s", argv[2]);
    strong_ref<stream> source = strong_ref<stream>::adopt(f->clone_stream());
    pgn_game game;
    array<char> bytes;
    int failures = 0;
    bool written = false;
    // The file line on which the current game starts: the reader counts lines from the
    // start of each game.
    int64_t first_line = 1;
    // Counts the line breaks in the bytes before game 0, read as an extent from offset 0 with
    // length e.offset. If game 0 starts at byte 120 and those bytes hold 4 breaks, first_line
    // becomes 5; if the read fails it stays 1.
    if (f->game_count() > 0 && source) {
        file_extent e = f->game_extent(0);
        if (read_extent(*source, file_extent{0, e.offset, true}, bytes))
            first_line += count_lines(bytes.data, bytes.data + bytes.count);
    }
    // The increment adds the line breaks of the game just read in bytes, so first_line also moves
    // on past games that failed to parse, since continue still runs the increment.
    for (uint64_t i = 0; i < f->game_count(); ++i, first_line += count_lines(bytes.data, bytes.data + bytes.count)) {
        file_extent e = f->game_extent(i);
        if (!source || !read_extent(*source, e, bytes)) {
            std::fclose(out);
            return check::fail("cannot read game %" PRIu64, i);
        }
        string error;
        // A parse failure is reported with the game index and starting line, then skipped, so the
        // remaining games are still written.
        if (!game.parse(bytes.data, bytes.data + bytes.count, &error)) {
            std::fprintf(stderr, "game %" PRIu64 " (from line %" PRId64 " of the file): %s\n", i, first_line,
                         error.c_str());
            ++failures;
            continue;
        }
        string_builder text;
        // The blank-line separator goes only between games that were actually written, so skipped
        // games leave no extra gap and the output has no leading newline.
        if (written)
            text.append_bytes("\n", 1);
        game.write(text);
        if (!write_all(out, text)) {
            std::fclose(out);
            return check::fail("cannot write %s", argv[2]);
        }
        written = true;
    }
    if (std::fclose(out) != 0)
        return check::fail("cannot write %s", argv[2]);
    // The exit status is 1 if any game failed to parse, even though OUT holds all the others.
    return failures ? 1 : 0;
}

int cmd_pgn_moves(int argc, char** argv)
{
    if (argc != 3)
        return check::fail("usage: pgn-moves FILE N");
    init_tables_once();
    char* end = nullptr;
    unsigned long long n = std::strtoull(argv[2], &end, 10);
    // Rejects an empty number or trailing text, such as "3x"; a leading minus wraps to a huge
    // value under strtoull, and the game-count check below then refuses it.
    if (end == argv[2] || *end)
        return check::fail("bad game number %s", argv[2]);
    strong_ref<pgn_file> f = make_ref<pgn_file>();
    if (!open_indexed(*f, argv[1]))
        return check::fail("cannot read %s", argv[1]);
    if (n >= f->game_count())
        return check::fail("the file has %" PRIu64 " games", f->game_count());
    strong_ref<stream> source = strong_ref<stream>::adopt(f->clone_stream());
    array<char> bytes;
    if (!source || !read_extent(*source, f->game_extent(n), bytes))
        return check::fail("cannot read game %llu", n);
    pgn_game game;
    string error;
    if (!game.parse(bytes.data, bytes.data + bytes.count, &error))
        return check::fail("%s", error.c_str());
    char text[128];
    *game.start.get_fen(text, true) = 0;
    std::printf("%s\n", text);
    // Follows the next links from root node 0 until a negative index ends the main line, printing
    // each node's move in coordinates from that node's position.
    for (int32_t i = game.nodes[0].next; i >= 0; i = game.nodes[i].next) {
        *game.nodes[i].position.move_to_coord(text, game.nodes[i].move_code) = 0;
        std::printf("%s\n", text);
    }
    return 0;
}

int cmd_pgn_index(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: pgn-index FILE");
    strong_ref<pgn_file> f = make_ref<pgn_file>();
    if (!open_indexed(*f, argv[1]))
        return check::fail("cannot read %s", argv[1]);
    // Prints the game count first, then one game offset per line.
    std::printf("%" PRIu64 "\n", f->game_count());
    for (uint64_t i = 0; i < f->game_count(); ++i) {
        file_extent e = f->game_extent(i);
        std::printf("%" PRId64 "\n", e.offset);
    }
    return 0;
}

int cmd_epd(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: epd FILE");
    init_tables_once();
    strong_ref<epd_file> f = make_ref<epd_file>();
    if (!open_indexed(*f, argv[1]))
        return check::fail("cannot read %s", argv[1]);
    strong_ref<stream> source = strong_ref<stream>::adopt(f->clone_stream());
    array<char> bytes;
    epd_record record;
    int failures = 0;
    // A read failure aborts the command, while a parse failure is only logged and counted before
    // the next record is tried.
    for (uint64_t i = 0; i < f->record_count(); ++i) {
        if (!source || !read_extent(*source, f->record_extent(i), bytes))
            return check::fail("cannot read record %" PRIu64, i);
        string error;
        if (!record.parse(bytes.data, bytes.data + bytes.count, &error)) {
            std::fprintf(stderr, "record %" PRIu64 ": %s\n", i, error.c_str());
            ++failures;
            continue;
        }
        char fen[128];
        *record.position.get_fen(fen, true) = 0;
        // Prints the record's fields separated by tabs, in the order FEN, id, bm, am.
        std::printf("%s\tid=%s\tbm=%s\tam=%s\n", fen, record.id.c_str(), record.bm.c_str(), record.am.c_str());
    }
    return failures ? 1 : 0;
}

// Registers each command under its name with its usage text, so the check framework can dispatch
// to it.
CHECK_COMMAND("pgn-roundtrip", "pgn-roundtrip IN OUT: read every game of IN and write it to OUT", cmd_pgn_roundtrip);
CHECK_COMMAND("pgn-moves", "pgn-moves FILE N: start FEN and main line of game N (0-based) in coordinates",
              cmd_pgn_moves);
CHECK_COMMAND("pgn-index", "pgn-index FILE: game count, then the byte offset of every game", cmd_pgn_index);
CHECK_COMMAND("epd", "epd FILE: each record's FEN, id, bm and am as read", cmd_epd);

}  // namespace check_pgn
