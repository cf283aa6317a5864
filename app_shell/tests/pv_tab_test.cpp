// The principal-variation tab: its PGN text, and its title from the program-wide
// counter.
#include "app_shell/pv_tab.h"

#include "app_shell/main_layout.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

namespace {

// The move whose coordinate text is given, on the board.
move coord(const board& b, const char* text)
{
    // coord_to_move receives the cursor's address, so it works on this local copy and never on the
    // caller's pointer.
    const char* cursor = text;
    return b.coord_to_move(&cursor);
}

}  // namespace

TEST(pv_tab, the_line_as_pgn_text)
{
    // Tables are set up before any board is built or moved on.
    init_chess_tables();
    board start;
    start.set_start_position();
    // A copy of the start with e4 played, so that e7e5 is read on a board where Black is to move.
    board after_e4 = start;
    after_e4.make_move(coord(start, "e2e4"));
    const move from_start[] = {coord(start, "e2e4"), coord(after_e4, "e7e5")};
    // From the start position no tags come first, and each move is followed by a space: "e4 e5 ".
    EXPECT_STREQ(pv_pgn_text(start, from_start, 2).c_str(), "e4 e5 ");

    // A position after 1. e4: tags first; the illegal third move ends the text.
    const move line[] = {coord(after_e4, "e7e5"), 0, coord(after_e4, "g1f3")};
    // The FEN tag shows the board the line starts from: Black to move, castling KQkq, counters 0
    // and 1.
    EXPECT_STREQ(pv_pgn_text(after_e4, line, 3).c_str(),
                 "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\"]\ne5 ");
    // A null line with count 0 gives the empty string, with no tags.
    EXPECT_STREQ(pv_pgn_text(start, nullptr, 0).c_str(), "");
}

TEST(pv_tab, titles_count_on_across_tabs)
{
    shell_test::temp_folder folder;
    init_chess_tables();
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    // The reference taken here is given back by release once the layout's block has ended.
    config->add_ref();
    {
        main_layout_params p;
        p.config = config;
        strong_ref<main_layout> layout = make_ref<main_layout>(p);
        board start;
        start.set_start_position();
        layout->open_pv_tab(start, nullptr, 0);
        layout->open_pv_tab(start, nullptr, 0);
        ASSERT_EQ(layout->tabs.count, 2);
        // The counter is shared by the whole program, so the first number is not fixed; only its
        // successor is checked, e.g. "pv3" then "pv4".
        const std::string first = layout->tabs.data[0].title.c_str();
        const std::string second = layout->tabs.data[1].title.c_str();
        ASSERT_EQ(first.compare(0, 2, "pv"), 0);
        EXPECT_EQ(second, "pv" + std::to_string(std::stoi(first.substr(2)) + 1));
        EXPECT_EQ(layout->tabs.data[1].kind, tab_principal_variation);
        // Tabs are closed while the layout and its configuration still exist.
        layout->close_all_tabs();
    }
    config_set::release(config);
}
