// The platform kit against the real Syzygy tables of ../shared/testdata/syzygy: win/draw/
// loss and root probes of a table of positions (wins, draws, losses, the side to move,
// en passant, the fifty-move counter turning wins and losses into cursed wins and
// blessed losses), and every root move with its score written out and compared with
// tests/data/syzygy_probes.txt, which both builds must reproduce word for word. Bad
// folder lists and cut table files give no tables and no crash.
#include "chess/syzygy.h"
#include "chess/syzygy_file_check.h"
#include "chess/tables.h"
#include "chess_test_util.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;

namespace {

// The tables' folder, or empty when the checkout has no ../shared beside it.
std::string table_folder()
{
    const std::string folder = ORVANE_SYZYGY_TESTDATA;
    if (folder.empty() || !std::ifstream(folder + "/KQvK.rtbw"))
        return "";
    return folder;
}

const char* name_of(syzygy_result r)
{
    switch (r) {
    case syzygy_loss: return "loss";
    case syzygy_blessed_loss: return "blessed-loss";
    case syzygy_draw: return "draw";
    case syzygy_cursed_win: return "cursed-win";
    case syzygy_win: return "win";
    default: return "failed";
    }
}

struct probe_case {
    const char* fen;
    syzygy_result wdl;  // with the fifty-move counter at 0
    syzygy_result root;  // with the counter of the FEN
    const char* best;  // a root move that keeps the result, or ""
};

// Positions of the 3- and 4-man tables.
const probe_case cases[] = {
    // KQvK and KRvK: won for the side with the piece, whichever side moves.
    {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", syzygy_win, syzygy_win, ""},
    {"8/8/8/4k3/8/8/8/4KQ2 b - - 0 1", syzygy_loss, syzygy_loss, ""},
    {"8/8/8/8/8/2k5/8/K6R w - - 0 1", syzygy_win, syzygy_win, ""},
    {"8/8/8/8/8/2k5/8/K6R b - - 0 1", syzygy_loss, syzygy_loss, ""},
    // Black to move takes the hanging rook: drawn.
    {"8/8/8/8/8/8/1k6/1R1K4 b - - 0 1", syzygy_draw, syzygy_draw, "b2b1"},
    // KNvK and KBvK: drawn.
    {"8/8/8/4k3/8/8/8/4KN2 w - - 0 1", syzygy_draw, syzygy_draw, ""},
    {"8/8/8/4k3/8/8/8/4KB2 b - - 0 1", syzygy_draw, syzygy_draw, ""},
    // KPvK: the king on the sixth in front of its pawn wins with either side to move;
    // the rook pawn with the defender in the corner draws; Black's pawn wins for Black.
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", syzygy_win, syzygy_win, "e6d6"},
    {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", syzygy_loss, syzygy_loss, ""},
    {"k7/8/K7/P7/8/8/8/8 w - - 0 1", syzygy_draw, syzygy_draw, ""},
    {"8/8/8/8/8/3k4/3p4/3K4 b - - 0 1", syzygy_win, syzygy_win, "d3e3"},
    // The fifty-move counter: a win 17 plies from a zeroing move is cursed with 95 on
    // the counter, and the defender's loss is blessed.
    {"8/8/8/4k3/8/8/8/4KQ2 w - - 95 80", syzygy_win, syzygy_cursed_win, ""},
    {"8/8/8/4k3/8/8/8/4KQ2 b - - 95 80", syzygy_loss, syzygy_blessed_loss, ""},
    // A pawn move zeroes the counter: promoting wins whatever the counter says.
    {"8/4P3/8/8/8/8/k7/4K3 w - - 99 80", syzygy_win, syzygy_win, "e7e8q"},
    // En passant: exd3 is Black's only win; pushing the pawn loses.
    {"8/8/8/8/3Pp3/8/k7/6K1 b - d3 0 1", syzygy_win, syzygy_win, "e4d3"},
    {"8/8/8/8/3Pp3/8/k7/6K1 b - - 0 1", syzygy_loss, syzygy_loss, ""},
    {"8/8/8/3pP3/8/8/8/K6k w - d6 0 1", syzygy_win, syzygy_win, "e5d6"},
    // KRvKP and KQvKP: a lost and a won defence against a pawn on the seventh.
    {"8/8/8/8/8/8/1pk5/K7 w - - 0 1", syzygy_loss, syzygy_loss, ""},
    {"8/8/8/8/8/8/2kp4/K3Q3 w - - 0 1", syzygy_win, syzygy_win, "e1e2"},
};

// Every root move of a position with its score, in move order: the words both builds'
// kits must give alike.
std::string root_dump(const board& b)
{
    uint32_t results[syzygy_results_capacity];
    const syzygy_result r = syzygy_probe_root(b, results);
    move moves[syzygy_results_capacity];
    int32_t scores[syzygy_results_capacity];
    const int32_t n = syzygy_root_moves(b, results, moves, scores);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < n; ++i) {
        char text[16];
        *b.move_to_coord(text, moves[i]) = 0;
        lines.push_back(std::string(text) + ":" + std::to_string(scores[i]));
    }
    std::sort(lines.begin(), lines.end());
    std::string out = std::string("wdl ") + name_of(syzygy_probe_wdl(b)) + " root " + name_of(r);
    for (const std::string& line : lines)
        out += " " + line;
    return out;
}

class syzygy_tables : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        init_bit_tables();
        init_slider_tables();
        folder = table_folder();
        if (folder.empty())
            GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
        ASSERT_TRUE(syzygy_init(folder.c_str()));
    }
    void TearDown() override { syzygy_free(); }
};

}  // namespace

TEST_F(syzygy_tables, finds_the_three_and_four_man_tables)
{
    EXPECT_EQ(syzygy_max_pieces(), 4);
    EXPECT_EQ(syzygy_wdl_file_count(), 35);
}

TEST_F(syzygy_tables, probes_a_table_of_positions)
{
    for (const probe_case& c : cases) {
        board b = from_fen(c.fen);
        board cleared = b;
        cleared.halfmove_clock = 0;
        EXPECT_EQ(name_of(syzygy_probe_wdl(cleared)), std::string(name_of(c.wdl))) << c.fen;
        uint32_t results[syzygy_results_capacity];
        EXPECT_EQ(name_of(syzygy_probe_root(b, results)), std::string(name_of(c.root))) << c.fen;
        if (!*c.best)
            continue;
        move moves[syzygy_results_capacity];
        int32_t scores[syzygy_results_capacity];
        const int32_t n = syzygy_root_moves(b, results, moves, scores);
        int32_t top = -100000;
        for (int32_t i = 0; i < n; ++i)
            top = std::max(top, scores[i]);
        const move best = read_coord(b, c.best);
        bool found = false;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(b.is_legal(moves[i])) << c.fen;
            if (moves[i] == best) {
                found = true;
                EXPECT_EQ(scores[i], top) << c.fen << " " << c.best;
            }
        }
        EXPECT_TRUE(found) << c.fen << " " << c.best;
    }
}

// Scores: a win is 25000 less its distance, a loss its distance less 25000; with the
// counter at 95, winning moves that need more than 5 more plies score 1 (cursed).
TEST_F(syzygy_tables, root_move_scores_follow_distance_and_counter)
{
    board fresh = from_fen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1");
    uint32_t results[syzygy_results_capacity];
    ASSERT_EQ(syzygy_probe_root(fresh, results), syzygy_win);
    move moves[syzygy_results_capacity];
    int32_t scores[syzygy_results_capacity];
    int32_t n = syzygy_root_moves(fresh, results, moves, scores);
    ASSERT_GT(n, 0);
    int32_t wins = 0;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_TRUE((scores[i] > 24900 && scores[i] < 25000) || scores[i] == 0) << scores[i];
        wins += scores[i] > 0;
    }
    EXPECT_GT(wins, 0);
    board late = from_fen("8/8/8/4k3/8/8/8/4KQ2 w - - 95 80");
    ASSERT_EQ(syzygy_probe_root(late, results), syzygy_cursed_win);
    n = syzygy_root_moves(late, results, moves, scores);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_TRUE(scores[i] == 1 || scores[i] == 0) << scores[i];
}

// Both builds must write the same words as the stored file (regenerate it with
// ORVANE_WRITE_PROBES=FILE after checking a change by hand).
TEST_F(syzygy_tables, root_moves_match_the_stored_probes)
{
    std::string dump;
    for (const probe_case& c : cases)
        dump += std::string(c.fen) + " | " + root_dump(from_fen(c.fen)) + "\n";
    if (const char* out = std::getenv("ORVANE_WRITE_PROBES"))
        std::ofstream(out, std::ios::binary) << dump;
    std::ifstream stored(std::string(ORVANE_TEST_DATA) + "/syzygy_probes.txt", std::ios::binary);
    ASSERT_TRUE(stored) << "tests/data/syzygy_probes.txt";
    std::stringstream text;
    text << stored.rdbuf();
    std::istringstream want(text.str()), got(dump);
    std::string a, b;
    while (std::getline(want, a)) {
        ASSERT_TRUE(std::getline(got, b)) << "missing: " << a;
        EXPECT_EQ(b, a);
    }
    EXPECT_FALSE(std::getline(got, b)) << "extra: " << b;
}

// Folder lists with empty names, hundreds of separators and missing folders, and a
// folder of cut and empty table files: no tables are found, no probe answers, and the
// real tables load again afterwards, also between hundreds of separators.
TEST_F(syzygy_tables, bad_folder_lists_and_cut_files_find_no_tables)
{
    syzygy_free();
    const std::string many(400, syzygy_folder_separator());
    const std::filesystem::path cut = std::filesystem::path(testing::TempDir()) / "syzygy_cut";
    std::filesystem::remove_all(cut);
    std::filesystem::create_directories(cut);
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KNvK.rtbw"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 16u) << name;
        // Cut in the middle, one byte short, or to nothing.
        const size_t keep = name[1] == 'Q' ? bytes.size() / 2 + 1 : name[1] == 'R' ? bytes.size() - 1 : 0;
        std::ofstream((cut / name).string(), std::ios::binary).write(bytes.data(), std::streamsize(keep));
    }
    // Beside whole tables, a KQvKR win/draw/loss table cut to a length the library takes
    // for whole (16 past a multiple of 64): probing it read past the file's end.
    const std::filesystem::path aligned = std::filesystem::path(testing::TempDir()) / "syzygy_cut_aligned";
    std::filesystem::remove_all(aligned);
    std::filesystem::create_directories(aligned);
    for (const char* name : {"KQvKR.rtbw", "KQvKR.rtbz", "KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t keep = std::string(name) == "KQvKR.rtbw" ? bytes.size() / 2 / 64 * 64 + 16 : bytes.size();
        std::ofstream((aligned / name).string(), std::ios::binary).write(bytes.data(), std::streamsize(keep));
    }
    const std::vector<std::string> lists = {many, "/no/such/folder", many + "/no/such" + many + "/nowhere" + many,
                                            cut.string(), aligned.string()};
    const board kqk = from_fen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1");
    const board krk = from_fen("8/8/8/8/8/2k5/8/K6R w - - 0 1");
    const board kqkr = from_fen("8/8/8/8/8/5Q2/6r1/K6k w - - 0 1");
    for (const std::string& list : lists) {
        syzygy_init(list.c_str());
        EXPECT_EQ(syzygy_max_pieces(), 0) << list.size();
        for (const board& b : {kqk, krk, kqkr}) {
            EXPECT_EQ(syzygy_probe_wdl(b), syzygy_failed) << list.size();
            uint32_t results[syzygy_results_capacity];
            EXPECT_EQ(syzygy_probe_root(b, results), syzygy_failed);
            EXPECT_EQ(results[0], syzygy_end_word);
        }
        syzygy_free();
    }
    std::filesystem::remove_all(cut);
    std::filesystem::remove_all(aligned);
    const std::string padded = many + folder + many;
    ASSERT_TRUE(syzygy_init(padded.c_str()));
    EXPECT_EQ(syzygy_max_pieces(), 4);
    EXPECT_EQ(syzygy_wdl_file_count(), 35);
    EXPECT_EQ(syzygy_probe_wdl(kqk), syzygy_win);
}

// Every shared table is as long as its header says, and none is once cut by 64 bytes
// (a length the library still takes for whole).
TEST_F(syzygy_tables, header_sizes_cover_every_table_file)
{
    int32_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 6 || name.compare(name.size() - 5, 4, ".rtb") != 0)
            continue;
        ++files;
        std::ifstream in(entry.path().string(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string material = name.substr(0, name.size() - 5);
        const bool dtz = name.back() == 'z';
        const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
        const uint64_t needed = syzygy_table_bytes_needed(head, bytes.size(), material.c_str(), dtz);
        EXPECT_GT(needed, 0u) << name;
        EXPECT_LE(needed, bytes.size()) << name;
        EXPECT_GT(needed + 64, bytes.size()) << name;
        // The header read as another material or kind does not pass.
        EXPECT_EQ(syzygy_table_bytes_needed(head, bytes.size(), material.c_str(), !dtz), 0u) << name;
        // A header cut short is not read past its end.
        EXPECT_EQ(syzygy_table_bytes_needed(head, 8, material.c_str(), dtz), 0u) << name;
    }
    EXPECT_EQ(files, 70);
}

// Only a table file shorter than its data leaves its folder out, with a message that
// names it; files the library passes by (empty, a wrong magic number, a name it never
// opens) leave the folder's other tables in use.
TEST_F(syzygy_tables, only_a_file_shorter_than_its_data_refuses_its_folder)
{
    syzygy_free();
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto write = [](const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path.string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    };
    const std::filesystem::path base = std::filesystem::path(testing::TempDir()) / "syzygy_refusals";
    const std::filesystem::path kept = base / "kept", refused = base / "refused";
    std::filesystem::remove_all(base);
    for (const auto& f : {kept, refused}) {
        std::filesystem::create_directories(f);
        for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"})
            write(f / name, read(name));
        write(f / "KNvK.rtbw", "");
        std::string magic = read("KBvK.rtbw");
        magic[0] = char(magic[0] ^ 0x55);
        write(f / "KBvK.rtbw", magic);
        const std::string kqkr = read("KQvKR.rtbw");
        write(f / "KRvKQ.rtbw", kqkr.substr(0, kqkr.size() / 2 / 64 * 64 + 16));
        write(f / "notes.rtbz", "not a table");
    }
    // A length the library takes for whole, 16 past a multiple of 64, yet short.
    const std::string kqkr = read("KQvKR.rtbw");
    const size_t cut = kqkr.size() / 2 / 64 * 64 + 16;
    write(refused / "KQvKR.rtbw", kqkr.substr(0, cut));
    const std::string refused_file = (refused / "KQvKR.rtbw").string();
    const board kqk = from_fen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1");

    ASSERT_TRUE(syzygy_init(kept.string().c_str()));
    EXPECT_EQ(syzygy_refusal_count(), 0);
    EXPECT_EQ(syzygy_wdl_file_count(), 2);
    EXPECT_EQ(syzygy_probe_wdl(kqk), syzygy_win);
    syzygy_free();

    syzygy_init(refused.string().c_str());
    EXPECT_EQ(syzygy_max_pieces(), 0);
    EXPECT_EQ(syzygy_probe_wdl(kqk), syzygy_failed);
    ASSERT_EQ(syzygy_refusal_count(), 1);
    uint64_t needed = syzygy_table_bytes_needed(reinterpret_cast<const uint8_t*>(kqkr.data()), kqkr.size(),
                                                "KQvKR", false);
    EXPECT_EQ(std::string(syzygy_refusal(0)), "tablebase file " + refused_file + " is damaged (" +
                                                  std::to_string(cut) + " bytes, its header needs " +
                                                  std::to_string(needed) + "): folder not used");
    syzygy_free();

    // The refused folder beside the kept one: the kept one's tables are probed.
    const std::string both = refused.string() + syzygy_folder_separator() + kept.string();
    ASSERT_TRUE(syzygy_init(both.c_str()));
    EXPECT_EQ(syzygy_refusal_count(), 1);
    EXPECT_EQ(syzygy_wdl_file_count(), 2);
    EXPECT_EQ(syzygy_probe_wdl(kqk), syzygy_win);
    syzygy_free();
    std::filesystem::remove_all(base);
}
