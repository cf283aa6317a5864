// Polyglot books: keys against the published test vectors, probes of a book written by
// the polyglot program against an independent reader's dump, the gnuchess book, and
// small hand-written books for the move conversions and lines.
#include "chess/move_iterator.h"
#include "chess/pgn_game.h"
#include "chess/polyglot_book.h"
#include "chess_test_util.h"
#include "framework/core/ref_counted.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

struct raw_entry {
    uint64_t key;
    uint16_t move_code;
    uint16_t weight;
};

std::string temp_name(const char* name) { return ::testing::TempDir() + name; }

// Writes a book of the entries (sorted by key, as the format requires) plus `extra`
// trailing bytes.
std::string write_book(const char* name, std::vector<raw_entry> entries, int extra = 0)
{
    // The stable sort keeps entries that share a key in the order given, so tests can rely on file
    // order among one position's moves.
    std::stable_sort(entries.begin(), entries.end(), [](const raw_entry& a, const raw_entry& b) { return a.key < b.key; });
    std::string bytes;
    for (const raw_entry& e : entries) {
        // The key is written most significant byte first, so 0x463b96181691fc9c starts with the
        // byte 0x46, as the big-endian format reads it.
        for (int i = 7; i >= 0; --i)
            bytes += char(e.key >> (8 * i));
        bytes += char(e.move_code >> 8);
        bytes += char(e.move_code);
        bytes += char(e.weight >> 8);
        bytes += char(e.weight);
        // Four zero bytes fill the rest of the entry, so every entry takes exactly 16 bytes.
        bytes += std::string(4, '\0');
    }
    // The 0x55 filler bytes form at most a partial entry, which the size test expects the reader
    // to leave uncounted.
    bytes += std::string(size_t(extra), '\x55');
    std::string file = temp_name(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its name is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A Polyglot move from coordinate squares such as "e1", "h1".
uint16_t book_move(const char* from, const char* to, int promotion = 0)
{
    // Square index is rank times eight plus file: "e1" gives 0*8+4 = 4, "h1" gives 7.
    int f = (from[1] - '1') * 8 + (from[0] - 'a');
    int t = (to[1] - '1') * 8 + (to[0] - 'a');
    // The destination takes bits 0 to 5, the origin bits 6 to 11 and the promotion piece bits 12
    // and up: e1 to h1 gives 4<<6 | 7 = 263.
    return uint16_t(promotion << 12 | f << 6 | t);
}

// Formats a probe as "coord:weight" pairs in the order probe returns them; a position with no
// entries gives an empty string, which is also what the reference test expects for keys missing
// from the dump.
std::string probe_text(polyglot_book& book, const board& b)
{
    array<weighted_move> moves;
    book.probe(b, moves);
    std::string out;
    for (const weighted_move& m : moves) {
        if (!out.empty())
            out += ' ';
        out += coord_of(b, move(m.move_code));
        out += ':';
        out += std::to_string(m.weight);
    }
    return out;
}

// EXPECT rather than ASSERT records a failed open but still hands back the book, so the caller's
// later checks report as well.
strong_ref<polyglot_book> open_book(const std::string& file, int32_t max_plies = 0, int32_t randomness = 0)
{
    strong_ref<polyglot_book> book = make_ref<polyglot_book>();
    EXPECT_TRUE(book->open(file.c_str(), max_plies, randomness)) << file;
    return book;
}

const char* const book_start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

TEST(polyglot_key, equals_the_published_test_vectors)
{
    const struct {
        const char* fen;
        uint64_t key;
    } cases[] = {
        {book_start_fen, 0x463b96181691fc9c},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560},
    };
    // Each case converts its FEN and compares the key, naming the FEN on a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(polyglot_key(from_fen(c.fen)), c.key) << c.fen;
}

// Every position of the fixture games is probed; the moves and weights must equal the
// dump of an independent reader (tests/tools/dump_polyglot_book.py) for that key, and
// every key of the dump must be met, so a wrong key cannot hide behind empty probes.
TEST(polyglot_book, probes_a_polyglot_built_book_as_an_independent_reader_does)
{
    std::map<std::string, std::string> reference;
    {
        std::ifstream in(std::string(ORVANE_TEST_DATA) + "/book_games_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            // Each reference line is a hex key, one space, then the expected probe text; the key
            // is everything before the first space.
            size_t blank = line.find(' ');
            reference[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    // Without this, a missing reference file would leave nothing to compare and every probe would
    // trivially pass as empty.
    ASSERT_FALSE(reference.empty());
    strong_ref<polyglot_book> book = open_book(std::string(ORVANE_TEST_DATA) + "/book_games.bin");
    EXPECT_EQ(book->entry_count(), 43);

    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/book_games.pgn", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::set<std::string> met;
    size_t at = 0;
    // The PGN is cut at each "[Event" tag so every game is parsed on its own; advancing `at` by
    // one makes the next search start past the current tag.
    while ((at = all.find("[Event", at)) != std::string::npos) {
        size_t end = all.find("[Event", at + 1);
        std::string one = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = at + 1;
        pgn_game game;
        ASSERT_TRUE(game.parse(one.data(), one.data() + one.size(), nullptr));
        // Walks the game's node chain from node 0 through `next` until it turns negative, probing
        // the position after each node.
        for (int32_t i = 0; i >= 0; i = game.nodes[i].next) {
            board position = game.position_after(i);
            char key[17];
            // Sixteen lowercase hex digits with leading zeros, the spelling the reference file's
            // keys are looked up by.
            std::snprintf(key, sizeof key, "%016llx", (unsigned long long)polyglot_key(position));
            auto found = reference.find(key);
            std::string expected = found == reference.end() ? "" : found->second;
            EXPECT_EQ(probe_text(*book, position), expected) << fen_of(position);
            if (found != reference.end())
                met.insert(key);
        }
    }
    // Equal counts mean every key of the dump was reached by some position of the games.
    EXPECT_EQ(met.size(), reference.size());
}

TEST(polyglot_book, probes_the_gnuchess_book)
{
    const char* file = "/usr/share/games/gnuchess/book.bin";
    if (!std::ifstream(file).good())
        GTEST_SKIP() << "gnuchess-book is not installed (" << file << ")";
    strong_ref<polyglot_book> book = open_book(file);
    // From the independent reader's dump of the same book.
    EXPECT_EQ(probe_text(*book, from_fen(book_start_fen)),
              "e2e4:12135 d2d4:11257 g1f3:3745 c2c4:3294 g2g3:243 b2b3:38 f2f4:35 b1c3:16 b2b4:16 e2e3:7 "
              "d2d3:5 g2g4:4 a2a3:2");
    EXPECT_EQ(probe_text(*book, from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1")),
              "c7c5:14550 e7e5:10621 e7e6:3913 c7c6:2340 d7d6:1135 g7g6:922 g8f6:860 d7d5:303 b8c6:167 b7b6:48 "
              "g7g5:12 a7a6:8 h7h6:5");
    // Lines drawn from it stay legal all the way.
    board start = from_fen(book_start_fen);
    // Twenty shuffled lines are drawn; each is replayed on a copy of the start position, checking
    // legality before every move.
    for (int n = 0; n < 20; ++n) {
        array<move> line;
        ASSERT_TRUE(book->next_shuffled(start, line));
        EXPECT_GT(line.count, 0);
        board b = start;
        for (move m : line) {
            ASSERT_TRUE(b.is_legal(m));
            b.make_move(m);
        }
    }
}

TEST(polyglot_book, converts_castling_promotion_and_drops_what_matches_no_legal_move)
{
    board castle = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    board promote = from_fen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    std::string file = write_book(
        "conversions.bin", {
                               {polyglot_key(castle), book_move("e1", "h1"), 30},
                               {polyglot_key(castle), book_move("e1", "a1"), 20},
                               // A king's two-square step is not castling in this format.
                               {polyglot_key(castle), book_move("e1", "g1"), 10},
                               {polyglot_key(promote), book_move("b7", "b8", 4), 5},
                               {polyglot_key(promote), book_move("b7", "b8", 1), 5},
                               {polyglot_key(promote), 0, 99},  // no move
                           });
    strong_ref<polyglot_book> book = open_book(file);
    array<weighted_move> moves;
    ASSERT_TRUE(book->probe(castle, moves));
    // Of the three castle entries only two survive: the king's two-square step converts to a plain
    // king move, which the book drops.
    ASSERT_EQ(moves.count, 2);
    // The h1 entry has weight 30 and comes first, converted into a castling code; the a1 entry
    // with weight 20 follows.
    EXPECT_EQ(move(moves[0].move_code), make_move_code(square_at(4, 1), square_at(6, 1), move_castling));
    EXPECT_EQ(move(moves[1].move_code), make_move_code(square_at(4, 1), square_at(2, 1), move_castling));
    EXPECT_EQ(polyglot_to_move(book_move("e1", "g1"), castle), make_move_code(square_at(4, 1), square_at(6, 1)));
    // Equal weights keep file order; knight promotion is 1 in the book, 2 in move codes.
    EXPECT_EQ(probe_text(*book, promote), "b7b8q:5 b7b8n:5");
    // Book promotion 4 converts to a queen.
    EXPECT_EQ(move_promotion(polyglot_to_move(book_move("b7", "b8", 4), promote)), queen);
    // The start position has no entries here, so probe reports false.
    EXPECT_FALSE(book->probe(from_fen(book_start_fen), moves));
}

TEST(polyglot_book, counts_whole_entries_only_and_refuses_missing_files)
{
    board start = from_fen(book_start_fen);
    const struct {
        int entries;
        int extra;
        int64_t count;
    } cases[] = {{0, 15, 0}, {2, 8, 2}, {1, 0, 1}};
    for (const auto& c : cases) {
        std::vector<raw_entry> entries(size_t(c.entries), raw_entry{polyglot_key(start), book_move("e2", "e4"), 1});
        strong_ref<polyglot_book> book = open_book(write_book("sizes.bin", entries, c.extra));
        EXPECT_EQ(book->entry_count(), c.count);
        polyglot_entry e;
        // For an empty book this reads index -1 and must fail; reading at the count itself is
        // always one past the end.
        EXPECT_EQ(book->read_entry(c.count - 1, e), c.count > 0);
        EXPECT_FALSE(book->read_entry(c.count, e));
        array<weighted_move> moves;
        // Probe succeeds only when the start key has at least one entry.
        EXPECT_EQ(book->probe(start, moves), c.count > 0);
    }
    strong_ref<polyglot_book> missing = make_ref<polyglot_book>();
    // A missing file makes open fail and leaves the book closed, so probing it finds nothing.
    EXPECT_FALSE(missing->open(temp_name("no_such_book.bin").c_str(), 0, 0));
    EXPECT_FALSE(missing->is_open());
    array<weighted_move> moves;
    EXPECT_FALSE(missing->probe(start, moves));
}

TEST(polyglot_book, lines_stop_at_max_plies_and_before_a_repeated_position)
{
    board start = from_fen(book_start_fen);
    // Knights out and back: after four plies the start position would come again.
    board b = start;
    std::vector<raw_entry> entries;
    const char* shuffle[][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    // Each move is played on `b` after its entry is added, so every entry is keyed by the position
    // the move is made from.
    for (const auto& step : shuffle) {
        uint16_t m = book_move(step[0], step[1]);
        entries.push_back({polyglot_key(b), m, 1});
        b.make_move(polyglot_to_move(m, b));
    }
    std::string file = write_book("loop.bin", entries);
    array<move> line;
    strong_ref<polyglot_book> unlimited = open_book(file);
    ASSERT_TRUE(unlimited->get_line(start, line));
    // The four entries are used once each; the line does not wrap round into a second cycle from
    // the start position.
    EXPECT_EQ(line.count, 4);
    strong_ref<polyglot_book> limited = open_book(file, 3);
    ASSERT_TRUE(limited->get_line(start, line));
    // A limit of three plies cuts the same line one move earlier.
    EXPECT_EQ(line.count, 3);
    EXPECT_EQ(coord_of(start, line[0]), "g1f3");
}

TEST(polyglot_book, randomness_minus_100_leaves_only_the_heaviest_moves)
{
    board start = from_fen(book_start_fen);
    std::string file = write_book("shaped.bin", {{polyglot_key(start), book_move("e2", "e4"), 10},
                                                 {polyglot_key(start), book_move("d2", "d4"), 5},
                                                 {polyglot_key(start), book_move("c2", "c4"), 10}});
    // Randomness -100 turns the heaviest weight into 65535 and the lighter ones into 0; the two
    // tied moves keep their file order.
    strong_ref<polyglot_book> book = open_book(file, 0, -100);
    EXPECT_EQ(probe_text(*book, start), "e2e4:65535 c2c4:65535 d2d4:0");
    // Fifty picks all avoid the zero-weight move.
    for (int n = 0; n < 50; ++n) {
        book_pick pick = book->pick_move(start);
        ASSERT_TRUE(pick.found);
        EXPECT_NE(coord_of(start, pick.move_code), "d2d4");
    }
}
