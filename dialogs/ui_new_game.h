// ui_new_game: the "New game" dialog. The user picks who plays each side (a human, or
// an engine of the engine list chosen through the engine chooser), each engine's
// pondering and time control, the opening book set, the adjudication set and where
// the game starts (a FEN, the active tab's position, or the normal start). Every
// choice is stored at once in the recent record's `new_game` settings and marks the
// record dirty, so "config/recent.json" keeps it and the dialog opens again as it was
// left. The dialog starts nothing itself.
//
// How the shell uses it:
//
//     new_game_params p;
//     p.config = config;                 // the dialog takes its own reference
//     p.game = active_game;              // the active tab's pgn_game, or null
//     p.node = active_node;              // its current move node, or -1
//     strong_ref<ui_new_game> dialog = make_ref<ui_new_game>(p);
//     dialog->start_game = delegate<void(ui_new_game*)>([this](ui_new_game* d) {
//         const new_game_settings& s = d->config->recent->new_game;
//         if (s.start_from_actual) {
//             opening_line line;            // games/tournament.h
//             line.start = d->start_board;
//             line.moves = d->start_moves;
//             ... start_engine_game(s, &line) ...
//         } else {
//             ... start_engine_game(s) ...
//         }
//     });
//     dialog_desc d;
//     d.title = "New game"; d.width = 800; d.height = 600;
//     d.no_minimize = 1; d.centre_on_owner = 1; d.modal = 1;  // resizable
//     window* w = main_window->open_window(d);   // attached to its owner
//     w->add_child(dialog.get());
//     dialog->set_size(w->width(), w->height());
//     w->arrange();
//     dialog->set_focus();
//
// "Ok" (enabled only while every engine side names an engine of the list) invokes
// `start_game` with the dialog itself, then closes the dialog's window; "Cancel" and
// the window frame only close it. Read the settings, `start_board` and `start_moves`
// inside the call: the dialog goes with its window.
//
// The view is built on its first resize or layout, each side in the human state; a
// side stored as an engine is switched over by a call posted to the main-thread queue
// (so after the first run of that queue), as a click on its "Engine" button would.
// "Swap" exchanges the two sides' settings and builds the dialog again.
//
// Child widgets are named after the view's name ("new-game" when it has none):
// NAME.swap, NAME.human0/1, NAME.engine0/1, NAME.name0/1, NAME.choose0/1 ("..."),
// NAME.tc0/1, NAME.ponder0/1, NAME.from_actual, NAME.fen, NAME.book,
// NAME.adjudication, NAME.summary, NAME.ok, NAME.cancel; index 0 is White. The engine
// chooser opens in a window named "select-engine". Main thread only.
#pragma once

#include "chess/board.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class button;
class checkbox;
class combobox;
class edit;
class layout;
class multi_edit;
}  // namespace tessel

namespace orvane {

struct config_set;
struct new_game_settings;
struct pgn_game;

struct new_game_params {
    config_set* config = nullptr;
    // The active tab's game, read only while the dialog is made; null when the active
    // tab is not a game tab.
    const pgn_game* game = nullptr;
    // The active tab's current move node in that game; -1 for none.
    int32_t node = -1;
};

class ui_new_game : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_new_game", 4);

    explicit ui_new_game(const new_game_params& p);
    ~ui_new_game() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void set_focus() override;
    void build();

    void update_book_choice();
    void update_ok_button();
    void on_human(int32_t side);
    void on_engine(int32_t side);
    void on_swap();
    void choose_engine(int32_t side);
    void on_engine_chosen(int32_t side, const tessel::string& name);
    void on_ok();

    new_game_settings& settings() const;
    void mark_dirty() const;

    // Bound by the shell; called by "Ok" with this dialog. Starts as the no-op.
    tessel::delegate<void(ui_new_game*)> start_game;

    tessel::layout* root = nullptr;
    tessel::checkbox* ponder_box[2] = {nullptr, nullptr};
    tessel::combobox* time_control_choice[2] = {nullptr, nullptr};
    tessel::edit* fen_edit = nullptr;
    tessel::checkbox* start_from_actual_box = nullptr;
    tessel::button* ok_button = nullptr;
    tessel::button* human_button[2] = {nullptr, nullptr};
    tessel::button* engine_button[2] = {nullptr, nullptr};
    tessel::button* choose_button[2] = {nullptr, nullptr};
    tessel::edit* name_edit[2] = {nullptr, nullptr};
    tessel::combobox* book_choice = nullptr;
    tessel::combobox* adjudication_choice = nullptr;
    tessel::multi_edit* adjudication_summary = nullptr;
    config_set* config = nullptr;  // one strong reference
    // The active tab's game start and the moves from there to its current move, in
    // play order (variation moves included).
    board start_board;
    tessel::array<move> start_moves;
    // The engine chooser's window while it is open.
    tessel::weak_ref chooser_window;

private:
    void build_buttons(tessel::layout& column);
    void build_adjudication(tessel::layout& column);
    void build_book_and_fen(tessel::layout& column);
    tessel::strong_ref<tessel::layout> build_side(int32_t side);
    void restore_side(int32_t side);
    tessel::string child_name(const char* suffix, int32_t side = -1) const;
};

}  // namespace orvane
