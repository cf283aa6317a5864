// The opening classification tree built from a PGN file of named openings, read
// through the virtual file system, and games classified with it.
#include "chess/eco_loader.h"
#include "chess/eco_tree.h"
#include "chess/pgn_game.h"
#include "chess_test_util.h"
#include "framework/core/core_init.h"
#include "framework/io/file_system.h"
#include "framework/io/vfs.h"

#include <fstream>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

class eco_loader : public ::testing::Test {
protected:
    // Runs once around the whole suite, so all three tests share one initialised core and the
    // single vfs instance that mount reaches.
    static void SetUpTestSuite() { core_init(); }
    static void TearDownTestSuite() { core_shutdown(); }

    static void mount(const std::string& folder)
    {
        // ASSERT_TRUE inside a helper only leaves the helper: a failed mount is reported, but the
        // calling test goes on to load_eco_tree.
        ASSERT_TRUE(vfs::instance()->mount(string(folder.c_str()), nullptr, false)) << folder;
    }

    // "ECO|Opening" of a game read with the tree attached; "-" for a missing tag.
    static std::string classify(const eco_tree& tree, const std::string& text)
    {
        pgn_game game;
        // Attached before parse, so the tags read afterwards include those the tree fills in. With
        // an empty tree, as in the missing-file test, the tags stay as the text gave them.
        game.eco = &tree;
        EXPECT_TRUE(game.parse(text.data(), text.data() + text.size(), nullptr)) << text;
        const string* code = game.tag("ECO");
        const string* name = game.tag("Opening");
        // A missing tag prints as "-", so an unclassified game with no tags gives "-|-".
        return std::string(code ? code->c_str() : "-") + "|" + (name ? name->c_str() : "-");
    }
};

}  // namespace

TEST_F(eco_loader, builds_the_tree_and_classifies_by_the_deepest_named_node_of_the_line)
{
    mount(std::string(ORVANE_TEST_DATA) + "/eco_folder");
    eco_tree tree;
    // No path is given, so the file comes from the mounted folder. The pgn-extract test places its
    // copy at eco_codes/eco_codes.pgn under the folder it mounts for the same call.
    ASSERT_TRUE(load_eco_tree(tree));
    ASSERT_NE(tree.root, nullptr);
    ASSERT_NE(tree.root->info, nullptr) << "a game without moves names the root";
    EXPECT_STREQ(tree.root->info->code.c_str(), "A00");
    EXPECT_EQ(tree.root->children.count, 1);

    const struct {
        const char* moves;
        const char* expected;
    } cases[] = {
        {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *", "C60|Ruy Lopez"},
        {"1. e4 e5 2. Nf3 Nf6 *", "C40|King's knight opening"},
        {"1. e4 d5 2. exd5 *", "B01|Scandinavian defence"},  // the later game wins
        {"1. e4 c5 *", "B00|King's pawn"},
        // 1. h3 is unknown: the later 2. e4 must not be matched against the first moves.
        {"1. h3 h6 2. e4 e5 *", "-|-"},
        {"*", "-|-"},
    };
    // The deepest named node on the game's line wins even when more moves follow it: 3...a6 still
    // gives C60. 1. e4 c5, where c5 is unknown, falls back to the 1. e4 node. A game with no moves
    // stays untagged, although the root carries A00.
    for (const auto& c : cases)
        EXPECT_EQ(classify(tree, c.moves), c.expected) << c.moves;
    // The ECO "?" is replaced from the tree, while the given Opening name survives, giving
    // "C20|Mine".
    EXPECT_EQ(classify(tree, "[ECO \"?\"]\n[Opening \"Mine\"]\n\n1. e4 e5 *"), "C20|Mine")
        << "a tag the text gave stays, a question mark does not";
    EXPECT_EQ(classify(tree, "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1\"]\n\n1. e4 *"),
              "-|-")
        << "a game from another start position is not classified";
}

TEST_F(eco_loader, a_missing_file_leaves_the_tree_empty_and_games_keep_their_tags)
{
    eco_tree tree;
    EXPECT_FALSE(load_eco_tree(tree, "eco_codes/no_such_file.pgn"));
    EXPECT_EQ(tree.root, nullptr);
    // Without a tree the "?" is left as written, unlike the attached case in the first test, where
    // it is replaced.
    EXPECT_EQ(classify(tree, "[ECO \"?\"]\n\n1. e4 e5 *"), "?|-");
}

TEST_F(eco_loader, classifies_with_the_pgn_extract_eco_file)
{
    const char* source = "/usr/share/pgn-extract/eco.pgn";
    std::ifstream in(source, std::ios::binary);
    if (!in.good())
        GTEST_SKIP() << "pgn-extract is not installed (" << source << ")";
    std::string folder = ::testing::TempDir() + "eco_debian";
    std::string copy = folder + "/eco_codes/eco_codes.pgn";
    create_directory(string(folder.c_str()));
    create_directory(string((folder + "/eco_codes").c_str()));
    // The temporary ofstream is flushed and closed at the end of this statement, before the folder
    // is mounted and read.
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    mount(folder);
    eco_tree tree;
    ASSERT_TRUE(load_eco_tree(tree));
    // Stopping at 3. Bb5 lands on C60, as the longer 3...a6 line does in the first test, but under
    // this file's name.
    EXPECT_EQ(classify(tree, "1. e4 e5 2. Nf3 Nc6 3. Bb5 *"), "C60|Ruy Lopez (Spanish opening)");
    EXPECT_EQ(classify(tree, "1. d4 d5 2. c4 e6 3. Nc3 Nf6 *"), "D35|QGD") << "as pgn-extract -e names it";
}
