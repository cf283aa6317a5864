// The UCI front end driven through pipes, on both builds of the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tests/engine_session.h"
#include "engine/tests/run_program.h"


static int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The text from the identification on (the console's board comes before it).
static std::string uci_part(const std::string& text) {
    size_t at = text.find("id name");
    return at == std::string::npos ? "" : text.substr(at);
}

struct session {
    engine_session* s;
    explicit session(const char* base = "velkor-sse42") : s(session_start(built_program(base))) {
        EXPECT_NE(s, nullptr);
        send("uci\n");
        EXPECT_TRUE(wait("uciok", 60000));
    }
    ~session() {
        if (s) finish();
    }
    void send(const std::string& text) { session_send(s, text); }
    bool wait(const std::string& prefix, int ms = 60000) { return session_wait_for(s, prefix, ms) == 1; }
    std::string text() const { return session_text(s); }
    int finish() {
        send("quit\n");
        int code = session_finish(s);
        s = nullptr;
        return code;
    }
};

TEST(uci, identification_and_replies_as_written) {
    session e;
    e.send("isready\n"
           "setoption value 3\n"
           "setoption name Foo Bar value 3\n"
           "setoption name SyzygyPath value /no/such/tables\n"
           "setoption name SyzygyPath value /no/such/tables\n"
           "foo\n"
           "position foo\n"
           "position startpos moves e2e5\n"
           "position startpos moves e2e4\n"
           "position startpos moves e2e4 e7e5\n"
           "perft 1\n"
           "position startpos moves e2e4 e7e5\n"
           "perft 1\n"
           "position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2\n"
           "perft 1\n"
           "position startpos\n"
           "perft 1\n"
           "isready\n");
    ASSERT_TRUE(e.wait("readyok") && e.wait("readyok"));
    const std::string text = uci_part(e.text());
    EXPECT_EQ(text.substr(0, text.find("uciok\n") + 6),
              "id name VelkorBB NN 4.5\n"
              "id author the Velkor developers\n"
              "option name Hash type spin min 1 max 65536 default 32\n"
              "option name Clear Hash type button\n"
              "option name Ponder type check default false\n"
              "option name OwnBook type check default true\n"
              "option name Threads type spin min 1 max 512 default 1\n"
              "option name SyzygyPath type string default <empty>\n"
              "option name SyzygyEnable type check default true\n"
              "uciok\n");
    const char* const lines[] = {
        "info string name expected\n",
        "info string uknown option: Foo Bar\n",
        "info string unsupported uci command: foo\n",
        "info string invalid position command: foo\n",
        "info string invalid move: e2e5\n",
    };
    for (const char* line : lines) EXPECT_EQ(count_of(text, line), 1) << line;
    // Tables released and loaded again between the two settings, and once more at exit.
    EXPECT_EQ(count_of(text, "info string syzygy init failed\n"), 2);
    // e2e4 e7e5 applied once (29 replies, twice), the bare king's three moves, then
    // the start position's twenty.
    EXPECT_EQ(count_of(text, "Perft 1\tNoeuds = 29\tTemps  = "), 2);
    EXPECT_EQ(count_of(text, "Perft 1\tNoeuds = 3\tTemps  = "), 1);
    EXPECT_EQ(count_of(text, "Perft 1\tNoeuds = 20\tTemps  = "), 1);
    EXPECT_EQ(e.finish(), 0);
}

TEST(uci, readyok_during_a_search_and_every_stop_answered) {
    session e;
    e.send("setoption name OwnBook value false\nposition startpos\ngo infinite\n");
    ASSERT_TRUE(e.wait("info depth 3"));
    e.send("isready\n");
    ASSERT_TRUE(e.wait("readyok"));
    EXPECT_EQ(count_of(e.text(), "bestmove"), 0);
    e.send("stop\n");
    ASSERT_TRUE(e.wait("bestmove"));

    // A "stop" right behind its "go", a thousand times, in every search form. Sent
    // in batches that end in "isready", so that neither side's pipe fills up.
    e.send("position startpos moves e2e4\n");
    const char* const forms[] = {"go infinite\n", "go\n", "go depth 40\n", "go wtime 100000 btime 100000\n",
                                 "go movetime 100000\n"};
    for (int batch = 0; batch < 50; batch++) {
        std::string script;
        for (int i = 0; i < 20; i++) script += std::string(forms[i % 5]) + "stop\n";
        e.send(script + "isready\n");
        ASSERT_TRUE(e.wait("readyok", 60000)) << "batch " << batch;
    }
    EXPECT_EQ(count_of(e.text(), "bestmove"), 1001);
    EXPECT_EQ(count_of(e.text(), "bestmove 0000"), 0);
    EXPECT_EQ(e.finish(), 0);
}

TEST(uci, ponderhit_before_the_ponder_search_starts_is_kept) {
    session e;
    // Sent in one write: the "ponderhit" usually arrives before the search starts.
    e.send("setoption name OwnBook value false\nposition startpos moves e2e4 e7e5\n"
           "go ponder wtime 2000 btime 2000\nponderhit\n");
    // A 40 ms budget: without the "ponderhit" the search would ponder on.
    EXPECT_TRUE(e.wait("bestmove", 60000));
}

TEST(uci, stop_while_pondering_keeps_position_text_and_board_together) {
    session e;
    e.send("setoption name OwnBook value false\nposition startpos moves e2e4 e7e5 g1f3\n"
           "go ponder wtime 60000 btime 60000\n");
    ASSERT_TRUE(e.wait("info depth 2"));
    e.send("stop\n");
    ASSERT_TRUE(e.wait("bestmove"));
    // The GUI's next position line repeats the ponder move and adds the reply.
    e.send("position startpos moves e2e4 e7e5 g1f3 b8c6\nperft 1\n");
    ASSERT_TRUE(e.wait("Perft 1"));
    EXPECT_EQ(count_of(e.text(), "invalid move"), 0);
    EXPECT_EQ(count_of(e.text(), "Perft 1\tNoeuds = 27\t"), 1);  // white's moves after 1.e4 e5 2.Nf3 Nc6
    // After a "ponderhit" the board keeps the ponder move and the extension applies.
    e.send("position startpos moves e2e4 e7e5\ngo ponder wtime 60000 btime 60000\n");
    ASSERT_TRUE(e.wait("info depth 2"));
    e.send("ponderhit\nstop\n");
    ASSERT_TRUE(e.wait("bestmove"));
    e.send("position startpos moves e2e4 e7e5 g1f3\nperft 1\n");
    ASSERT_TRUE(e.wait("Perft 1"));
    EXPECT_EQ(count_of(e.text(), "Perft 1\tNoeuds = 27\t"), 1);
    EXPECT_EQ(count_of(e.text(), "Perft 1\tNoeuds = 29\t"), 1);  // black's replies after 2.Nf3
    EXPECT_EQ(count_of(e.text(), "invalid move"), 0);
}

// The counts of every "perft 1" answer, in order.
static std::vector<int> perft_counts(const std::string& text) {
    std::vector<int> counts;
    const std::string key = "Perft 1\tNoeuds = ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        counts.push_back(atoi(text.c_str() + at + key.size()));
    return counts;
}

// The move of the last "bestmove" line.
static std::string last_bestmove(const std::string& text) {
    const size_t at = text.rfind("bestmove ");
    if (at == std::string::npos) return "";
    const size_t end = text.find_first_of(" \n", at + 9);
    return text.substr(at + 9, end - at - 9);
}

// A ponder move is taken back once when the ponder search is cancelled, never a
// move the position did not play, and never one that "ponderhit" made the game's.
TEST(uci, cancelled_ponder_searches_take_back_only_the_ponder_move) {
    session e;
    const char* const fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    e.send(std::string("setoption name OwnBook value false\nposition fen ") + fen +
           "\nperft 1\ngo ponder\nstop\nperft 1\ngo depth 5\n");
    ASSERT_TRUE(e.wait("bestmove") && e.wait("bestmove"));
    const std::string answer = last_bestmove(e.text());
    e.send(std::string("position fen ") + fen + " moves " + answer + "\nperft 1\n"
           // Pondered twice without a new position: the second stop keeps the board.
           "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5\ngo ponder\nstop\ngo ponder\nstop\nperft 1\n"
           // After "ponderhit" the ponder move stays through later ponder searches.
           "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5\ngo ponder\nponderhit\nstop\ngo ponder\nstop\nperft 1\n"
           "isready\n");
    ASSERT_TRUE(e.wait("readyok"));
    EXPECT_EQ(count_of(e.text(), "invalid move"), 0) << answer;
    const std::vector<int> counts = perft_counts(e.text());
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts[0], 27);
    EXPECT_EQ(counts[1], 27) << "the stopped ponder search changed the board";
    EXPECT_GT(counts[2], 0) << answer << " left no legal reply";
    EXPECT_EQ(counts[3], 27) << "white to move after 2...Nc6";
    EXPECT_EQ(counts[4], 30) << "black to move after 3.Bb5";
    EXPECT_EQ(e.finish(), 0);
}

// Numbers out of range, negative times and overlong lines: every "go" answers
// with a legal move at once, and nothing reads past the engine's tables.
TEST(uci, out_of_range_input_is_refused_or_cut) {
    session e;
    e.send("setoption name OwnBook value false\nposition startpos moves e2e4\ngo movetime -5\n");
    ASSERT_TRUE(e.wait("bestmove", 60000)) << "a negative movetime never ended";
    EXPECT_NE(last_bestmove(e.text()), "0000");
    e.send("go wtime -100 btime -100\n");
    ASSERT_TRUE(e.wait("bestmove", 60000));
    e.send("go movetime 99999999999999999999 depth 300\n");
    ASSERT_TRUE(e.wait("info string depth 300 out of range, searching to depth 100"));
    e.send("stop\n");
    ASSERT_TRUE(e.wait("bestmove"));
    // A refused FEN plays none of its moves on the position it leaves in place.
    e.send("position fen 4k3/8/8/8/8/8/8/4K2p w - - 0 1 moves e7e5\nperft 1\n");
    ASSERT_TRUE(e.wait("illegal fen (false pawn placement") && e.wait("Perft 1"));
    EXPECT_EQ(perft_counts(e.text()).back(), 20) << "the moves of the refused FEN were played";
    e.send("perft 300\n");
    ASSERT_TRUE(e.wait("info string perft depth 300 out of range, at most 200"));
    // The tail of an overlong line is no command of its own.
    e.send(std::string(70000, 'x') + " isready\nisready\n");
    ASSERT_TRUE(e.wait("readyok"));
    e.send("perft 1\n");
    ASSERT_TRUE(e.wait("Perft 1"));
    EXPECT_EQ(count_of(e.text(), "info string line longer than 65535 characters ignored\n"), 1);
    EXPECT_EQ(count_of(e.text(), "readyok"), 1);
    // A line of exactly the buffer's size is read whole.
    e.send("isready" + std::string(65535 - 7, ' ') + "\n");
    ASSERT_TRUE(e.wait("readyok"));
    EXPECT_EQ(e.finish(), 0);
}

// Path lists without a folder name reach the tablebase kit as no path at all.
TEST(uci, syzygy_paths_of_separators_only) {
    session e;
    e.send("setoption name SyzygyPath value ;;;::\nsetoption name SyzygyPath value :\n"
           "setoption name SyzygyPath value ;\nsetoption name SyzygyPath value ::nowhere::\nisready\n");
    ASSERT_TRUE(e.wait("readyok"));
    EXPECT_EQ(count_of(e.text(), "info string syzygy init failed\n"), 4);
    EXPECT_EQ(e.finish(), 0);
}

// Analysing and pondering want the search's lines: the book stays out of "go
// infinite" and "go ponder", in the start position and at the book's fixed replies,
// while an ordinary timed search still plays the book move at once.
TEST(uci, book_positions_are_searched_under_go_infinite_and_go_ponder) {
    struct form {
        const char* position;
        const char* go;
        const char* release;  // what sends the answer
    };
    const form forms[] = {
        {"position startpos\n", "go infinite\n", "stop\n"},
        {"position startpos moves e2e4\n", "go infinite\n", "stop\n"},
        {"position startpos moves e2e4\n", "go ponder wtime 6000 btime 6000\n", "stop\n"},
        {"position startpos moves d2d4\n", "go ponder wtime 6000 btime 6000\n", "ponderhit\n"},
    };
    for (const form& f : forms) {
        session e;
        e.send(std::string(f.position) + f.go);
        ASSERT_TRUE(e.wait("info depth 3")) << f.position << f.go;
        EXPECT_EQ(count_of(e.text(), "bestmove"), 0) << f.position << f.go;
        e.send(f.release);
        ASSERT_TRUE(e.wait("bestmove", 60000)) << f.position << f.go;
        EXPECT_EQ(e.finish(), 0);
    }

    // An ordinary search takes the book move without searching, and the next
    // analysis of the same position searches again.
    session e;
    e.send("position startpos\ngo wtime 60000 btime 60000\n");
    ASSERT_TRUE(e.wait("bestmove"));
    std::string text = uci_part(e.text());
    const std::string move = text.substr(text.find("bestmove ") + 9, 4);
    EXPECT_TRUE(move == "d2d4" || move == "e2e4" || move == "c2c4" || move == "g2g3" || move == "b2b3") << move;
    EXPECT_EQ(count_of(text, "info depth"), 0);
    e.send("go infinite\n");
    ASSERT_TRUE(e.wait("info depth 2"));
    e.send("stop\n");
    ASSERT_TRUE(e.wait("bestmove"));
    EXPECT_EQ(count_of(e.text(), "bestmove"), 2);
    EXPECT_EQ(e.finish(), 0);
}

TEST(uci, threads_below_one_and_a_hash_too_large_keep_a_working_engine) {
    // Sanitizer builds refuse huge allocations with an error report unless told
    // to return null as the plain allocator does.
#ifdef _WIN32
    _putenv("ASAN_OPTIONS=allocator_may_return_null=1");
#else
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 1);
    setenv("TSAN_OPTIONS", "allocator_may_return_null=1", 1);
#endif
    session e;
    e.send("setoption name Threads value 0\nsetoption name Hash value 4000000000000\n"
           "setoption name OwnBook value false\nposition startpos moves d2d4\ngo depth 4\n");
    ASSERT_TRUE(e.wait("bestmove"));
    EXPECT_EQ(count_of(e.text(), "info string Failed to allocate memory for transposition table, keeping 32 MB\n"), 1);
    e.send("setoption name Threads value -3\nsetoption name Hash value 2\ngo depth 4\n");
    ASSERT_TRUE(e.wait("bestmove"));
    EXPECT_EQ(e.finish(), 0);
}

// More threads than processors are cut to the processors, with a word why that
// names the value asked for, and the engine still searches and stops with them.
TEST(uci, threads_beyond_the_processors_are_capped) {
    session e;
    e.send("setoption name Threads value 100000\nisready\n");
    ASSERT_TRUE(e.wait("readyok", 60000));
    EXPECT_EQ(count_of(e.text(), "info string Threads 100000 is more than the "), 1);
    e.send("setoption name Threads value 512\nisready\n");
    ASSERT_TRUE(e.wait("readyok", 60000));
    EXPECT_EQ(count_of(e.text(), "info string Threads 512 is more than the "), 1);
    e.send("setoption name OwnBook value false\nposition startpos moves e2e4\ngo movetime 300\n");
    ASSERT_TRUE(e.wait("bestmove", 60000));
    EXPECT_EQ(e.finish(), 0);
}

// A game the history cannot hold: the board stops at the last move it could
// play, so the engine answers no move instead of one for the side not to move.
TEST(uci, game_too_long_answers_no_move) {
    const char* const shuffle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    struct form {
        int plies;
        bool held;
    };
    const form forms[] = {{4797, true}, {4798, true}, {4799, false}, {4800, false}};
    for (const form& f : forms) {
        std::string line = "position startpos moves";
        for (int i = 0; i < f.plies; i++) line += shuffle[i % 4];
        session e;
        e.send("setoption name OwnBook value false\n" + line + "\ngo depth 2\n");
        ASSERT_TRUE(e.wait("bestmove", 60000)) << f.plies;
        const std::string text = e.text();
        const std::string move = text.substr(text.find("bestmove ") + 9, 4);
        if (f.held) {
            // Black moves after an odd number of plies, White after an even one.
            const char rank = move.size() == 4 ? move[1] : '?';
            EXPECT_EQ(f.plies % 2 ? (rank >= '5') : (rank <= '4'), true) << f.plies << " " << move;
        } else {
            EXPECT_EQ(move, "0000") << f.plies;
            EXPECT_EQ(count_of(text, "info string game longer than 4798 plies, no move\n"), 1) << f.plies;
            // The same line again and its extension are refused as well.
            e.send(line + "\ngo depth 2\n" + line + " a2a3\ngo depth 2\n");
            EXPECT_TRUE(e.wait("bestmove") && e.wait("bestmove"));
            EXPECT_EQ(count_of(e.text(), "bestmove 0000"), 3) << f.plies;
        }
        EXPECT_EQ(e.finish(), 0);
    }
}

TEST(uci, several_threads_search_and_stop) {
    session e;
    e.send("setoption name Threads value 4\nsetoption name OwnBook value false\n"
           "position startpos moves e2e4 c7c5\ngo depth 9\n");
    ASSERT_TRUE(e.wait("bestmove", 60000));
    e.send("go infinite\n");
    ASSERT_TRUE(e.wait("info depth 4"));
    e.send("setoption name Threads value 2\nisready\n");
    ASSERT_TRUE(e.wait("readyok"));
    // A search cancelled by a changed option says nothing.
    EXPECT_EQ(count_of(e.text(), "bestmove"), 1);
    e.send("go depth 6\n");
    ASSERT_TRUE(e.wait("bestmove", 60000));
    EXPECT_EQ(e.finish(), 0);
}

// Info lines without their clock-dependent fields.
static std::string without_clock(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("info depth", 0) != 0 && line.rfind("bestmove", 0) != 0) continue;
        for (const char* field : {" time ", " nps "}) {
            size_t at = line.find(field);
            if (at == std::string::npos) continue;
            size_t end = line.find(' ', at + strlen(field));
            line.erase(at, end - at);
        }
        out += line + "\n";
    }
    return out;
}

TEST(uci, fixed_depth_output_is_the_same_on_every_build) {
    const std::string expected = read_file(std::string(ORVANE_TEST_DATA) + "/fixed_depth_search.txt");
    ASSERT_FALSE(expected.empty());
    for (const char* base : {"velkor-avx2", "velkor-sse42"}) {
        session e(base);
        e.send("setoption name OwnBook value false\n"
               "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5\ngo depth 9\n");
        ASSERT_TRUE(e.wait("bestmove", 60000));
        e.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\ngo depth 7\n");
        ASSERT_TRUE(e.wait("bestmove", 60000));
        EXPECT_EQ(without_clock(e.text()), expected) << base;
    }
}

// The real tables of ../shared/testdata/syzygy: found and reported, and a list padded
// with hundreds of separators finds them too; missing folders, lists of separators and
// a folder holding a cut table report failure (the cut file named); the engine searches
// on and quits cleanly.
TEST(uci, syzygy_path_reports_the_real_tables) {
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !std::ifstream(tables + "/KQvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    const char separator = program_name("velkor") == "velkor" ? ':' : ';';
    const std::string many(300, separator);
    const std::filesystem::path cut = std::filesystem::path(testing::TempDir()) / "velkor_cut_tables";
    std::filesystem::remove_all(cut);
    std::filesystem::create_directories(cut);
    // Whole KQvK tables beside a KQvKR table cut to a length the probing library takes
    // for whole (16 past a multiple of 64): the search would read past its end.
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KQvKR.rtbw"}) {
        std::ifstream in(tables + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t keep = name[3] == 'K' && name[4] == 'R' ? bytes.size() / 2 / 64 * 64 + 16 : bytes.size();
        std::ofstream(cut / name, std::ios::binary).write(bytes.data(), std::streamsize(keep));
    }
    const std::string found = "info string tablebases initialized; 4 max pieces, 35 WDL files\n";
    for (const char* base : {"velkor-sse42", "velkor-avx2"}) {
        session e(base);
        e.send("setoption name SyzygyPath value " + tables + "\nisready\n");
        ASSERT_TRUE(e.wait("readyok")) << base;
        EXPECT_EQ(count_of(e.text(), found), 1) << base;
        e.send("setoption name SyzygyPath value /no/such/tables\nsetoption name SyzygyPath value " + many +
               "\nsetoption name SyzygyPath value " + cut.string() + "\nsetoption name SyzygyPath value " + many +
               tables + many + "\nisready\n");
        ASSERT_TRUE(e.wait("readyok")) << base;
        EXPECT_EQ(count_of(e.text(), "info string syzygy init failed\n"), 3) << base;
        EXPECT_EQ(count_of(e.text(), "info string damaged tablebase file "), 1) << base;
        EXPECT_EQ(count_of(e.text(), "KQvKR.rtbw: folder not used\n"), 1) << base;
        EXPECT_EQ(count_of(e.text(), found), 2) << base;
        // A capture into KQvK probes the tables below the root.
        e.send("position fen 8/8/8/8/8/2k5/1r6/KQ6 w - - 0 1\ngo depth 8\n");
        ASSERT_TRUE(e.wait("bestmove")) << base;
        e.send("setoption name SyzygyPath value " + tables + "\nposition fen 3k4/8/8/3PK3/8/8/8/8 b - - 0 1\ngo depth 8\n");
        ASSERT_TRUE(e.wait("bestmove")) << base;
        EXPECT_EQ(e.finish(), 0) << base;
    }
    std::filesystem::remove_all(cut);
}
