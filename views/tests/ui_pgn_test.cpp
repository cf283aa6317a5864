// The PGN list: rows from pasted text with their column texts, the first game opened
// by itself, a filter left from before the load, sorting and a reset during a load.
#include "chess/tables.h"
#include "framework/core/clock.h"
#include "framework/ui/button.h"
#include "framework/ui/listbox.h"
#include "framework/ui/tests/widget_set_fixture.h"
#include "views/ui_epd.h"
#include "views/ui_pgn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The four games are rows 0 to 3 in text order. The second carries both a Date with unknown parts
// and a UTCDate. The third has only an Annotator tag. The first and last have the same White name
// in different letter case, which the filter and sort tests rely on.
const char* const games_text =
    "[White \"carl\"]\n[Black \"Bea\"]\n[Result \"1/2-1/2\"]\n[Date \"2020.01.01\"]\n\n1. e4 1/2-1/2\n\n"
    "[White \"Anna\"]\n[Black \"zed\"]\n[Result \"1-0\"]\n[Date \"2019.??.??\"]\n[UTCDate \"2019.05.05\"]\n\n1. d4 1-0\n\n"
    "[Annotator \"x\"]\n\n1. c4 *\n\n"
    "[White \"anna\"]\n[Black \"Carl\"]\n[Event \"Open\"]\n\n1. Nf3 0-1\n";

// Every test gets a fresh ui_pgn in a 600x300 window, and each row number passed to open_record is
// appended to `opened` in call order.
class pgn_fixture : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        init_chess_tables();
        view = make_ref<ui_pgn>();
        // Recording only the row index lets a test check both that a game was opened and how
        // often: {0} means exactly one open, of the first row.
        view->open_record = delegate<void(ui_record_list*, int32_t)>([this](ui_record_list*, int32_t r) { opened.push_back(r); });
        win = open(view.get(), 600, 300);
        view->set_size(600, 300);
        // One frame runs before the test body, so the view has been laid out first.
        app.run_frame_now();
    }
    void TearDown() override
    {
        // The view reference is dropped before the window is closed, and one more frame lets the
        // close go through.
        view.reset();
        if (win)
            win->close_window();
        app.run_frame_now();
    }
    // Runs frames until the load has finished (at most 10 s).
    void wait_loaded()
    {
        // The unsigned millisecond difference stays correct across a wrap of the clock. The extra
        // frame after the loop lets the view act once more after loading() turns false.
        uint32_t start = clock::now_ms();
        while (view->loading() && clock::now_ms() - start < 10000)
            app.run_frame_now();
        app.run_frame_now();
    }
    std::vector<int32_t> listed() const
    {
        // These are the row numbers the list currently shows, in display order, after filter and
        // sort.
        return std::vector<int32_t>(view->list->listed.data, view->list->listed.data + view->list->listed.count);
    }

    strong_ref<ui_pgn> view;
    window* win = nullptr;
    std::vector<int32_t> opened;
};

TEST_F(pgn_fixture, rows_columns_and_the_first_game)
{
    // wants_frames follows the load: false with no rows, true while the job runs, and false again
    // once it ends.
    EXPECT_FALSE(view->wants_frames());  // an empty list takes no frames
    ASSERT_TRUE(view->paste_text(string(games_text)));
    EXPECT_TRUE(view->wants_frames());  // while it loads
    wait_loaded();
    EXPECT_FALSE(view->wants_frames());
    EXPECT_EQ(view->list->get_row_count(), 4);
    // After the load the first game is opened by itself, once, with row 0.
    EXPECT_EQ(opened, std::vector<int32_t>{0});
    auto a = view->row_texts(0);
    EXPECT_EQ(a[1], "carl");
    // The result column does not show the raw 1/2-1/2 tag text but a shorter converted form.
    EXPECT_EQ(a[3], "\xC2\xBD-\xC2\xBD");
    EXPECT_EQ(view->row_texts(1)[4], "2019.05.05");  // UTCDate wins
    auto none = view->row_texts(2);
    // The third game has no tags for these columns, so each of them shows "?".
    for (int c : {1, 2, 5, 6, 7})
        EXPECT_EQ(none[size_t(c)], "?") << c;
    EXPECT_STREQ(view->status_text().c_str(), "loading: 100% (4) in 0 s");
}

TEST_F(pgn_fixture, a_tag_value_of_megabytes_is_taken_only_as_far_as_a_cell_can_show)
{
    // The value is 4 << 20 = 4194304 bytes long.
    const std::string white(4 << 20, 'w');
    std::string text = "[White \"" + white + "\"]\n[Black \"b\"]\n\n1. e4 *\n";
    ASSERT_TRUE(view->paste_text(string(text.c_str())));
    wait_loaded();
    ASSERT_EQ(view->list->get_row_count(), 1);
    EXPECT_EQ(view->row_texts(0)[1].size(), white.size());
    // With a limit, the long column is cut to its first 2404 characters while the short Black
    // value is unchanged.
    auto cut = view->row_texts(0, 2404);
    EXPECT_EQ(cut[1], white.substr(0, 2404));
    EXPECT_EQ(cut[2], "b");
    // The list paints its row with the long value (through the cut).
    view->list->redraw();
    app.run_frame_now();
    EXPECT_EQ(view->list->get_row_count(), 1);
}

TEST_F(pgn_fixture, filter_from_before_the_load_and_sorting)
{
    // The filter is set while the list is still empty and is tested against rows as they arrive.
    // It ignores case: "ANNA" lists rows 1 and 3, whose White names differ in case.
    view->list->set_filter(string("ANNA"));
    ASSERT_TRUE(view->paste_text(string(games_text)));
    wait_loaded();
    EXPECT_EQ(view->list->get_row_count(), 4);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 3}));
    view->list->set_filter(string());
    EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1, 2, 3}));
    // Sorting column 1 ascending with case ignored gives row 2 first, because "?" sorts before
    // letters. Rows 1 and 3 come next in load order, then row 0. A second click reverses the order
    // but keeps 1 before 3.
    view->sort_by_column(1);
    EXPECT_EQ(listed(), (std::vector<int32_t>{2, 1, 3, 0}));
    view->sort_by_column(1);
    EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1, 3, 2}));
    // Two clicks on column 0 give the reverse of load order.
    view->sort_by_column(0);
    view->sort_by_column(0);
    EXPECT_EQ(listed(), (std::vector<int32_t>{3, 2, 1, 0}));
}

TEST_F(pgn_fixture, a_reset_during_a_load_and_a_missing_file)
{
    // 5000 games, each with only a White tag, so the load is still running when reset() is called.
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "[White \"p" + std::to_string(i) + "\"]\n\n1. e4 *\n\n";
    ASSERT_TRUE(view->paste_text(string(big.c_str())));
    view->reset();
    app.run_frame_now();
    EXPECT_EQ(view->list->get_row_count(), 0);
    // A path that cannot be opened makes open_file return false.
    EXPECT_FALSE(view->open_file(string("/nonexistent/x.pgn")));
    ASSERT_TRUE(view->paste_text(string(big.c_str())));
    wait_loaded();
    EXPECT_EQ(view->list->get_row_count(), 5000);
    // Exactly 5000 rows, with the last one holding "p4999", show that nothing from the load cut
    // short by reset() mixed into the new one.
    EXPECT_EQ(view->row_texts(4999)[1], "p4999");
}

// The indexing job against the main thread: filter changes, frames that draw the rows
// and a reset while entries are being read. Run under ThreadSanitizer as well.
TEST_F(pgn_fixture, filter_changes_frames_and_a_reset_while_loading)
{
    std::string big;
    // Every seventh game (i % 7 == 0) has White "Seven i" and the rest "p i". Event cycles through
    // e0 to e99, so the "E99" filter matches in a different column.
    for (int i = 0; i < 20000; ++i)
        big += "[White \"" + std::string(i % 7 == 0 ? "Seven " : "p") + std::to_string(i) + "\"]\n[Event \"e" +
               std::to_string(i % 100) + "\"]\n\n1. e4 *\n\n";
    ASSERT_TRUE(view->paste_text(string(big.c_str())));
    app.run_frame_now();
    view->list->set_filter(string("seven"));
    app.run_frame_now();
    // A reset right after a filter change mid-load must clear the status text and all rows at
    // once, without waiting for a frame.
    view->reset();
    EXPECT_STREQ(view->status_text().c_str(), "");
    EXPECT_EQ(view->list->get_row_count(), 0);

    ASSERT_TRUE(view->paste_text(string(big.c_str())));
    // Each frame lets the job add rows, then the filter changes, including to empty, before the
    // next frame.
    for (const char* f : {"p1", "", "E99", "SEVEN 1"}) {
        app.run_frame_now();
        view->list->set_filter(string(f));
    }
    view->list->set_filter(string("seven"));
    wait_loaded();
    ASSERT_EQ(view->list->get_row_count(), 20000);
    // Every row tested with the filter that was set when its values arrived, or again
    // when it changed: exactly the multiples of seven are listed.
    std::vector<int32_t> want;
    // The multiples of 7 from 0 to 19999 (7 x 2857) are 2858 rows.
    for (int32_t i = 0; i < 20000; i += 7)
        want.push_back(i);
    EXPECT_EQ(listed(), want);
    // The row count in the status text is grouped with a space.
    EXPECT_EQ(std::string(view->status_text().c_str()).rfind("loading: 100% (20 000) in ", 0), 0u);
    view->sort_by_column(1);
    view->sort_by_column(1);
    // Descending text order puts "Seven 9996" (7 x 1428) above "Seven 19999", since '9' sorts
    // after '1'.
    EXPECT_EQ(view->row_texts(view->list->listed.data[0])[1], "Seven 9996");
}

TEST_F(pgn_fixture, header_buttons_with_separators_and_a_list_opened_outside_a_window)
{
    // build() makes eight header buttons. Every button but the first has a left border as a
    // separator.
    view->build();
    ASSERT_EQ(view->column_buttons.size(), 8u);
    EXPECT_EQ(view->column_buttons[0]->border_sides, 0);
    for (size_t c = 1; c < 8; ++c)
        EXPECT_EQ(view->column_buttons[c]->border_sides, border_left) << c;

    // A list filled before it is placed in a window lists its rows once it is placed.
    strong_ref<ui_pgn> other = make_ref<ui_pgn>();
    ASSERT_TRUE(other->paste_text(string(games_text)));
    window* w = open(other.get(), 600, 300);
    uint32_t start = clock::now_ms();
    while (other->loading() && clock::now_ms() - start < 10000)
        app.run_frame_now();
    EXPECT_EQ(other->list->get_row_count(), 4);
    // The same order as TearDown: the reference is dropped first, then the window is closed.
    other.reset();
    w->close_window();
}

}  // namespace

namespace {

// The same set-up as the PGN fixture, for the EPD list.
class epd_fixture : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        init_chess_tables();
        view = make_ref<ui_epd>();
        view->open_record = delegate<void(ui_record_list*, int32_t)>(
            [this](ui_record_list*, int32_t r) { opened.push_back(r); });
        win = open(view.get(), 600, 300);
        view->set_size(600, 300);
        app.run_frame_now();
    }
    void TearDown() override
    {
        view.reset();
        if (win)
            win->close_window();
        app.run_frame_now();
    }
    strong_ref<ui_epd> view;
    window* win = nullptr;
    std::vector<int32_t> opened;
};

TEST_F(epd_fixture, operands_whole_text_filter_and_sort)
{
    // Row 0 has operand bm e4 and id "B". Row 1 has am Kb1 and id "a".
    const char* text = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"B\";\n"
                       "8/8/8/8/8/8/8/K6k w - - am Kb1; id \"a\";\n";
    // "K6K" matches only row 1's position text, ignoring case, so one row is listed.
    view->list->set_filter(string("K6K"));
    ASSERT_TRUE(view->paste_text(string(text)));
    uint32_t start = clock::now_ms();
    while (view->loading() && clock::now_ms() - start < 10000)
        app.run_frame_now();
    app.run_frame_now();
    ASSERT_EQ(view->list->get_row_count(), 2);
    // Row 0 is opened even though the filter hides it.
    EXPECT_EQ(opened, std::vector<int32_t>{0});
    EXPECT_EQ(view->list->listed_count(), 1);
    auto first = view->row_texts(0);
    EXPECT_EQ(first[1], "B");
    EXPECT_EQ(first[2], "e4");
    // Row 0 has no am operand, so that column is empty rather than "?".
    EXPECT_EQ(first[3], "");
    EXPECT_EQ(first[4].substr(0, 8), "rnbqkbnr");
    view->list->set_filter(string());
    // "a" sorts before "B", so sorting by id ignores case.
    view->sort_by_column(1);
    EXPECT_EQ(view->list->listed.data[0], 1);
    // In the position column "8/..." sorts before "rnbq...", so row 1 stays first.
    view->sort_by_column(4);
    EXPECT_EQ(view->list->listed.data[0], 1);
}

}  // namespace
