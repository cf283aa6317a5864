// The engine line list: merging reports into lines, the order of rows, text records,
// the bounded ring, row texts with the score's point of view, and the arrows.
#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "engines/engine_info.h"
#include "framework/ui/app_base.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

class line_list_fixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so backend exists before app is constructed with its
    // address; app then runs frames against the null window backend without a real window system.
    line_list_fixture() : app(nullptr, &backend)
    {
        config = config_set::construct();
        // The extra reference keeps the config set alive for the whole test and is matched by
        // config_set::release at the end of the destructor.
        config->add_ref();
        ui_board_params bp;
        bp.position = &position;
        bp.config = config;
        board_widget = make_ref<ui_board>(bp);  // also prepares the chess tables
        // Every report made by report() copies this position, so pv strings in coordinates are
        // read as moves from the start position.
        position.set_start_position();
        // The default list is for engine index 1 with no fixed side, the analysis-panel case;
        // tests that need a game panel call make_list again.
        make_list(1, 0, false);
    }
    ~line_list_fixture() override
    {
        // The list goes first because it was handed a raw pointer to the board widget; the window
        // is closed only after both are released.
        list.reset();
        board_widget.reset();
        if (win)
            win->close_window();
        config_set::release(config);
    }

    void make_list(int32_t engine_index, uint8_t side, bool fixed)
    {
        // Any previous window is closed and win cleared before the old list is dropped, so the
        // destructor never closes the same window twice.
        if (win)
            win->close_window();
        win = nullptr;
        list.reset();
        engine_output_list_params p;
        p.board = board_widget.get();
        p.engine_index = engine_index;
        // fixed_side is the side the engine plays and matters only with side_is_fixed; the
        // score-flip and arrow tests use engine 0 with side 1 or 0.
        p.fixed_side = side;
        p.side_is_fixed = fixed;
        p.config = config;
        list = make_ref<ui_engine_output_list>(p);
        window_desc d;
        d.app = &app;
        d.width = 600;
        d.height = 200;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = list.get();
        d.main_window = 1;
        win = window::create(d);
        // One frame is run after sizing so that rows and the scrollbar are laid out before a test
        // adds reports.
        list->set_size(600, 200);
        app.run_frame_now();
    }

    // A report: multipv, depth (< 0 none), centipawns (no score when absent), pv in
    // coordinates (none when null).
    std::unique_ptr<engine_info> report(int32_t multipv, int32_t depth, const int32_t* cp, const char* pv,
                                        uint32_t extra = 0)
    {
        auto r = std::make_unique<engine_info>();
        r->position = position;
        r->multipv = multipv;
        r->flags = extra;
        // flags start from extra so callers can add bounds, seldepth, nodes, time or mate; a
        // negative depth leaves info_depth unset.
        if (depth >= 0) {
            r->depth = depth;
            r->flags |= info_depth;
        }
        // A null cp leaves info_score unset, as in progress reports and mate reports.
        if (cp) {
            r->score_cp = *cp;
            r->flags |= info_score;
        }
        // A null pv leaves the pv empty; the list drops such a report for a multipv that has no
        // line yet.
        if (pv)
            r->read_pv(position, 0, pv, false);
        return r;
    }
    std::unique_ptr<engine_info> text(const char* t, uint32_t extra = 0)
    {
        auto r = std::make_unique<engine_info>();
        // A text record sets only info_string plus extra, with no position, depth or multipv.
        r->flags = info_string | extra;
        r->text = t;
        return r;
    }

    // "depth score pv" of each row in display order, or the text of a text record.
    const board_arrow* arrow(int32_t id) const
    {
        // find returns a negative index when no arrow with this id is on the board, which this
        // helper turns into nullptr.
        int32_t i = board_widget->arrows.find(id);
        return i < 0 ? nullptr : &board_widget->arrows.entries.data[i].value;
    }

    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        // line_order holds record indices in display order; score_sign is read at each call, so a
        // later change of the point-of-view setting shows without new reports.
        for (int32_t p : list->line_order) {
            ui_engine_output_list::row_texts t = list->texts_of(p, list->score_sign());
            // A text record's text comes back in the depth field, so it is prefixed with "text ";
            // a data row reads like "12 +0.35 d4 d5".
            out.push_back(t.text_record ? "text " + t.depth : t.depth + " " + t.score + " " + t.pv);
        }
        return out;
    }

    null_window_backend backend;
    app_base app;
    config_set* config = nullptr;
    board position;
    strong_ref<ui_board> board_widget;
    strong_ref<ui_engine_output_list> list;
    window* win = nullptr;
};

// Named constants so that report() can take their addresses for its cp pointer.
const int32_t cp20 = 20, cp35 = 35, cp120 = 120, cpm50 = -50, cp0 = 0;

TEST_F(line_list_fixture, a_new_depth_with_a_score_adds_a_row_and_progress_merges)
{
    // Each new depth with a score for multipv 1 adds a row, and the deeper one is listed first.
    list->add_info(*report(1, 11, &cp20, "e2e4 e7e5"));
    list->add_info(*report(1, 12, &cp35, "d2d4 d7d5"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"12 +0.35 d4 d5", "11 +0.20 e4 e5"}));
    // Nodes and time fill the line once; a second progress report changes nothing.
    auto progress = report(1, -1, nullptr, nullptr, info_nodes | info_time);
    // 123456789 nodes display as "123 457 k", and 61500 ms, that is 61.5 s, display as "01:02".
    progress->nodes = 123456789;
    progress->time = 61500;
    list->add_info(*progress);
    ui_engine_output_list::row_texts t = list->texts_of(list->line_order[0], 1);
    EXPECT_EQ(t.nodes, "123 457 k");
    EXPECT_EQ(t.time, "01:02");
    // A second progress report with 999 nodes leaves "123 457 k", because nodes fill a line only
    // once.
    progress->nodes = 999;
    list->add_info(*progress);
    EXPECT_EQ(list->texts_of(list->line_order[0], 1).nodes, "123 457 k");
    EXPECT_EQ(list->record_count(), 2);
    // A depth report without a score stays with the older line.
    list->add_info(*report(1, 13, nullptr, nullptr, info_nodes));
    EXPECT_EQ(list->record_count(), 2);
    // A new score at the same depth replaces the values and drops the old ones.
    auto upper = report(1, 12, &cp20, "g1f3", info_upper_bound | info_seldepth);
    // The same depth 12 with a new score replaces the line: depth and seldepth show as "12/18"
    // with "-" for the upper bound, and the old nodes are cleared because this report carries
    // none.
    upper->seldepth = 18;
    list->add_info(*upper);
    EXPECT_EQ(shown()[0], "12/18- +0.20 Nf3");
    EXPECT_TRUE(list->texts_of(list->line_order[0], 1).nodes.empty());
    // Reports for a multipv without a line and without a pv are dropped.
    list->add_info(*report(3, 12, &cp20, nullptr));
    EXPECT_EQ(list->record_count(), 2);
}

TEST_F(line_list_fixture, rows_sort_deepest_first_then_by_multipv_until_a_text_record)
{
    // Multipv 2 arrives before multipv 1 at depth 5; the rows are still ordered by multipv within
    // a depth.
    list->add_info(*report(2, 5, &cp0, "d2d4"));
    list->add_info(*report(1, 5, &cp20, "e2e4"));
    list->add_info(*text("hello"));
    list->add_info(*report(1, 6, &cp20, "c2c4"));
    list->add_info(*report(2, 6, &cp0, "g1f3"));
    // The depth-6 lines sort among themselves above "text hello", while the depth-5 lines stay
    // below it, because sorting stops at a text record.
    EXPECT_EQ(shown(), (std::vector<std::string>{"6 +0.20 c4", "6 +0.00 Nf3", "text hello", "5 +0.20 e4",
                                                 "5 +0.00 d4"}));
    // A text with data is split into its text and a data report.
    auto both = report(1, 7, &cp35, "e2e4", info_string);
    both->text = "both";
    list->add_info(*both);
    EXPECT_EQ(shown()[0], "7 +0.35 e4");
    EXPECT_EQ(shown()[1], "text both");
    // clear empties both the records and the laid-out rows.
    list->clear();
    EXPECT_EQ(list->record_count(), 0);
    EXPECT_TRUE(list->rows.empty());
}

TEST_F(line_list_fixture, scores_from_whites_view_flip_for_an_engine_playing_black)
{
    // The engine plays black, so with white_pov on score_sign is -1: +120 shows as -1.20 and -50
    // as +0.50.
    make_list(0, 1, true);
    config->general->white_pov = true;
    list->add_info(*report(1, 10, &cp120, "e2e4"));
    EXPECT_EQ(list->score_sign(), -1);
    EXPECT_EQ(shown()[0], "10 -1.20 e4");
    list->add_info(*report(1, 11, &cpm50, "e2e4"));
    EXPECT_EQ(shown()[0], "11 +0.50 e4");
    // Mate 0 keeps "+M0" even with sign -1, while mate 3 at depth 13 flips to "-M3".
    auto mate = report(1, 12, nullptr, "e2e4", info_mate);
    mate->mate = 0;
    list->add_info(*mate);
    EXPECT_EQ(shown()[0], "12 +M0 e4");
    mate->mate = 3;
    mate->depth = 13;
    list->add_info(*mate);
    EXPECT_EQ(shown()[0], "13 -M3 e4");
    // Turning white_pov off flips the same record back to "+M3" with no new report.
    config->general->white_pov = false;
    EXPECT_EQ(shown()[0], "13 +M3 e4");
}

TEST_F(line_list_fixture, arrows_carry_per_engine_ids_labels_and_colours)
{
    // Arrows are enabled for up to three lines of this analysis engine.
    config->appearance->multipv_arrows = 3;
    list->add_info(*report(1, 8, &cp20, "e2e4"));
    // 65792 is (1 + 256) * 256, the id the loop below expects for multipv 1.
    ASSERT_NE(arrow(65792), nullptr);
    // With a single line the arrow has label -1; once three lines exist each arrow carries its
    // multipv number.
    EXPECT_EQ(arrow(65792)->label, -1);  // one line: no numbers
    list->add_info(*report(2, 8, &cp0, "d2d4"));
    list->add_info(*report(3, 8, &cp0, "g1f3"));
    for (int32_t j = 1; j <= 3; ++j) {
        const board_arrow* a = arrow((j + 256) * 256);
        ASSERT_NE(a, nullptr) << j;
        EXPECT_EQ(a->label, j);
        EXPECT_EQ(a->colour, 0xEF204060u);
    }
    list->clear();
    // clear also removes the arrows from the board.
    EXPECT_EQ(arrow(65792), nullptr);

    // A game panel draws one black arrow, only while its own side is to move.
    make_list(0, 1, true);
    list->add_info(*report(1, 8, &cp20, "e2e4"));
    // In the start position white is to move, so the panel whose engine plays side 1 draws no
    // arrow, while the side-0 panel does.
    EXPECT_EQ(arrow(256), nullptr);
    make_list(0, 0, true);
    list->add_info(*report(1, 8, &cp20, "e2e4"));
    ASSERT_NE(arrow(256), nullptr);
    EXPECT_EQ(arrow(256)->colour, 0xBF000000u);
}

TEST_F(line_list_fixture, a_flood_of_strings_stays_bounded_and_keeps_every_shown_line)
{
    list->add_info(*report(1, 20, &cp20, "e2e4"));
    list->add_info(*report(2, 20, &cp0, "d2d4"));
    auto t = text("info string flood");
    // Three times max_records strings are sent, with a new multipv-1 depth every 1000 strings; the
    // expected depth 33 is 21 + i / 1000 at the last multiple of 1000 reached.
    for (int i = 0; i < 3 * ui_engine_output_list::max_records; ++i) {
        list->add_info(*t);
        if (i % 1000 == 0)
            list->add_info(*report(1, 21 + i / 1000, &cp35, "c2c4"));
    }
    EXPECT_LE(list->record_count(), ui_engine_output_list::max_records);
    // Both lines survive the flood, including the multipv-2 line that was added before it and
    // never updated.
    EXPECT_GE(list->find_line(1), 0);
    EXPECT_GE(list->find_line(2), 0);
    EXPECT_EQ(list->texts_of(list->find_line(2), 1).pv, "d4");
    EXPECT_EQ(list->texts_of(list->find_line(1), 1).depth, "33");
    // Lines alone are bounded as well, the newest kept.
    list->clear();
    for (int i = 1; i <= 2 * ui_engine_output_list::max_records; ++i)
        list->add_info(*report(1 + i % 4, i, &cp20, "e2e4"));
    EXPECT_LE(list->record_count(), ui_engine_output_list::max_records);
    EXPECT_EQ(list->texts_of(list->line_order[0], 1).depth, std::to_string(2 * ui_engine_output_list::max_records));
    // Even an engine inventing a new MultiPV number for every line stays bounded.
    list->clear();
    for (int i = 1; i <= ui_engine_output_list::max_records + 100; ++i)
        list->add_info(*report(i, 5, &cp20, "e2e4"));
    EXPECT_LE(list->record_count(), ui_engine_output_list::max_records);
    EXPECT_GE(list->find_line(ui_engine_output_list::max_records + 100), 0);
}

TEST_F(line_list_fixture, rows_are_laid_out_from_the_top_and_a_double_click_activates_one)
{
    // Thirty depths make thirty rows, more than 200 pixels hold, so only some are laid out and the
    // scrollbar shows.
    for (int d = 1; d <= 30; ++d)
        list->add_info(*report(1, d, &cp20, "e2e4"));
    ASSERT_FALSE(list->rows.empty());
    // Row coordinates run upwards: the first row spans 200 down to 182, 18 pixels at the top of
    // the list.
    EXPECT_EQ(list->rows[0].top, 200);
    EXPECT_EQ(list->rows[0].bottom, 182);
    EXPECT_LT(list->rows.size(), 30u);
    EXPECT_TRUE(list->scroll->is_visible());
    std::vector<int32_t> got;
    list->row_activated = delegate<void(const engine_info&)>([&](const engine_info& r) { got.push_back(r.depth); });
    backend.mouse_move(win, 300, 5);  // window y down: the top row
    backend.mouse_button(win, 1, 1);
    backend.mouse_button(win, 1, 0);
    // The activation fires once, for the top row, which is the deepest line, depth 30.
    list->on_mouse_button(1, 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], 30);
    app.run_frame_now();  // draws every row
}

}  // namespace
