// The move list: the items a game lays out (numbers, SAN, glyphs, comment words,
// brackets, result), simple mode, the scroll bar, selection by click and by keys.
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/tests/widget_set_fixture.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window_backend.h"
#include "views/ui_edit_move.h"
#include "views/ui_moves.h"

#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Builds a move list for a parsed PGN in a real window, and records every move_selected report in
// selected; the test is skipped when the fonts cannot be loaded.
class moves_fixture : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        init_chess_tables();
        if (!load_fonts())
            GTEST_SKIP() << "Noto fonts missing";
        config = config_set::construct();
        config->add_ref();
    }
    void TearDown() override
    {
        view.reset();
        if (win)
            win->close_window();
        app.run_frame_now();
        // game and config are released only when set, so tests that call TearDown midway null
        // these pointers and build a new config first.
        if (game)
            game->release();
        if (config)
            config_set::release(config);
    }
    // The refresh and the frame after it lay out the items before the test reads them.
    void make(const char* pgn, int32_t w = 400, int32_t h = 300)
    {
        game = pgn_game::create();
        std::string text = pgn;
        game->parse(text.data(), text.data() + text.size(), nullptr);
        view = make_ref<ui_moves>(game, config);
        view->move_selected = delegate<void(int32_t)>([this](int32_t n) { selected.push_back(n); });
        win = open(view.get(), w, h);
        view->set_size(w, h);
        view->refresh();
        app.run_frame_now();
    }
    // "kind:text:node" of every item.
    std::vector<std::string> dump() const
    {
        std::vector<std::string> out;
        for (const move_list_item& it : view->items)
            out.push_back(std::to_string(it.kind) + ":" + it.text + ":" + std::to_string(it.node));
        return out;
    }
    // Clicks the centre of item i in window coordinates.
    void click_item(int32_t i, uint8_t state = 1)
    {
        // item_rect maps the item's rectangle into window coordinates; a state of 2 is what the
        // double-click test passes.
        rect r = view->item_rect(view->items[size_t(i)].r);
        move(win, (r.x0 + r.x1) / 2.0, (r.y0 + r.y1) / 2.0);
        press(win, state);
        release(win);
    }

    config_set* config = nullptr;
    pgn_game* game = nullptr;
    strong_ref<ui_moves> view;
    window* win = nullptr;
    std::vector<int32_t> selected;
};

TEST_F(moves_fixture, layout_of_numbers_moves_glyphs_comments_variations_and_result)
{
    // Node numbers run e4=1, e5=2, c5=3, the variation's Nf3=4, and the main Nf3=5; a comment
    // splits into one kind-4 item per word; the brackets carry the first and last node of their
    // variation.
    make("[Event \"x\"]\n\n1. e4 $3 {good move} e5 (1... c5 $14 2. Nf3) 2. Nf3 {x} 1/2-1/2\n");
    std::vector<std::string> want = {
        "1:1.:0",   "2:e4:1",    "3:!!:1",   "4:{good :1", "4:move}:1", "2:e5:2", "0:(:3",
        "1:1...:3", "2:c5:3",    "3:+=:3",   "1:2.:4",    "2:Nf3:4",   "0:):4",  "1:2.:5",
        "2:Nf3:5",  "4:{x}:5",   "5:\xC2\xBD-\xC2\xBD:5",
    };
    EXPECT_EQ(dump(), want);
    // The start position is selected and reported.
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), 0);
    EXPECT_EQ(view->selected_item, 0);
    // The glyph follows its move with no gap: the pen went back by the margin.
    EXPECT_EQ(view->items[2].r.x0, view->items[1].r.x1 - round_px(4 * view->dpi_scale()));
    // The variation is indented and on its own line.
    EXPECT_GT(view->items[6].r.y0, view->items[5].r.y0);
}

TEST_F(moves_fixture, empty_game_error_and_marked_comments)
{
    make("*\n");
    // A game with no moves lays out only its result, on node 0.
    EXPECT_EQ(dump(), std::vector<std::string>{"5:*:0"});
    TearDown();
    game = nullptr;
    win = nullptr;
    config = config_set::construct();
    config->add_ref();
    // Under the orvane_internal_analysis tag, only the "{a blunder}" comment becomes kind 6; "{A
    // Mistake}" stays kind 4.
    make("[orvane_internal_analysis \"1\"]\n\n1. e4 {a blunder} {A Mistake} *\n");
    std::vector<std::string> want = {"1:1.:0", "2:e4:1", "6:{a :1", "6:blunder}:1", "4:{A :1", "4:Mistake}:1",
                                     "5:*:1"};
    EXPECT_EQ(dump(), want);
}

TEST_F(moves_fixture, simple_mode_puts_one_pair_per_line)
{
    config->appearance->simple_movelist = true;
    // The 800 px width would hold all three moves on one line, so three distinct rows show that
    // simple mode breaks the line after each pair.
    make("1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n", 800, 300);
    std::vector<int32_t> rows;
    for (const move_list_item& it : view->items)
        if (it.kind == item_move_number)
            rows.push_back(it.r.y0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
}

TEST_F(moves_fixture, long_game_gets_the_scroll_bar_and_keys_walk_the_line)
{
    std::string pgn;
    const char* cycle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // Builds 80 plies of knight moves, with a number before each white move, and adds a one-move
    // variation at the end.
    for (int i = 0; i < 80; ++i) {
        if (i % 2 == 0)
            pgn += std::to_string(i / 2 + 1) + ". ";
        pgn += cycle[i % 4];
        pgn += " ";
    }
    pgn += "(80. Nf3) *\n";
    make(pgn.c_str(), 200, 120);
    EXPECT_TRUE(view->scroll_bar_needed());
    for (const move_list_item& it : view->items)
        EXPECT_LE(it.r.x1, 200 - round_px(16 * view->dpi_scale()) + round_px(4 * view->dpi_scale())) << it.text;
    // End walks the main line to its last move; the variation is not entered.
    view->on_key(key_end, 1);
    // End stops at node 80, the last main-line move; the variation's node comes after it and is
    // not selected.
    EXPECT_EQ(selected.back(), 80);
    EXPECT_GT(view->scroll_position(), 0);
    view->on_key(key_left, 1);
    EXPECT_EQ(selected.back(), 79);
    view->on_key(key_home, 1);
    EXPECT_EQ(selected.back(), 0);
    EXPECT_EQ(view->scroll_position(), 0);
    view->on_key(key_page_down, 1);
    // From the start position, Page Down at this window size moves 20 nodes.
    EXPECT_EQ(selected.back(), 20);
}

// A finished game's last move in view: its line and the closing comment and result
// after it show whole, whether the game ended through a relayout with the move
// selected (as the game controller does) or through set_result.
TEST_F(moves_fixture, the_last_move_scrolls_into_view_with_the_closing_line_whole)
{
    std::string pgn;
    const char* cycle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 60; ++i)
        pgn += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : std::string()) + cycle[i % 4] + " {+0.35/18 1.52s} ";
    pgn += "*\n";
    const char* note = "black wins by checkmate after a long game that nobody saw coming";
    for (bool through_set_result : {false, true}) {
        make(pgn.c_str(), 260, 240);
        ASSERT_TRUE(view->scroll_bar_needed());
        // find_item gives the index of the item for node 60, the last move.
        view->select_item(view->find_item(60));
        if (through_set_result) {
            // A result of (2, 0) lays out as "0-1", as the assertion after the frame checks.
            view->set_result(2, 0, note);
        } else {
            game->set_result(2, 0);
            game->set_final_comment(string(note));
            view->queue_layout();
        }
        app.run_frame_now();
        ASSERT_EQ(view->items.back().text, "0-1");
        int32_t shown = 0;
        // Every item from the last move to the end must lie fully inside the view's height.
        for (size_t i = size_t(view->find_item(60)); i < view->items.size(); ++i) {
            const rect r = view->item_rect(view->items[i].r);
            EXPECT_GE(r.y0, 0) << view->items[i].text << " " << through_set_result;
            EXPECT_LE(r.y1, view->height()) << view->items[i].text << " " << through_set_result;
            ++shown;
        }
        // More than 8 items shows that the move's comment, the note's words and the result were
        // all checked.
        EXPECT_GT(shown, 8);
        // Each pass tears down and rebuilds the fixture, so the second pass starts from a fresh
        // game and config.
        TearDown();
        game = nullptr;
        win = nullptr;
        config = config_set::construct();
        config->add_ref();
    }
}

TEST_F(moves_fixture, clicks_select_the_move_of_a_number_or_comment)
{
    make("[Event \"x\"]\n\n1. e4 {good move} e5 2. Nf3 *\n");
    // A comment word selects its move; a number selects its move; the first number
    // the start position.
    click_item(3);
    EXPECT_EQ(selected.back(), 1);
    EXPECT_EQ(view->selected_item, 1);
    // "2." selects node 3, and the highlight goes to Nf3 at item 6, not to the number.
    click_item(5);
    EXPECT_EQ(selected.back(), 3);
    EXPECT_EQ(view->selected_item, 6);
    click_item(0);
    EXPECT_EQ(selected.back(), 0);
    // A drag runs the selection along.
    rect a = view->item_rect(view->items[1].r), b = view->item_rect(view->items[4].r);
    move(win, (a.x0 + a.x1) / 2.0, (a.y0 + a.y1) / 2.0);
    press(win);
    move(win, (b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0);
    release(win);
    // The press lands on e4 and the release on e5, so the last report is node 2.
    EXPECT_EQ(selected.back(), 2);
}

TEST_F(moves_fixture, added_moves_are_laid_out_after_the_frame)
{
    make("1. e4 *\n");
    view->select_item(view->find_item(1));
    const char* text = "e5";
    orvane::move m = game->position_after(1).san_to_move(&text);
    ASSERT_NE(m, 0);
    size_t reports = selected.size();
    // The new item does not exist until the next frame lays it out; then it is selected, a
    // "{book}" comment follows it, and no extra move_selected report is made.
    ASSERT_TRUE(view->add_move(int32_t(m), 1));
    EXPECT_EQ(view->find_item(2), -1);
    app.run_frame_now();
    int32_t i = view->find_item(2);
    ASSERT_GE(i, 0);
    EXPECT_EQ(view->selected_item, i);
    EXPECT_EQ(view->items[size_t(i) + 1].text, "{book}");
    EXPECT_EQ(selected.size(), reports);
    // A zero move is refused.
    EXPECT_FALSE(view->add_move(0, 0));
}

}  // namespace

namespace {

using orvane::ui_edit_move;

// The annotation dialog on node 1 of a game: NAG and comment come in, Ok writes them.
class edit_move_fixture : public moves_fixture {
protected:
    // The dialog edits node 1 and is sized but not placed in a window.
    ui_edit_move& open_dialog(const char* pgn)
    {
        make(pgn);
        dialog = make_ref<ui_edit_move>(view.get(), game, 1);
        dialog->set_size(640, 400);
        return *dialog;
    }
    void set_text(const char* t) { dialog->comment_edit->set_text(text_ref::from_chars(t, int32_t(strlen(t)))); }
    strong_ref<ui_edit_move> dialog;
};

TEST_F(edit_move_fixture, nag_buttons_and_label)
{
    ui_edit_move& d = open_dialog("1. e4 $3 {fine} *\n");
    // NAG n maps to nag_buttons[n - 1]; the comment edit shows the comment with a trailing
    // newline.
    EXPECT_TRUE(d.nag_buttons[2]->checked);
    EXPECT_STREQ(d.nag_label->text.c_str(), "NAG: 3");
    EXPECT_STREQ(d.comment_edit->text().c_str(), "fine\n");
    d.on_nag(1);
    EXPECT_TRUE(d.nag_buttons[1]->checked);
    EXPECT_FALSE(d.nag_buttons[2]->checked);
    EXPECT_STREQ(d.nag_label->text.c_str(), "NAG: 2");
    d.apply();
    EXPECT_EQ(game->nodes.data[1].nag, 2);
    // After apply, the move list shows the new glyph at item 2.
    EXPECT_EQ(view->items[2].text, "?");
}

TEST_F(edit_move_fixture, unchecking_the_nag_removes_it_but_an_unlisted_nag_stays)
{
    ui_edit_move& d = open_dialog("1. e4 $3 *\n");
    // Pressing the button that is already checked clears it, and apply writes -1.
    d.on_nag(2);
    EXPECT_FALSE(d.nag_buttons[2]->checked);
    EXPECT_STREQ(d.nag_label->text.c_str(), "");
    d.apply();
    EXPECT_EQ(game->nodes.data[1].nag, -1);
    dialog.reset();
    TearDown();
    game = nullptr;
    win = nullptr;
    config = config_set::construct();
    config->add_ref();
    // $14 has no checked button, but the label still names it and apply keeps it.
    ui_edit_move& e = open_dialog("1. e4 $14 *\n");
    for (button* b : e.nag_buttons)
        EXPECT_FALSE(b->checked);
    EXPECT_STREQ(e.nag_label->text.c_str(), "NAG: 14");
    e.apply();
    EXPECT_EQ(game->nodes.data[1].nag, 14);
}

TEST_F(edit_move_fixture, comment_texts)
{
    // Blank text on a node without comments adds none; a trailing blank line is dropped; on a node
    // with two comments, only the first is replaced, even by an empty text.
    struct {
        const char* pgn;
        const char* text;
        int32_t count;     // the node's comments afterwards
        const char* first;  // its first comment afterwards
    } cases[] = {
        {"1. e4 *\n", "", 0, nullptr},
        {"1. e4 *\n", "a", 1, "a"},
        {"1. e4 *\n", "one\ntwo\n\n", 1, "one\ntwo\n"},
        {"1. e4 {old} {second} *\n", "", 2, ""},
        {"1. e4 {old} {second} *\n", "new", 2, "new"},
    };
    for (const auto& c : cases) {
        // Every case after the first rebuilds the fixture, since each one parses its own game.
        if (dialog) {
            dialog.reset();
            TearDown();
            game = nullptr;
            win = nullptr;
            config = config_set::construct();
            config->add_ref();
        }
        open_dialog(c.pgn);
        set_text(c.text);
        dialog->apply();
        const pgn_move_node& n = game->nodes.data[1];
        EXPECT_EQ(n.comment_count, c.count) << c.pgn << c.text;
        if (c.first) {
            EXPECT_STREQ(game->comments.data[n.first_comment].c_str(), c.first) << c.text;
        }
    }
}

TEST_F(edit_move_fixture, double_click_opens_the_window_and_cancel_changes_nothing)
{
    make("1. e4 $1 {x} *\n");
    // A double click on e4 opens the "edit-move" window; closing it without Ok keeps NAG 1.
    click_item(1, 2);
    window* w = nullptr;
    for (const strong_ref<window>& o : app.windows_snapshot())
        if (o->get_name().equals(string("edit-move")) && o->platform && o->platform->handle())
            w = o.get();
    ASSERT_NE(w, nullptr);
    w->close_window();
    app.run_frame_now();
    EXPECT_EQ(game->nodes.data[1].nag, 1);
}

}  // namespace
