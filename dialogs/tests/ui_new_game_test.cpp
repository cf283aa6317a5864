// The new game dialog on the null window backend: the deferred restore of engine sides,
// the book and Ok validations, initial combo selections, Swap, start moves from a
// variation, name commits, Ok and the engine chooser.
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/recent_config.h"
#include "configuration/time_control_config.h"
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/ui_new_game.h"
#include "dialogs/ui_select_engine.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The three engines are stockfish, Velkor and alpha, all uci.
class new_game_fixture : public dialog_fixture {
protected:
    new_game_fixture()
    {
        init_chess_tables();
        for (const char* name : {"stockfish", "Velkor", "alpha"})
            add_engine(name, 0, protocol_uci);
    }
    ~new_game_fixture() override
    {
        dialog.reset();
        close_windows();
        // The tests mark the records dirty; nothing is written from a test.
        config->recent->save_countdown = 0;
    }

    // The stored new-game settings, which the dialog both reads and writes.
    new_game_settings& s() { return config->recent->new_game; }

    // Opens the dialog in its window as the shell does and runs one frame, which runs
    // the main-thread queue (the deferred restores) once.
    void open(const pgn_game* game = nullptr, int32_t node = -1)
    {
        new_game_params p;
        p.config = config;
        p.game = game;
        p.node = node;
        dialog = make_ref<ui_new_game>(p);
        // started counts calls and started_moves holds the start move count of the last call; it
        // stays -1 until the first one.
        dialog->start_game = delegate<void(ui_new_game*)>([this](ui_new_game* d) {
            ++started;
            started_moves = d->start_moves.count;
        });
        win = open_main_window(dialog.get(), true);
        app.frame(0.01f);
    }

    // The edit takes the focus first, so the characters sent through the backend reach it as
    // typing would.
    void type(edit* e, const char* text)
    {
        e->set_focus();
        for (const char* c = text; *c; ++c)
            backend.character(uint8_t(*c));
    }
    // Enter and Backspace reach an edit as characters.
    void press(int32_t key) { backend.character(key); }

    strong_ref<ui_new_game> dialog;
    window* win = nullptr;
    int started = 0;
    int32_t started_moves = -1;
};

// A missing widget counts as disabled.
bool enabled(widget* w) { return w && w->is_enabled(); }

}  // namespace

// Black's stored engine is restored by the frame in open(). Its name is read-only and its chooser,
// ponder and time control are enabled, while White's are disabled. Ok is enabled because stockfish
// is listed.
TEST_F(new_game_fixture, stored_engine_side_is_restored_after_the_queue_runs)
{
    s().engine_player[1] = true;
    s().engine_name[1] = "stockfish";
    s().human_name[0] = "Ann";
    open();
    ui_new_game& d = *dialog;
    EXPECT_TRUE(d.human_button[0]->checked);
    EXPECT_FALSE(d.engine_button[0]->checked);
    EXPECT_TRUE(d.engine_button[1]->checked);
    EXPECT_FALSE(d.human_button[1]->checked);
    EXPECT_STREQ(d.name_edit[0]->text.c_str(), "Ann");
    EXPECT_STREQ(d.name_edit[1]->text.c_str(), "stockfish");
    EXPECT_TRUE(d.name_edit[1]->has_flags(flag_read_only));
    EXPECT_FALSE(d.name_edit[0]->has_flags(flag_read_only));
    for (widget* w : {(widget*)d.choose_button[1], (widget*)d.ponder_box[1], (widget*)d.time_control_choice[1]})
        EXPECT_TRUE(enabled(w));
    for (widget* w : {(widget*)d.choose_button[0], (widget*)d.ponder_box[0], (widget*)d.time_control_choice[0]})
        EXPECT_FALSE(enabled(w));
    EXPECT_TRUE(enabled(d.ok_button));
    EXPECT_TRUE(enabled(d.book_choice));
}

TEST_F(new_game_fixture, ok_waits_for_listed_engines)
{
    s().engine_player[0] = true;
    // "?" is not a listed engine, so Ok stays disabled and a click starts nothing until an engine
    // is chosen.
    s().engine_name[0] = "?";
    open();
    EXPECT_FALSE(enabled(dialog->ok_button));
    dialog->ok_button->click();
    EXPECT_EQ(started, 0);
    dialog->on_engine_chosen(0, string("Velkor"));
    EXPECT_TRUE(enabled(dialog->ok_button));
    EXPECT_STREQ(s().engine_name[0].c_str(), "Velkor");
    EXPECT_STREQ(dialog->name_edit[0]->text.c_str(), "Velkor");
    // Back to human: two humans always may start.
    dialog->human_button[0]->click();
    EXPECT_FALSE(s().engine_player[0]);
    // On the human side, the name edit shows the stored human name.
    EXPECT_STREQ(dialog->name_edit[0]->text.c_str(), "Human");
    EXPECT_TRUE(enabled(dialog->ok_button));
    // With two humans, the book choice is disabled.
    EXPECT_FALSE(enabled(dialog->book_choice));
}

TEST_F(new_game_fixture, book_choice_follows_players_and_start)
{
    s().engine_player[0] = s().engine_player[1] = true;
    s().engine_name[0] = "stockfish";
    s().engine_name[1] = "Velkor";
    open();
    ui_new_game& d = *dialog;
    // With two engines, the book is enabled only from the standard start. A FEN disables it, and
    // emptying the FEN enables it again.
    EXPECT_TRUE(enabled(d.book_choice));
    type(d.fen_edit, "8");
    EXPECT_FALSE(enabled(d.book_choice));
    press(key_backspace);
    EXPECT_STREQ(d.fen_edit->text.c_str(), "");
    EXPECT_TRUE(enabled(d.book_choice));
    // Setting the state and calling on_change acts as a click. Starting from the actual position
    // also disables the FEN edit.
    d.start_from_actual_box->state = 1;
    d.start_from_actual_box->on_change();
    EXPECT_TRUE(s().start_from_actual);
    EXPECT_FALSE(enabled(d.book_choice));
    EXPECT_FALSE(enabled(d.fen_edit));
    d.start_from_actual_box->state = 0;
    d.start_from_actual_box->on_change();
    EXPECT_TRUE(enabled(d.fen_edit));
    // A human against an engine keeps the book for any start.
    d.human_button[1]->click();
    type(d.fen_edit, "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_TRUE(enabled(d.book_choice));
    // Enter in the FEN edit stores its text.
    press(key_enter);
    EXPECT_STREQ(s().fen.c_str(), "8/8/8/8/8/8/8/K1k5 w - - 0 1");
}

TEST_F(new_game_fixture, combo_boxes_take_the_active_set_when_none_is_stored)
{
    // White takes active set 3 and its combo text starts with "3: ". Black keeps its stored set 5.
    config->time_control->active_set = 3;
    s().tc_set[1] = 5;
    open();
    EXPECT_EQ(s().tc_set[0], 3);
    EXPECT_EQ(s().tc_set[1], 5);
    EXPECT_EQ(dialog->time_control_choice[0]->list->selected_row(), 3);
    EXPECT_EQ(std::strncmp(dialog->time_control_choice[0]->text.c_str(), "3: ", 3), 0);
    EXPECT_EQ(s().book_set, 0);
    EXPECT_EQ(s().adjudication_set, 0);
    EXPECT_FALSE(dialog->adjudication_summary->text().is_empty());
    // The values the dialog filled in leave a save pending.
    EXPECT_TRUE(config->recent->save_pending());
    // A stored index past the list selects nothing and stays.
    dialog.reset();
    // Out-of-range indices are kept. The adjudication combo shows no text, while book row 7 is
    // still selected.
    s().adjudication_set = 12;
    s().book_set = 7;
    open();
    EXPECT_EQ(s().adjudication_set, 12);
    EXPECT_TRUE(dialog->adjudication_choice->text.is_empty());
    EXPECT_EQ(dialog->book_choice->list->selected_row(), 7);
}

// Swap exchanges the two sides' names, player kinds, engines, ponder and time controls. A second
// swap restores all of them, along with the book, adjudication, FEN and start-from-actual
// settings.
TEST_F(new_game_fixture, swap_twice_restores_every_setting)
{
    s().human_name[0] = "Ann";
    s().human_name[1] = "Bob";
    s().engine_player[1] = true;
    s().engine_name[1] = "Velkor";
    s().engine_ponder[1] = true;
    s().tc_set[0] = 2;
    s().tc_set[1] = 4;
    s().book_set = 6;
    s().adjudication_set = 1;
    s().fen = "8/8/8/8/8/8/8/K1k5 w - - 0 1";
    s().start_from_actual = true;
    open();
    dialog->on_swap();
    // The frame runs the deferred updates before the controls are checked.
    app.frame(0.01f);
    EXPECT_STREQ(s().human_name[0].c_str(), "Bob");
    EXPECT_TRUE(s().engine_player[0]);
    EXPECT_FALSE(s().engine_player[1]);
    EXPECT_EQ(s().tc_set[0], 4);
    EXPECT_TRUE(dialog->engine_button[0]->checked);
    EXPECT_TRUE(dialog->human_button[1]->checked);
    EXPECT_STREQ(dialog->name_edit[0]->text.c_str(), "Velkor");
    EXPECT_EQ(dialog->ponder_box[0]->state, 1);
    dialog->on_swap();
    app.frame(0.01f);
    EXPECT_STREQ(s().human_name[0].c_str(), "Ann");
    EXPECT_STREQ(s().human_name[1].c_str(), "Bob");
    EXPECT_FALSE(s().engine_player[0]);
    EXPECT_TRUE(s().engine_player[1]);
    EXPECT_TRUE(s().engine_ponder[1]);
    EXPECT_EQ(s().tc_set[0], 2);
    EXPECT_EQ(s().tc_set[1], 4);
    EXPECT_EQ(s().book_set, 6);
    EXPECT_EQ(s().adjudication_set, 1);
    EXPECT_STREQ(s().fen.c_str(), "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_TRUE(s().start_from_actual);
    EXPECT_TRUE(dialog->engine_button[1]->checked);
}

TEST_F(new_game_fixture, start_moves_lead_to_a_move_inside_a_variation)
{
    const char text[] = "1. e4 e5 (1... c5 2. Nf3 d6) 2. Nf3 *";
    pgn_game* game = pgn_game::create();
    ASSERT_TRUE(game->parse(text, text + sizeof text - 1, nullptr));
    int32_t target = -1;
    // Only nodes with a move and a variation index of 0 or more are checked. That search finds the
    // d6 inside the parenthesised line.
    for (int32_t i = 0; i < game->nodes.count; ++i) {
        char san[16];
        const pgn_move_node& n = game->nodes.data[i];
        if (n.move_code && n.variation >= 0)
            if (std::string(san, n.position.move_to_san(san, n.move_code)) == "d6")
                target = i;
    }
    ASSERT_GE(target, 0);
    open(game, target);
    std::vector<std::string> played;
    board b = dialog->start_board;
    for (int32_t i = 0; i < dialog->start_moves.count; ++i) {
        char san[16];
        played.push_back(std::string(san, b.move_to_san(san, dialog->start_moves.data[i])));
        b.make_move(dialog->start_moves.data[i]);
    }
    // The start moves follow the path to the node through the variation: e4, c5, Nf3, d6, not the
    // main line's e5.
    EXPECT_EQ(played, (std::vector<std::string>{"e4", "c5", "Nf3", "d6"}));
    dialog.reset();
    // Node -1 gives no start moves and the game's start position.
    open(game, -1);
    EXPECT_EQ(dialog->start_moves.count, 0);
    EXPECT_TRUE(dialog->start_board.same_position(game->start));
    game->release();
}

TEST_F(new_game_fixture, human_names_commit_on_enter_and_on_leaving)
{
    open();
    edit* white = dialog->name_edit[0];
    white->set_text(text_ref());
    type(white, "Ann");
    // White's name is stored on Enter, and Black's when the focus moves to the FEN edit.
    press(key_enter);
    EXPECT_STREQ(s().human_name[0].c_str(), "Ann");
    edit* black = dialog->name_edit[1];
    black->set_text(text_ref());
    type(black, "Bob");
    dialog->fen_edit->set_focus();
    EXPECT_STREQ(s().human_name[1].c_str(), "Bob");
}

TEST_F(new_game_fixture, ok_hands_the_start_moves_over_and_closes)
{
    const char text[] = "1. d4 d5 *";
    pgn_game* game = pgn_game::create();
    ASSERT_TRUE(game->parse(text, text + sizeof text - 1, nullptr));
    // The last node comes after d4 d5, so 2 start moves are handed over even though the game is
    // released before Ok. After one frame the window has lost its native handle.
    open(game, game->nodes.count - 1);
    game->release();
    dialog->ok_button->click();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(started_moves, 2);
    app.frame(0.01f);
    EXPECT_EQ(win->native_handle(), nullptr);
}

TEST_F(new_game_fixture, engine_chooser_choice_takes_effect)
{
    s().engine_player[1] = true;
    open();
    dialog->choose_button[1]->click();
    // The chooser window, named "select-engine", is looked up only after two frames.
    app.frame(0.01f);
    app.frame(0.01f);
    window* chooser_window = nullptr;
    for (strong_ref<window>& w : app.windows_snapshot())
        if (w->get_name().equals_cstr("select-engine"))
            chooser_window = w.get();
    ASSERT_NE(chooser_window, nullptr);
    ASSERT_EQ(chooser_window->child_count(), 1);
    auto* chooser = dynamic_cast<ui_select_engine*>(chooser_window->child(0));
    ASSERT_NE(chooser, nullptr);
    // Sorted without regard to case, protocol on the right; the filter has the focus.
    ASSERT_EQ(chooser->list->get_row_count(), 3);
    EXPECT_STREQ(chooser->list->row(0)->text.c_str(), "alpha");
    EXPECT_STREQ(chooser->list->row(1)->text.c_str(), "stockfish");
    EXPECT_STREQ(chooser->list->row(2)->text.c_str(), "Velkor");
    EXPECT_STREQ(chooser->list->row(2)->detail.c_str(), "uci");
    EXPECT_STREQ(chooser->count_label->text.c_str(), "3/3");
    EXPECT_TRUE(chooser->filter_edit->has_focus());
    backend.activate(chooser_window);
    // Typing "VEL" lists only Velkor, so the filter ignores case.
    for (const char* c = "VEL"; *c; ++c)
        backend.character(*c);
    EXPECT_EQ(chooser->list->listed_count(), 1);
    EXPECT_STREQ(chooser->count_label->text.c_str(), "1/3");
    // Enter without a selected row hands nothing over; on the listed row it does.
    chooser->list->on_activate(chooser->list->listed.data[0]);
    app.frame(0.01f);
    EXPECT_STREQ(s().engine_name[1].c_str(), "Velkor");
    EXPECT_STREQ(dialog->name_edit[1]->text.c_str(), "Velkor");
    EXPECT_TRUE(enabled(dialog->ok_button));
    EXPECT_EQ(chooser_window->native_handle(), nullptr);
}

TEST_F(new_game_fixture, chooser_filter_cleared_lists_every_engine)
{
    ui_select_engine* chooser = nullptr;
    // Here the chooser is built on its own, with no window, and its choices are recorded through
    // selected.
    strong_ref<ui_select_engine> c = make_ref<ui_select_engine>(config);
    chooser = c.get();
    std::vector<std::string> chosen;
    c->selected = delegate<void(const string&)>([&chosen](const string& n) { chosen.push_back(n.c_str()); });
    c->build();
    // "O" matches stockfish and Velkor but not alpha, so the label reads 2/3.
    c->filter_edit->set_text(text_ref::literal("O"));
    c->filter_edit->on_change();
    EXPECT_STREQ(chooser->count_label->text.c_str(), "2/3");
    c->filter_edit->set_text(text_ref::literal("zzz"));
    c->filter_edit->on_change();
    EXPECT_STREQ(chooser->count_label->text.c_str(), "0/3");
    c->filter_edit->set_text(text_ref());
    c->filter_edit->on_change();
    EXPECT_STREQ(chooser->count_label->text.c_str(), "3/3");
    // Row 7 is past the three rows, so nothing is chosen.
    c->on_row_chosen(7);
    EXPECT_TRUE(chosen.empty());
    c->on_row_chosen(0);
    EXPECT_EQ(chosen, std::vector<std::string>{"alpha"});
}

// The table expects the book to be enabled only when an engine plays, and, with two engines, only
// from the standard start. Ok is expected to be disabled only when a playing side names "removed"
// or "?".
TEST_F(new_game_fixture, book_and_ok_in_every_combination)
{
    struct {
        bool white, black;
        const char* fen;
        bool actual;
        const char* white_engine;
        const char* black_engine;
        bool book, ok;
    } cases[] = {
        {false, false, "", false, "?", "?", false, true},
        {false, false, "8/8/8/8/8/8/8/K1k5 w - - 0 1", true, "?", "?", false, true},
        {true, false, "", false, "Velkor", "?", true, true},
        {true, false, "8/8/8/8/8/8/8/K1k5 w - - 0 1", false, "Velkor", "?", true, true},
        {false, true, "", true, "?", "alpha", true, true},
        {false, true, "", false, "?", "removed", true, false},
        {true, true, "", false, "Velkor", "stockfish", true, true},
        {true, true, "8/8/8/8/8/8/8/K1k5 w - - 0 1", false, "Velkor", "stockfish", false, true},
        {true, true, "", true, "Velkor", "stockfish", false, true},
        {true, true, "8/8/8/8/8/8/8/K1k5 w - - 0 1", true, "Velkor", "?", false, false},
    };
    for (const auto& c : cases) {
        s().engine_player[0] = c.white;
        s().engine_player[1] = c.black;
        s().engine_name[0] = c.white_engine;
        s().engine_name[1] = c.black_engine;
        s().fen = c.fen;
        s().start_from_actual = c.actual;
        // The dialog is reset before each open, so every case reads the settings fresh.
        dialog.reset();
        open();
        EXPECT_EQ(enabled(dialog->book_choice), c.book) << c.white << c.black << c.fen << c.actual;
        EXPECT_EQ(enabled(dialog->ok_button), c.ok) << c.white_engine << " " << c.black_engine;
    }
}
