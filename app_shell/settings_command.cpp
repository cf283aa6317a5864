// "Settings" and the main window's reactions to settings: the dialog over the main
// window with its six change delegates, the render settings applied to every window,
// the Syzygy tablebases reloaded in the background after the path changed, and the
// game tabs' arrangements that follow the appearance record.
#include "app_shell/main_layout.h"

#include "chess/syzygy.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/path_config.h"
#include "configuration/render_config.h"
#include "dialogs/settings_dialog.h"
#include "framework/core/logger.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "tools/ui_analysis.h"
#include "views/ui_engine_output.h"
#include "views/ui_players.h"

#include <initializer_list>

using namespace tessel;

namespace orvane {

namespace {

// The tab's game view, or null when the record holds none; every caller below tests the result
// before using it.
game_tab* game_view_of(const tab_record& t) { return t.game.get(); }

}  // namespace

// Opens the modal Settings dialog over the main window, and does nothing without a main window or
// a config. Each of the six change delegates holds only a weak reference, so a change reported
// after the layout is gone calls nothing.
void main_layout::open_settings()
{
    window* main = get_window();
    if (!main || !config)
        return;
    // Binding the tablebase reaction before the dialog opens means a Syzygy path changed in the
    // dialog triggers a reload.
    bind_settings_reactions();
    ui_settings_params p;
    p.config = config;
    p.sound = static_cast<sound_player*>(sound);
    p.scheduler = scheduler.get();
    weak_ref self(this);
    // Each delegate gets its own copy of the weak reference and of the member pointer. It locks
    // the reference on every call and runs the method only while the layout still lives.
    auto bind = [&self](void (main_layout::*method)()) {
        return delegate<void()>([self, method]() mutable {
            if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
                (ml.get()->*method)();
        });
    };
    p.on_players_position_changed = bind(&main_layout::apply_players_position);
    p.on_engine_panel_order_changed = bind(&main_layout::arrange_all_engine_panels);
    p.on_tournament_settings_changed = bind(&main_layout::refresh_crosstables);
    p.on_render_settings_changed = bind(&main_layout::apply_render_settings);
    p.on_engine_logos_changed = bind(&main_layout::refresh_engine_logos);
    p.on_multipv_arrows_changed = bind(&main_layout::multipv_arrows_changed);
    // If the view cannot be made, no window is opened.
    strong_ref<ui_settings> view = make_ref<ui_settings>(p);
    if (!view)
        return;
    dialog_desc d;
    d.title = string("Settings");
    d.width = 800;
    d.height = 600;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = main->open_window(d);
    if (!w)
        return;
    w->set_name(string("Settings"));
    if (!w->add_child(view.get()))
        return;
    // The view takes the dialog's full size before arrange, so it fills the window.
    view->set_size(w->width(), w->height());
    w->arrange();
}

void main_layout::bind_settings_reactions()
{
    // Binding happens only while the delegate is empty, so repeated opens bind once. A delegate
    // already set from anywhere else is left in place.
    if (!config || !config->paths || !config->paths->syzygy_changed.is_empty())
        return;
    weak_ref self(this);
    config->paths->syzygy_changed = delegate<void()>([self]() mutable {
        if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
            ml->reload_tablebases();
    });
}

void main_layout::apply_render_settings()
{
    if (!app || !config || !config->render)
        return;
    // Subpixel text is on for any mode but subpixel_none, and BGR order only for subpixel_bgr.
    // invalidate_all then redraws every window under the new settings.
    const render_config& r = *config->render;
    app->set_render_quality(r.render_quality);
    app->set_subpixel_text(r.font_subpixel_aa != subpixel_none);
    app->set_subpixel_bgr(r.font_subpixel_aa == subpixel_bgr);
    app->invalidate_all();
}

void main_layout::reload_tablebases()
{
    // The previous job is joined before the tables are freed, so a running init never overlaps
    // syzygy_free. State 0 marks no usable tables for as long as the reload runs, and it stays 0
    // when the path is empty.
    tablebase_job.join();
    tablebase_state.store(0);
    syzygy_free();
    if (!config || !config->paths || config->paths->syzygy_path.is_empty())
        return;
    // The folder and the app pointer are copied into the job because it runs away from this
    // method's frame.
    const string folder = config->paths->syzygy_path;
    weak_ref self(this);
    app_base* a = app;
    future_job::start(tablebase_job, delegate<void(job&)>([self, folder, a](job&) mutable {
        // The kit accepts a folder without tables (one that does not exist too); with
        // nothing to probe that is a failure the user must hear of.
        bool ok = syzygy_init(folder.c_str()) && syzygy_wdl_file_count() > 0;
        // A folder left out for a damaged table file: the user hears which file.
        array<string> refusals;
        // Refusals are gathered before a failed init frees the kit, so they are still reported on
        // failure.
        for (int32_t i = 0; i < syzygy_refusal_count(); ++i)
            refusals.push(string(syzygy_refusal(i)));
        if (!ok)
            syzygy_free();
        string status;
        if (ok) {
            string_builder b;
            b.appendf("tablebases initialized, %d pieces, %d WDL files found", syzygy_max_pieces(),
                      syzygy_wdl_file_count());
            status = string(b.c_str());
            log_printf_level(0, "%s", status.c_str());
        } else {
            status = string("tablebase init failed");
            log_printf_level(5, "syzygy init failed for path %s", folder.c_str());
        }
        // State 1 is stored only on success, and only if the layout is still alive.
        if (ok)
            if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
                ml->tablebase_state.store(1);
        // The status text and the user messages are applied on the main thread through a posted
        // call.
        if (a)
            a->post_main_thread(main_thread_callable([self, status, refusals]() mutable {
                if (strong_ref<main_layout> ml = self.lock_as<main_layout>()) {
                    ml->set_status_text(status.view());
                    string_builder joined;
                    for (const string& text : refusals)
                        joined.appendf("%s\n", text.c_str());
                    // The refusals are joined one per line, for example "x\ny\n". When the same
                    // set arrives on a later reload, only the status is updated and no message
                    // repeats. A changed set posts every refusal again.
                    if (ml->tablebase_refusals_told == joined.c_str())
                        return;
                    ml->tablebase_refusals_told = string(joined.c_str());
                    for (const string& text : refusals)
                        ml->post_user_message(2, text.view());
                }
            }));
    }));
}

layout* main_layout::players_holder() const
{
    // Without a config or an appearance record, the side box is chosen.
    const bool above = config && config->appearance && config->appearance->players_above_board;
    return above ? players_box_top : players_box_side;
}

void main_layout::show_players_holder()
{
    layout* chosen = players_holder();
    // Only the chosen holder is made visible; null holders are skipped.
    for (layout* holder : {players_box_top, players_box_side})
        if (holder)
            holder->set_visible(holder == chosen);
}

void main_layout::apply_players_position()
{
    // Every tab's players bar, shown or not, moves over in order; each keeps its place
    // among its tab button's pages, so only the current tab's bar shows.
    layout* chosen = players_holder();
    layout* other = chosen == players_box_top ? players_box_side : players_box_top;
    if (chosen && other)
        while (other->child_count() > 0) {
            // The strong reference keeps the bar alive between its removal and its re-add. Because
            // child 0 is taken each time, the bars keep their order.
            strong_ref<widget> bar(other->child(0));
            other->remove_child(bar.get());
            chosen->add(bar.get(), size_weight(1.0f));
        }
    show_players_holder();
}

void main_layout::arrange_all_engine_panels()
{
    // When white_engine_above is set, black's panel is added first.
    const bool black_first = config && config->appearance && config->appearance->white_engine_above;
    for (tab_record& t : tabs) {
        game_tab* g = game_view_of(t);
        layout* row = g ? g->panels_row() : nullptr;
        ui_engine_output* white = g ? g->panel(0) : nullptr;
        ui_engine_output* black = g ? g->panel(1) : nullptr;
        // Tabs are skipped unless they have a game, a row and both panels, with both panels being
        // children of that row.
        if (!row || !white || !black || white->parent() != row || black->parent() != row)
            continue;
        // The first added comes first; the panels stay alive through the references.
        strong_ref<ui_engine_output> keep[2] = {strong_ref<ui_engine_output>(white), strong_ref<ui_engine_output>(black)};
        row->remove_child(white);
        row->remove_child(black);
        // For example, with black_first true the row becomes black then white, each with weight 1.
        row->add(black_first ? black : white, size_weight(1.0f));
        row->add(black_first ? white : black, size_weight(1.0f));
    }
}

void main_layout::refresh_engine_logos()
{
    // Only the current tab's players view updates its logos.
    tab_record* t = find_tab(current_tab.get());
    game_tab* g = t ? game_view_of(*t) : nullptr;
    if (g && g->players())
        g->players()->update_logos();
}

void main_layout::multipv_arrows_changed()
{
    tab_record* t = find_tab(current_tab.get());
    game_tab* g = t ? game_view_of(*t) : nullptr;
    // Old arrows are cleared first, so none drawn under the previous setting remain.
    if (g)
        g->clear_arrows();
    // The running analysis draws its arrows again under the new setting.
    if (t && analysis_view)
        analysis_view->restart();
}

}  // namespace orvane
