// The main window's command table: the 59 commands in registration order with their
// captions, descriptions, shortcuts, enabled and checked queries and actions. Actions
// whose windows and services come with later parts of the program log
// "not available yet: %s" with the command id.
#include "app_shell/main_layout.h"

#include "app_shell/game_overview_window.h"
#include "app_shell/tool_windows.h"
#include "app_shell/tournament_dialogs.h"
#include "configuration/config_set.h"
#include "configuration/layout_config.h"
#include "configuration/recent_config.h"
#include "framework/core/logger.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/window.h"
#include "chess/result_reason.h"
#include "games/game_controller.h"
#include "views/ui_board.h"

#include <typeinfo>

using namespace tessel;

namespace orvane {

namespace {

// One layout flag of window_layout by its member.
using layout_flag = bool window_layout::*;

// The widget a toggle shows or hides, null while it is not built.
using widget_getter = widget* (*)(main_layout*);

// Each getter is a plain function so it fits widget_getter and can be copied into the toggle
// lambdas; it reads the member at call time, so a dock built later is still found.
widget* status_bar_of(main_layout* m) { return m->status_bar; }
widget* moves_dock_of(main_layout* m) { return m->moves_dock; }
widget* results_dock_of(main_layout* m) { return m->results_dock; }
widget* graph_dock_of(main_layout* m) { return m->graph_dock; }
widget* analysis_dock_of(main_layout* m) { return m->analysis_dock; }

// The tab bar of a dock: shown or hidden apart from the dock.
using dock_getter = tab_dock* (*)(main_layout*);
// The same dock members as the widget getters, typed as tab_dock so bar_toggle can query and
// switch the dock's own tab bar.
tab_dock* moves_bar_of(main_layout* m) { return m->moves_dock; }
tab_dock* results_bar_of(main_layout* m) { return m->results_dock; }
tab_dock* graph_bar_of(main_layout* m) { return m->graph_dock; }
tab_dock* analysis_bar_of(main_layout* m) { return m->analysis_dock; }

// The board widget of a tab.
ui_board* board_of(const tab_record* t)
{
    // With no tab or no board view the result is null, so the flip command reads unchecked and its
    // action does nothing.
    if (!t || !t->board_view)
        return nullptr;
    // The flip command's checked state asks every frame: the usual class is told by
    // its exact type, which costs far less than a cast that fails.
    widget* view = t->board_view.get();
    if (typeid(*view) == typeid(ui_board))
        return static_cast<ui_board*>(view);
    // Only reached for a board view that is not exactly ui_board: a subclass still yields its
    // board, any other widget yields null.
    return dynamic_cast<ui_board*>(view);
}

}  // namespace

// Registration reuses one command c. Delegates are set on c first, then add() fills in the texts,
// registers c and resets it. So every delegate assigned before an add belongs to that add's
// command, and the order of assignments and add calls must stay paired.
void main_layout::register_commands()
{
    command c;
    // Null description or shortcut become empty strings, and a command with no action gets one
    // that reports it as not available under its id.
    auto add = [&](const char* id, const char* caption, const char* description, const char* shortcut) {
        c.id = string(id);
        c.caption = string(caption);
        c.description = string(description ? description : "");
        c.shortcut = string(shortcut ? shortcut : "");
        if (c.execute.is_empty()) {
            // The id is copied into the lambda because c is reset right after registering, which
            // would otherwise leave the action without a name.
            const string name = c.id;
            c.execute = delegate<void()>([this, name] { not_available(name.c_str()); });
        }
        // Only ids that add_command accepts are recorded in command_ids; a refused command leaves
        // no trace there.
        if (app->add_command(c))
            command_ids.push(c.id);
        // Reset runs whether or not the command was accepted, so no delegate from one command
        // leaks into the next.
        c.reset();
    };
    // Shared by several commands as their enabled query: true whenever a current tab exists.
    auto has_tab = [this] { return current_tab.get() != nullptr; };
    // Marks the layout configuration dirty and re-applies the active layout, so a flag change
    // shows at once.
    auto relayout = [this] {
        config->layout->mark_dirty();
        apply_window_layout(active_layout());
    };
    // Bars whose flag is inverted first, then the widget follows it.
    auto flag_toggle = [&](const char* id, const char* caption, layout_flag flag) {
        // Checked state is read from the flag each time, not cached, so switching layouts changes
        // it too.
        c.is_checked = delegate<bool()>([this, flag] { return active_layout().*flag; });
        c.execute = delegate<void()>([this, flag, relayout] {
            window_layout& l = active_layout();
            // The flag flips first and relayout then applies it; for example, nav_bar_visible true
            // becomes false and the re-applied layout hides the bar.
            l.*flag = !(l.*flag);
            relayout();
        });
        add(id, caption, nullptr, nullptr);
    };
    // Docks and their tab bars: the widget (when built) is toggled first and the flag
    // takes its new state.
    auto widget_toggle = [&](const char* id, const char* caption, layout_flag flag, widget_getter target) {
        c.is_checked = delegate<bool()>([this, flag, target] {
            widget* w = target(this);
            // A built widget reports its real visibility; before it is built the stored flag
            // stands in.
            return w ? w->is_visible() : active_layout().*flag;
        });
        c.execute = delegate<void()>([this, flag, target, relayout] {
            widget* w = target(this);
            window_layout& l = active_layout();
            if (w) {
                // The widget is toggled directly and the flag copies its resulting visibility, so
                // the two agree after the command.
                w->set_visible(!w->is_visible());
                l.*flag = w->is_visible();
            } else {
                // With no widget only the flag flips, and relayout applies it through the layout.
                l.*flag = !(l.*flag);
            }
            relayout();
        });
        add(id, caption, nullptr, nullptr);
    };
    // Dock tab bars: the bar is toggled first and the flag takes its new state.
    auto bar_toggle = [&](const char* id, const char* caption, layout_flag flag, dock_getter target) {
        c.is_checked = delegate<bool()>([this, flag, target] {
            tab_dock* d = target(this);
            // A built dock reports whether its tab bar is shown; otherwise the stored flag is
            // used.
            return d ? d->is_tab_bar_visible() : active_layout().*flag;
        });
        c.execute = delegate<void()>([this, flag, target] {
            tab_dock* d = target(this);
            window_layout& l = active_layout();
            if (d) {
                // Unlike the other toggles this neither captures nor calls relayout: the bar is
                // switched on the dock itself and only the configuration is marked dirty.
                d->show_tab_bar(!d->is_tab_bar_visible());
                l.*flag = d->is_tab_bar_visible();
            } else {
                l.*flag = !(l.*flag);
            }
            config->layout->mark_dirty();
        });
        add(id, caption, nullptr, nullptr);
    };

    c.execute = delegate<void()>([this] {
        // The window closes only when confirm_quit returns true.
        if (confirm_quit())
            close_window();
    });
    add("cm_quit", "Quit", "quit the application", nullptr);
    c.is_checked = delegate<bool()>([this] {
        // Checked reflects the current tab's board orientation; no tab or no board gives
        // unchecked.
        ui_board* b = board_of(find_tab(current_tab.get()));
        return b && b->flipped;
    });
    c.execute = delegate<void()>([this] {
        if (ui_board* b = board_of(find_tab(current_tab.get())))
            b->flip();
    });
    add("cm_flip_board", "Flip board", nullptr, "Ctrl-Shift-F");
    c.execute = delegate<void()>([this] { show_game_overview(*this); });
    // Checked while the game overview is open, so the command reads as a toggle.
    c.is_checked = delegate<bool()>([this] { return game_overview_open(*this); });
    add("cm_view_games", "View active games", nullptr, nullptr);
    c.execute = delegate<void()>([this] { show_tournament_overview(); });
    // Checked while a tournament overview object exists.
    c.is_checked = delegate<bool()>([this] { return tournament_overview.get() != nullptr; });
    add("cm_view_tournaments", "View active tournaments", nullptr, nullptr);
    // Navigation and tab bars only have a flag, so they use flag_toggle; the docks and status bar
    // below have widgets.
    flag_toggle("cm_show_navbar", "Show navigation bar", &window_layout::nav_bar_visible);
    flag_toggle("cm_show_tabbar", "Show tab bar", &window_layout::tab_bar_visible);
    widget_toggle("cm_show_moves", "Show move/tag dock", &window_layout::move_dock_visible, moves_dock_of);
    // Each dock's tab bar toggle is registered right after its dock toggle and uses the separate
    // bar flag of window_layout.
    bar_toggle("cm_show_moves_bar", "    Show move/tag dock tabbar", &window_layout::move_dock_bar_visible,
               moves_bar_of);
    widget_toggle("cm_show_book", "Show book/results dock", &window_layout::book_dock_visible, results_dock_of);
    bar_toggle("cm_show_book_bar", "    Show book/results dock tabbar", &window_layout::book_dock_bar_visible,
               results_bar_of);
    widget_toggle("cm_show_graph", "Show graph dock", &window_layout::graph_dock_visible, graph_dock_of);
    bar_toggle("cm_show_graph_bar", "    Show graph dock tabbar", &window_layout::graph_dock_bar_visible,
               graph_bar_of);
    widget_toggle("cm_show_analysis", "Show bottom dock", &window_layout::analysis_dock_visible,
                  analysis_dock_of);
    bar_toggle("cm_show_analysis_bar", "    Show bottom dock tabbar", &window_layout::analysis_dock_bar_visible,
               analysis_bar_of);
    widget_toggle("cm_show_statusbar", "Show status bar", &window_layout::statusbar_visible,
                  status_bar_of);
    // Only the proportions of the active layout are reset; its visibility flags stay as they are.
    c.execute = delegate<void()>([this, relayout] {
        active_layout().reset_proportions();
        relayout();
    });
    add("cm_reset_layout", "Reset layout", "Reset layout (dock proportions only)", nullptr);
    // The active layout is replaced by a default window_layout, so visibility flags return to
    // their defaults too.
    c.execute = delegate<void()>([this, relayout] {
        active_layout() = window_layout();
        relayout();
    });
    add("cm_full_reset_layout", "Full reset layout", "Reset layout including dock visibility", nullptr);
    // One command per layout slot: n is 1-based for id, caption and shortcut, index is 0-based for
    // active_layout. For n = 3 this gives "cm_layout_3", "Layout 3", "Alt-3" and index 2.
    for (int32_t n = 1; n <= layout_config::layout_count; ++n) {
        const int32_t index = n - 1;
        c.is_checked = delegate<bool()>([this, index] { return config->layout->active_layout == index; });
        c.execute = delegate<void()>([this, index, relayout] {
            config->layout->active_layout = index;
            relayout();
        });
        const string id = string::format("cm_layout_%d", n);
        const string caption = string::format("Layout %d", n);
        const string shortcut = string::format("Alt-%d", n);
        // The formatted strings are locals that outlive the add call, and add copies them into the
        // command's own strings.
        add(id.c_str(), caption.c_str(), nullptr, shortcut.c_str());
    }
    c.is_checked = delegate<bool()>([this] {
        window* w = get_window();
        // The window's fullscreen field is tested as nonzero, and a missing window reads as
        // unchecked.
        return w && w->fullscreen != 0;
    });
    c.execute = delegate<void()>([this] {
        window* w = get_window();
        if (!w)
            return;
        if (w->fullscreen)
            w->leave_fullscreen();
        else
            w->enter_fullscreen();
    });
    // The literal is split so the hex escape ends at \x01; written as one literal, the following
    // "A" would be read as a further hex digit.
    add("cm_toggle_fullscreen", "Fullscreen", nullptr, "F12\x01" "Alt-Enter");
    c.execute = delegate<void()>([this] { open_about(); });
    add("cm_about", "About", nullptr, nullptr);
    c.execute = delegate<void()>([this] { open_help(); });
    add("cm_help", "Help", nullptr, "F1");
    c.execute = delegate<void()>([this] { open_donate(); });
    add("cm_donate", "Donate", "the best way to thank the author if you enjoy using this sofware", nullptr);
    c.execute = delegate<void()>([this] { open_new_game_dialog(); });
    add("cm_new_game", "New game", nullptr, "Ctrl-Shift-N");
    c.execute = delegate<void()>([this] { open_new_tournament_dialog(*this); });
    add("cm_new_tournament", "New tournament", nullptr, "Ctrl-Shift-T");
    c.execute = delegate<void()>([this] {
        // The counter is post-incremented, so each new tab gets a different number in its "new%u"
        // title.
        const string title = string::format("new%u", uint32_t(new_counter++));
        open_tab(title, string(), tab_ordinary, nullptr);
    });
    add("cm_new_tab", "New tab", nullptr, nullptr);
    c.execute = delegate<void()>([this] { show_open_dialog(); });
    add("cm_open_file", "Open file", nullptr, "Ctrl-O");
    // Enabled only while the recent-files list has at least one entry.
    c.is_enabled = delegate<bool()>([this] { return config->recent->recent_files.count > 0; });
    c.execute = delegate<void()>([this] { show_recent_dialog(); });
    add("cm_open_recent_file", "Open recent file", nullptr, nullptr);
    // Caption and description follow the current tab: a tournament tab turns the command into a
    // PGN export, any other tab keeps "Save game as".
    c.caption_getter = delegate<string()>([this] {
        tab_record* t = find_tab(current_tab.get());
        return string(t && t->kind == tab_tournament ? "Export tournament pgn as" : "Save game as");
    });
    c.description_getter = delegate<string()>([this] {
        tab_record* t = find_tab(current_tab.get());
        return string(t && t->kind == tab_tournament
                          ? "export final cleaned pgn without replays; assuming tournament pgn wasn't tampered with!"
                          : "");
    });
    c.is_enabled = delegate<bool()>(has_tab);
    c.execute = delegate<void()>([this] { show_save_dialog(); });
    add("cm_save_game", "Save game as", nullptr, nullptr);
    // Enabled whenever any tab exists; the action closes the current tab, passing false.
    c.is_enabled = delegate<bool()>([this] { return tabs.count > 0; });
    c.execute = delegate<void()>([this] { close_tab(current_tab.get(), false); });
    add("cm_close_tab", "Close tab", nullptr, "Ctrl-W");
    c.execute = delegate<void()>([this] { open_setup_board(); });
    add("cm_setup_board", "Setup board", nullptr, nullptr);
    c.is_enabled = delegate<bool()>(has_tab);
    c.execute = delegate<void()>([this] { copy_fen(); });
    add("cm_copy_fen", "Copy FEN", "copy FEN to clipboard", nullptr);
    c.is_enabled = delegate<bool()>(has_tab);
    c.execute = delegate<void()>([this] { copy_pgn(); });
    add("cm_copy_pgn", "Copy PGN", "copy PGN to clipboard", nullptr);
    c.execute = delegate<void()>([this] {
        // The scratchpad is shown before pasting, so paste runs with it already visible.
        show_scratchpad();
        paste();
    });
    add("cm_paste", "Paste", "paste FEN, PGN or EPD into scratchpad", "Ctrl-Shift-V");
    c.execute = delegate<void()>([this] {
        // The new tab is opened first, then paste runs, so the new tab exists when paste starts.
        open_tab(string::format("new%u", uint32_t(new_counter++)), string(), tab_ordinary, nullptr);
        paste();
    });
    add("cm_paste_new", "Paste (new tab)", "paste FEN, PGN or EPD into a new tab", nullptr);
    c.is_checked = delegate<bool()>([this] { return auto_paste; });
    c.execute = delegate<void()>([this] {
        // last_paste is emptied whenever automatic pasting is switched, in either direction.
        last_paste.clear();
        auto_paste = !auto_paste;
    });
    add("cm_auto_paste_fen", "Auto paste FEN", "paste FEN automatically into scratchpad, refreshes twice per second",
        nullptr);
    // The game-state conditions need a game record; without one they stay off.
    auto game_running = [this] {
        // A game counts as running when the tab has a record, is not over and has no start job
        // pending.
        game_controller* t = current_tab.get();
        return t && t->state.record && !t->is_over() && !t->state.start_job;
    };
    c.is_enabled = delegate<bool()>([this] {
        game_controller* t = current_tab.get();
        if (!t || t->kind != tab_ordinary || !t->state.record)
            return false;
        // Exactly one engine: the two slots differ in being set. Engine vs human (engines[0] set,
        // engines[1] null) passes; engine vs engine or human vs human does not.
        const bool one_engine = (t->state.engines[0].get() != nullptr) != (t->state.engines[1].get() != nullptr);
        // Move now is then enabled only while one of the two sides is marked as thinking.
        return one_engine && (t->state.thinking[0].load() || t->state.thinking[1].load());
    });
    c.execute = delegate<void()>([this] { move_now(); });
    add("cm_move_now", "Move now", "force engine to stop thinking and move", "Alt-M");
    c.is_enabled = delegate<bool()>(game_running);
    c.execute = delegate<void()>([this] { adjudicate(result_draw, reason_draw_by_user); });
    add("cm_adj_draw", "Adjudicate draw", nullptr, nullptr);
    c.is_enabled = delegate<bool()>(game_running);
    c.execute = delegate<void()>([this] { adjudicate(result_white_wins, reason_white_by_user); });
    add("cm_adj_white", "Adjudicate white win (1-0)", nullptr, nullptr);
    c.is_enabled = delegate<bool()>(game_running);
    c.execute = delegate<void()>([this] { adjudicate(result_black_wins, reason_black_by_user); });
    add("cm_adj_black", "Adjudicate black win (0-1)", nullptr, nullptr);
    c.is_enabled = delegate<bool()>([this] {
        game_controller* t = current_tab.get();
        if (!t || t->kind != tab_ordinary || !t->state.record || t->is_over())
            return false;
        // Resign needs a human-vs-engine game where the side to move has no engine. With the
        // engine in slot 1 and side 0 to move, engines[0] is null and the command is enabled; side
        // is range-checked before it indexes engines.
        const int side = t->position.side;
        const bool one_engine = (t->state.engines[0].get() != nullptr) != (t->state.engines[1].get() != nullptr);
        return one_engine && side >= 0 && side < 2 && !t->state.engines[side];
    });
    c.execute = delegate<void()>([this] { resign(); });
    add("cm_resign", "Resign", nullptr, nullptr);
    c.is_checked = delegate<bool()>([this] { return tournaments_paused; });
    // Toggles the shared flag only; the command itself starts or stops nothing.
    c.execute = delegate<void()>([this] { tournaments_paused = !tournaments_paused; });
    add("cm_pause_tournaments", "Pause tournaments", "Pause all running tournaments, actual games will finish first",
        "Ctrl+Shift+P");
    c.is_checked = delegate<bool()>([this] { return analysing; });
    // Checked follows analysing, but the action always calls analyze, even when analysis already
    // runs.
    c.execute = delegate<void()>([this] { analyze(); });
    add("cm_analyze", "Analyze", "analyze current position", "Ctrl+Shift+A");
    c.execute = delegate<void()>([this] { stop_analysis(); });
    add("cm_stop_analysis", "Stop analysis", "stop analyzing current position", nullptr);
    c.execute = delegate<void()>([this] { unload_analysis_engines(); });
    add("cm_unload_engines", "Unload analysis engines", nullptr, nullptr);
    c.is_enabled = delegate<bool()>([this] {
        // Enabled for any existing tab that is not a tournament tab.
        tab_record* t = find_tab(current_tab.get());
        return t && t->kind != tab_tournament;
    });
    c.execute = delegate<void()>([this] { open_game_analysis(*this); });
    add("cm_analyze_game", "Analyze game", "analyze current game", nullptr);
    // Enabled only while an EPD suite is shown.
    c.is_enabled = delegate<bool()>([this] { return epd_suite_shown(*this); });
    c.execute = delegate<void()>([this] { open_epd_runner(*this); });
    add("cm_run_epd", "Run EPD suite", nullptr, nullptr);
    c.execute = delegate<void()>([this] { open_settings(); });
    add("cm_settings", "Settings", nullptr, nullptr);
    c.execute = delegate<void()>([this] { open_book_builder(*this); });
    add("cm_build_book", "Build polyglot book from pgn", nullptr, nullptr);
    // The flag picks the importer: false reads a cutechess list, true a banksia list.
    c.execute = delegate<void()>([this] { import_engines(false); });
    add("cm_import_cute", "Import engines from cutechess", nullptr, nullptr);
    c.execute = delegate<void()>([this] { import_engines(true); });
    add("cm_import_banksia", "Import engines from banksia", nullptr, nullptr);
    c.execute = delegate<void()>([this] { open_scheduler_info(); });
    add("cm_scheduler", "Scheduler info", nullptr, nullptr);
    c.execute = delegate<void()>([this] { show_debug_console(); });
    add("cm_debug_console", "Debug console", nullptr, "~");
}

}  // namespace orvane
