/*
 * Opens the main window's tool windows. Each opener builds the tool's view, binds its delegates
 * back through weak references, and hands the view to one helper that opens a window owned by the
 * main window, modal or not, named after its title. Game analysis is fed the current tab's game as
 * PGN text and, when finished, opens a new tab with the result. The EPD runner works only on the
 * current tab's EPD list and waits for its indexing first.
 */
#include "app_shell/tool_windows.h"

#include "app_shell/main_layout.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "framework/core/string_builder.h"
#include "framework/core/scheduler.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "tools/ui_analyze_game.h"
#include "tools/ui_book_builder.h"
#include "tools/ui_run_epd.h"
#include "views/ui_epd.h"
#include "views/ui_pgn.h"

using namespace tessel;

namespace orvane {

namespace {

// A window owned by the main window holding the view, named after its title.
window* open_tool_window(main_layout& m, const char* title, int32_t width, int32_t height, widget* view,
                         bool modal, bool accept_files = false)
{
    // Without the main window or a view nothing opens, and every failure along the way returns
    // null.
    window* main = m.get_window();
    if (!main || !view)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    d.accept_files = accept_files ? 1 : 0;
    window* w = modal ? main->open_modal(d) : main->open_window(d);
    if (!w)
        return nullptr;
    w->set_name(string(title));
    if (!w->add_child(view))
        return nullptr;
    w->layout_children();
    return w;
}

}  // namespace

void open_book_builder(main_layout& m)
{
    strong_ref<ui_book_builder> view = make_ref<ui_book_builder>(m.scheduler.get());
    window* w = open_tool_window(m, "Polyglot book builder", 800, 450, view.get(), false, true);
    if (!w)
        return;
    // Weak, so the drop handler neither keeps the view alive nor calls into it once it is gone.
    weak_ref self(view.get());
    w->drop_handler = delegate<void(array<string>&)>([self](array<string>& paths) mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        // When several files are dropped, only the last one names the input.
        if (v && paths.count > 0)
            v->set_input(paths[paths.count - 1]);
    });
}

void open_game_analysis(main_layout& m)
{
    // Checked before anything is built: with no first engine only a level-1 message is posted.
    if (ui_analyze_game::first_engine(m.config).is_empty()) {
        m.post_user_message(1, text_ref::literal("no engines in active analysis set, define an analysis engine first"));
        return;
    }
    game_controller* c = m.current_tab.get();
    string_builder text;
    // Without a tab or a game the text stays empty, and the view is given an empty PGN.
    if (c && c->game)
        c->game->write(text);
    strong_ref<ui_analyze_game> view =
        make_ref<ui_analyze_game>(m.config, m.scheduler.get(), m.unloader.get(), text.view());
    // Weak, so an analysis that finishes after the main window is gone opens no tab.
    weak_ref shell(&m);
    view->finished = delegate<void(text_ref)>([shell](text_ref pgn) mutable {
        if (strong_ref<main_layout> s = shell.lock_as<main_layout>())
            open_analysis_tab(*s, string::from_text_ref(pgn));
    });
    open_tool_window(m, "Analyze game", 640, 480, view.get(), true);
}

namespace {

epd_file* current_suite(main_layout& m)
{
    // Null when there is no tab record, the tab has no EPD list, or its file is not an epd_file.
    tab_record* t = m.find_tab(m.current_tab.get());
    if (!t || !t->epd_list)
        return nullptr;
    return dynamic_cast<epd_file*>(t->epd_list->file());
}

}  // namespace

bool epd_suite_shown(main_layout& m) { return current_suite(m) != nullptr; }

void open_epd_runner(main_layout& m)
{
    // A strong reference holds the suite through the blocking wait and the view's construction.
    strong_ref<epd_file> suite(current_suite(m));
    if (!suite)
        return;
    // The list is read only once its indexing has ended.
    suite->wait_indexing();
    strong_ref<ui_run_epd> view = make_ref<ui_run_epd>(m.config, suite.get(), m.scheduler.get(), m.unloader.get());
    open_tool_window(m, "Run EPD suite", 800, 600, view.get(), false);
}

void open_analysis_tab(main_layout& m, const string& pgn_text)
{
    // The tab is named with the counter's current value and the counter then grows, so successive
    // analysis tabs get successive numbers.
    const string title = string::format("analysis%u", uint32_t(m.analysis_counter++));
    strong_ref<game_controller> c = m.open_tab(title, string(), tab_ordinary, nullptr);
    tab_record* record = m.find_tab(c.get());
    // Only a tab with a PGN list receives the text, and document page 1 is shown before the paste.
    if (record && record->pgn_list) {
        m.show_document_page(1);
        record->pgn_list->paste_text(pgn_text);
    }
}

}  // namespace orvane
