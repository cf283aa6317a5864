// The game tab's own state: what it is told before its board exists reaches the board,
// and the line under the board reads as the controller sets it.
#include "configuration/config_set.h"
#include "framework/ui/label.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/headless_game_view.h"
#include "views/ui_board.h"

#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Builds a config, a tab over it and a controller that is handed the tab's raw pointer. The
// destructor drops the controller, then the tab, then the config reference, so the controller is
// released before the tab it points to.
class game_tab_fixture : public ::testing::Test {
protected:
    game_tab_fixture()
    {
        config = config_set::construct();
        config->add_ref();
        tab = make_ref<game_tab>(config);
        controller = make_ref<game_controller>(0, config, nullptr, tab.get(), true);
    }
    ~game_tab_fixture() override
    {
        controller.reset();
        tab.reset();
        config_set::release(config);
    }
    // Reads info line i of the tab, or "(none)" when the tab has no label at that index, so a
    // missing label fails the comparison instead of being dereferenced.
    std::string info(int32_t i) const { return tab->info_label(i) ? tab->info_label(i)->text.c_str() : "(none)"; }

    config_set* config = nullptr;
    strong_ref<game_tab> tab;
    strong_ref<game_controller> controller;
};

}  // namespace

TEST_F(game_tab_fixture, lock_and_game_over_set_before_the_board_reach_it)
{
    // Both calls come before attach, when no board exists yet. The checks after attach show the
    // tab kept these values and handed them to the new board and labels.
    tab->set_input_locked(true);
    tab->set_material(-3, 12, 20);
    tab->attach(*controller);
    ASSERT_NE(tab->board_view(), nullptr);
    EXPECT_FALSE(tab->board_view()->accepts_user_moves());
    // Negative material prints with its minus sign; the next test shows zero printed as "+0".
    EXPECT_EQ(info(0), "material -3");
    EXPECT_EQ(info(1), "fifty 12");
    EXPECT_EQ(info(2), "20 men");

    tab->set_input_locked(false);
    EXPECT_TRUE(tab->board_view()->accepts_user_moves());
    // Game over alone blocks user moves, even with input unlocked.
    tab->set_game_over(true);
    EXPECT_FALSE(tab->board_view()->accepts_user_moves());
    // A second attach keeps the one board.
    ui_board* first = tab->board_view();
    // attach can be called again: the board pointer is the same after the second call.
    tab->attach(*controller);
    EXPECT_EQ(tab->board_view(), first);
}

TEST_F(game_tab_fixture, the_start_position_reads_material_plus_zero)
{
    tab->attach(*controller);
    // update_material pushes the controller's current position to the tab's three info lines.
    controller->update_material();
    EXPECT_EQ(info(0), "material +0");
    EXPECT_EQ(info(1), "fifty 0");
    EXPECT_EQ(info(2), "32 men");
}

TEST_F(game_tab_fixture, protocol_lines_reach_a_tournament_debug_log_stamped_and_tagged)
{
    std::vector<std::string> lines;
    // The delegate captures lines by reference and copies each debug line into a std::string as it
    // arrives.
    tab->set_debug_log(delegate<void(text_ref)>([&lines](text_ref t) { lines.emplace_back(t.text, size_t(t.length)); }));
    // Side 0 is tagged "first" and side 1 "second", after the direction character. Each logged
    // line also carries a numeric prefix, so only a substring is matched.
    tab->protocol_line(0, '>', text_ref::literal("uci"));
    tab->protocol_line(1, '<', text_ref::literal("uciok"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" >first : uci"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" <second : uciok"), std::string::npos) << lines[1];
}

// The engine lines an anomaly text quotes read the same with a window and without one:
// the Debug page's "N> sent" and "N< received" (standard error included).
TEST_F(game_tab_fixture, console_lines_read_the_same_with_and_without_a_window)
{
    tab->attach(*controller);
    // The headless view gets its own debug log, so its logged lines can be checked apart from the
    // console text.
    headless_game_view headless;
    std::vector<std::string> logged;
    headless.set_debug_log(
        delegate<void(text_ref)>([&logged](text_ref t) { logged.emplace_back(t.text, size_t(t.length)); }));
    const struct {
        char direction;
        const char* text;
    } lines[] = {{'>', "go wtime 1000 btime 1000"}, {'<', "info depth 1 score cp 5"}, {'!', "warning"}, {'<', "bestmove e2e4"}};
    for (const auto& l : lines) {
        tab->protocol_line(1, l.direction, text_ref::from_chars(l.text, -1));
        headless.protocol_line(1, l.direction, text_ref::from_chars(l.text, -1));
    }
    // Strips the numeric stamp in front of each "> " or "< " so both consoles compare against
    // fixed text. The '!' line appears with '<' in both.
    const std::regex clock("[0-9]+([<>] )");
    const std::string want = "> go wtime 1000 btime 1000\n< info depth 1 score cp 5\n< warning\n< bestmove e2e4\n";
    const std::string windowed = tab->console_text(1).c_str(), plain = headless.console_text(1).c_str();
    EXPECT_EQ(std::regex_replace(windowed, clock, "$1"), want) << windowed;
    EXPECT_EQ(std::regex_replace(plain, clock, "$1"), want) << plain;
    // The debug log keeps its own form, with the side's name.
    ASSERT_EQ(logged.size(), 4u);
    // The debug log keeps the stamp, then a space, the direction, the side's name, " : " and the
    // text. The '!' line is logged with '<' here too.
    EXPECT_TRUE(std::regex_match(logged[0], std::regex("[0-9]+ >second : go wtime 1000 btime 1000"))) << logged[0];
    EXPECT_TRUE(std::regex_match(logged[2], std::regex("[0-9]+ <second : warning"))) << logged[2];
}
