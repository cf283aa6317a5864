// The main window's layout proportions in process: a weight the user changes (by a
// splitter) is kept in the active layout, and switching or resetting layouts applies
// every proportion again, the schedule's and the crosstable's halves included; the
// quit question's text is drawn one line high.
#include "configuration/layout_config.h"
#include "configuration/recent_config.h"
#include "framework/core/json_value.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

double weight_of(widget* w)
{
    double weight = -1;
    return w && w->layout_weight(weight) ? weight : -1;
}

// The command run, then one frame, which lays the window out again.
void run_command_then_frame(shell_window& s, const char* id)
{
    shell_test::run_command(s, id);
    s.frames(1);
}

}  // namespace

TEST(window_layout, dragged_proportions_are_kept_per_layout_and_reset)
{
    shell_window s;
    main_layout& ml = *s.layout;
    ASSERT_TRUE(ml.schedule_part && ml.crosstable_part && ml.board_column_box);
    layout_config& record = *s.config->layout;
    ASSERT_EQ(record.active_layout, 0);
    // What a splitter drag does to the boxes on both sides of it.
    ml.schedule_part->set_layout_weight(1.5, true);
    ml.crosstable_part->set_layout_weight(0.5, true);
    ml.board_column_box->set_layout_weight(1.25, true);
    record.save_countdown = 0;
    s.frames(1);
    EXPECT_DOUBLE_EQ(record.layouts[0].tour_sched_layout_prop, 1.5);
    EXPECT_DOUBLE_EQ(record.layouts[0].tour_cross_layout_prop, 0.5);
    EXPECT_DOUBLE_EQ(record.layouts[0].board_layout_prop, 1.25);
    EXPECT_GT(record.save_countdown, 0) << "the change is saved";

    // Another layout has its own proportions; coming back brings these again.
    const window_layout second = record.layouts[1];
    run_command_then_frame(s, "cm_layout_2");
    EXPECT_DOUBLE_EQ(weight_of(ml.schedule_part), second.tour_sched_layout_prop);
    EXPECT_DOUBLE_EQ(weight_of(ml.crosstable_part), second.tour_cross_layout_prop);
    run_command_then_frame(s, "cm_layout_1");
    EXPECT_DOUBLE_EQ(weight_of(ml.schedule_part), 1.5);
    EXPECT_DOUBLE_EQ(weight_of(ml.crosstable_part), 0.5);
    EXPECT_DOUBLE_EQ(weight_of(ml.board_column_box), 1.25);

    // Reset brings the defaults back on screen and in the record.
    run_command_then_frame(s, "cm_reset_layout");
    const window_layout defaults;
    EXPECT_DOUBLE_EQ(weight_of(ml.schedule_part), defaults.tour_sched_layout_prop);
    EXPECT_DOUBLE_EQ(weight_of(ml.crosstable_part), defaults.tour_cross_layout_prop);
    EXPECT_DOUBLE_EQ(record.layouts[0].tour_sched_layout_prop, defaults.tour_sched_layout_prop);

    // What is stored reads back after a restart.
    ml.schedule_part->set_layout_weight(2.5, true);
    s.frames(1);
    layout_config reread;
    reread.read_json(record.to_json());
    EXPECT_DOUBLE_EQ(reread.layouts[0].tour_sched_layout_prop, 2.5);
    record.save_countdown = 0;
    s.config->recent->save_countdown = 0;
}

TEST(window_layout, the_quit_question_draws_its_text_one_line_high)
{
    // A label fits its text to its height: a tall one draws it huge and clipped.
    shell_window s;
    s.layout->open_quit_question();
    s.frames(2);
    window* question = nullptr;
    for (strong_ref<window>& w : s.app->windows_snapshot())
        if (std::strcmp(w->get_name().c_str(), "Really quit?") == 0)
            question = w.get();
    ASSERT_TRUE(question);
    label* text = nullptr;
    std::vector<widget*> open{question};
    while (!open.empty() && !text) {
        widget* w = open.back();
        open.pop_back();
        text = dynamic_cast<label*>(w);
        for (int32_t i = 0; i < w->child_count(); ++i)
            open.push_back(w->child(i));
    }
    ASSERT_TRUE(text);
    EXPECT_STREQ(text->text.c_str(), "Some tournaments are still running. Really quit?");
    EXPECT_GT(text->height(), 0);
    EXPECT_LE(text->height(), 30);
    question->send_close();
    s.frames(2);
    s.config->recent->save_countdown = 0;
}
