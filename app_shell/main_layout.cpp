#include "app_shell/main_layout.h"

#include "app_shell/ui_user_message.h"
#include "chess/opening_source.h"
#include "chess/pgn_game.h"
#include "chess/syzygy.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/recent_config.h"
#include "configuration/tournament_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/menu.h"
#include "framework/ui/menubar.h"
#include "framework/ui/splitter.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/game_service.h"
#include "games/game_tab.h"
#include "games/headless_game_view.h"
#include "games/tournament.h"
#include "tools/ui_analysis.h"
#include "views/ui_board.h"
#include "views/ui_book.h"
#include "views/ui_console.h"
#include "views/ui_epd.h"
#include "views/ui_moves.h"
#include "views/ui_pgn.h"
#include "views/ui_players.h"
#include "views/ui_setup_board.h"

#include <initializer_list>
#include <memory>
#include <vector>

using namespace tessel;

namespace orvane {

namespace {

// A tab's game view while the game tab's own views are not part of the program: the
// controller holds it through view_owner.
struct tab_view_holder : ref_counted {
    TESSEL_POOLED_CLASS("tab_view_holder", 16);
    headless_game_view view;
};

strong_ref<layout> vertical(int32_t spacing = 0, int32_t margin = 0)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    return layout::vertical(p);
}

strong_ref<layout> horizontal(int32_t spacing = 0, int32_t margin = 0)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    return layout::horizontal(p);
}

strong_ref<label> make_label(const char* text, uint32_t flags)
{
    label_params p;
    p.text = string(text);
    p.flags = flags;
    strong_ref<label> l = make_ref<label>(p);
    p.destroy();
    return l;
}

// Adds the child and answers it when the layout took it, else null.
template <class T>
T* add_to(layout* parent, const strong_ref<T>& child, size_spec size)
{
    if (!parent || !child || !parent->add(child.get(), size))
        return nullptr;
    return child.get();
}

// A dock with a page area and one page button per caption (tooltips optional).
strong_ref<tab_dock> make_dock(std::initializer_list<const char*> captions, const char* const* tooltips)
{
    tab_dock_params p;
    p.has_page_area = 1;
    strong_ref<tab_dock> dock = make_ref<tab_dock>(p);
    int32_t i = 0;
    for (const char* caption : captions) {
        button_params bp;
        bp.caption = string(caption);
        button* b = dock->add_tab(bp, false);
        bp.destroy();
        if (b && tooltips)
            b->set_tooltip(tooltips[i]);
        ++i;
    }
    return dock;
}

bool ends_with_nocase(const string& text, const char* suffix)
{
    const int32_t n = int32_t(std::strlen(suffix));
    const int32_t length = text.length();
    if (length < n)
        return false;
    string tail = string::from_text_ref(text_ref{text.c_str() + length - n, n});
    return tail.compare_nocase(string(suffix)) == 0;
}

// The stopped unloaders of the layouts gone (see ~main_layout, main thread only); each
// holds no thread. Never destroyed: a controller may still go while the program's
// statics are torn down, after the framework's memory was shut down.
std::vector<std::unique_ptr<engine_unloader>>& retired_unloaders()
{
    static auto* list = new std::vector<std::unique_ptr<engine_unloader>>;
    return *list;
}

}  // namespace

main_layout::main_layout(const main_layout_params& params)
    : app(params.app), eco(params.eco), sound(params.sound), second_instance(params.second_instance)
{
    set_wants_frames(true);
    flags |= flag_fill_window;
    config = params.config;
    if (config)
        config->add_ref();
    if (config)
        scheduler = std::make_unique<tessel::scheduler>(config->concurrency);
    unloader = std::make_unique<engine_unloader>();
}

main_layout::~main_layout()
{
    close_overviews();
    if (app) {
        app->status_text.reset();
        app->user_message.reset();
    }
    // Tournaments first: the last release of one saves it when dirty and may queue its
    // file writes on the unloader, which is still running.
    tournaments.clear();
    closing_tabs.clear();
    current_tab.reset();
    tabs.clear();
    game_starter.reset();
    // The analysis engines and budget go to the unloader while it runs; the view itself
    // goes with the widget tree, after the unloader and the scheduler.
    if (analysis_view) {
        analysis_view->unload();
        analysis_view->unloader = nullptr;
        analysis_view->scheduler = nullptr;
    }
    tablebase_job.join();
    syzygy_free();
    // The unloader finishes its queue (engine closes, budget releases) before it stops;
    // only then may the scheduler those releases go to shut down.
    if (unloader)
        unloader->shutdown();
    if (scheduler)
        scheduler->shutdown();
    // A game controller may outlive its layout: an engine's thread that held it while
    // its tab closed posts the last reference to the main thread, which runs it after
    // the layout went. Its engines then go to this unloader, which has stopped and
    // closes them at once on the releasing thread; so it stays until the program ends.
    if (unloader)
        retired_unloaders().push_back(std::move(unloader));
    scheduler.reset();
    if (config && config->book)
        config->book->on_changed.reset();
    own_book.reset();
    book_cache.reset();
    if (config)
        config_set::release(config);
    config = nullptr;
}

// --- build -------------------------------------------------------------------------

window_layout& main_layout::active_layout()
{
    layout_config& l = *config->layout;
    int32_t i = l.active_layout;
    if (i < 0 || i >= layout_config::layout_count)
        i = 0;
    return l.layouts[i];
}

void main_layout::build()
{
    if (root || !config)
        return;
    message_overlay = make_ref<ui_user_message>();
    message_overlay->set_visible(false);
    strong_ref<layout> r = horizontal(0, 5);
    if (!add_child(r.get()))
        return;
    root = r.get();
    add_child(message_overlay.get());
    const window_layout& wl = active_layout();

    strong_ref<layout> main_column = vertical();
    layout* column = add_to(r.get(), main_column, size_weight(1.0f));

    // Bottom to top: status bar, welcome page, tab content, tab bar, menu row.
    strong_ref<label> status = make_label("", flag_text_left | flag_text_center_y);
    status_bar = add_to(column, status, size_px(20));
    if (status_bar) {
        widget_override_info style;
        style.font = 5;
        style.has_font = 1;
        status_bar->set_style_override(style);
        app->status_text = delegate<void(text_ref)>([this](text_ref text) {
            if (status_bar)
                status_bar->set_text(string::from_text_ref(text));
        });
        app->user_message = delegate<void(int32_t, text_ref)>([this](int32_t level, text_ref text) {
            if (message_overlay)
                message_overlay->add(level, text);
        });
        // What the configuration had to tell at start-up (settings files kept as ".bak").
        for (const string& notice : config->notices)
            message_overlay->add(1, notice.view());
        config->notices.clear();
    }

    strong_ref<layout> welcome = vertical();
    if ((welcome_page = add_to(column, welcome, size_weight(1.0f)))) {
        add_to(welcome.get(), make_ref<spacer>(), size_weight(1.0f));
        add_to(welcome.get(),
               make_label("open a new tab, start a new tournament or open/drag and drop pgn or tour files here",
                          flag_text_center_x | flag_text_center_y),
               size_px(20));
        add_to(welcome.get(), make_label("welcome to orvane", flag_text_center_x | flag_text_center_y), size_px(64));
        add_to(welcome.get(), make_ref<spacer>(), size_weight(1.0f));
    }

    strong_ref<layout> content = vertical();
    if ((content_area = add_to(column, content, size_weight(1.0f)))) {
        strong_ref<layout> game = vertical();
        if ((game_area = add_to(content.get(), game, size_weight(1.0f)))) {
            // Bottom to top: the analysis dock, a splitter, the top row, a spacer.
            analysis_dock = add_to(game.get(), make_dock({"Analysis", "PGN", "EPD"}, nullptr),
                                   size_weight(float(wl.analysis_layout_prop)));
            add_to(game.get(), make_ref<splitter>(), size_px(6));
            strong_ref<layout> top = horizontal();
            if ((top_row = add_to(game.get(), top, size_weight(float(wl.top_layout_prop))))) {
                strong_ref<layout> board_column = vertical();
                if ((board_column_box = add_to(top.get(), board_column, size_weight(float(wl.board_layout_prop))))) {
                    strong_ref<layout> nav = vertical(0, 4);
                    nav_bar_box = add_to(board_column.get(), nav, size_px(35));
                    build_nav_bar(nav.get());
                    material_box = add_to(board_column.get(), horizontal(), size_px(20));
                    board_box = add_to(board_column.get(), horizontal(), size_weight(1.0f));
                    players_box_top = add_to(board_column.get(), horizontal(), size_px(64));
                }
                add_to(top.get(), make_ref<splitter>(), size_px(6));
                strong_ref<layout> info = vertical();
                if ((info_column = add_to(top.get(), info, size_weight(float(wl.info_layout_prop))))) {
                    static const char* const graph_tips[] = {"Evaluation from white's POV", "Search depth",
                                                             "Time per move", "Nodes", "Nodes per second",
                                                             "Tablebase hits", "Decision time"};
                    graph_dock = add_to(info.get(), make_dock({"Eval", "Depth", "Time", "Nodes", "NPS", "TB Hits", "DT"},
                                                              graph_tips),
                                        size_weight(float(wl.graph_layout_prop)));
                    add_to(info.get(), make_ref<splitter>(), size_px(6));
                    results_dock = add_to(info.get(), make_dock({"Book/TB", "Results"}, nullptr),
                                          size_weight(float(wl.result_layout_prop)));
                    add_to(info.get(), make_ref<splitter>(), size_px(6));
                    moves_dock = add_to(info.get(), make_dock({"Moves", "Tags"}, nullptr),
                                        size_weight(float(wl.moves_layout_prop)));
                    players_box_side = add_to(info.get(), horizontal(), size_px(64));
                }
            }
            add_to(game.get(), make_ref<spacer>(), size_px(4));
            build_analysis_view();
            build_book_view();
        }
        strong_ref<layout> schedule = horizontal();
        if ((schedule_box = add_to(content.get(), schedule, size_weight(1.0f)))) {
            schedule_box->set_visible(false);
            build_schedule_panel(schedule.get());
        }
    }

    tab_dock_params tp;
    strong_ref<tab_dock> tabs_widget = make_ref<tab_dock>(tp);
    tab_bar = add_to(column, tabs_widget, size_px(20));

    strong_ref<layout> menus = horizontal();
    if ((menu_row = add_to(column, menus, size_px(20))))
        menu_bar = add_to(menus.get(), make_ref<menubar>(), size_weight(1.0f));

    // The debug console collects every logged line from the start; its command shows it.
    console = make_ref<ui_console>();
    if (console)
        console->set_visible(false);
    register_commands();
    build_menus();
    apply_window_layout(wl);
    show_players_holder();
    on_style_changed();
    apply_render_settings();
    // The tablebases of the configured folder, and again whenever the path changes
    // (here, where the layout is held: the job reaches it through a weak reference).
    bind_settings_reactions();
    reload_tablebases();
    show_scratchpad();

    // The tournaments that were open at the last exit, unless another instance runs
    // them already.
    if (!second_instance && config->tournament && config->tournament->auto_load_tours) {
        strong_ref<main_layout> self(this);
        app->post_after_frame(main_thread_callable([self] {
            const array<string> paths = self->config->recent->active_tours;
            for (int32_t i = paths.count - 1; i >= 0; --i)
                self->load_tournament(paths.data[i]);
        }));
    }
}

void main_layout::build_nav_bar(layout* nav)
{
    strong_ref<layout> row = horizontal();
    if (!add_to(nav, row, size_weight(1.0f)))
        return;
    add_to(row.get(), make_ref<spacer>(), size_weight(1.0f));
    // Each button moves through the current tab's game as its key does in the move list.
    static const struct {
        const char* caption;
        int32_t key;
    } steps[] = {{"<<", key_home}, {"<", key_left}, {">", key_right}, {">>", key_end}};
    for (const auto& step : steps) {
        button_params p;
        p.caption = string(step.caption);
        const int32_t key = step.key;
        p.on_click = delegate<void()>([this, key] { step_current_game(key); });
        strong_ref<button> b = make_ref<button>(p);
        p.destroy();
        add_to(row.get(), b, size_px(50));
    }
    add_to(row.get(), make_ref<spacer>(), size_weight(1.0f));
}

void main_layout::step_current_game(int32_t key)
{
    tab_record* r = find_tab(current_tab.get());
    game_tab* g = r ? r->game.get() : nullptr;
    if (ui_moves* moves = g ? g->moves_view() : nullptr) {
        moves->on_key(key, 1);
        moves->on_key(key, 0);
    }
}

void main_layout::apply_window_layout(const window_layout& l)
{
    if (nav_bar_box)
        nav_bar_box->set_visible(l.nav_bar_visible);
    const struct {
        tab_dock* dock;
        bool visible, bar;
    } docks[] = {{moves_dock, l.move_dock_visible, l.move_dock_bar_visible},
                 {results_dock, l.book_dock_visible, l.book_dock_bar_visible},
                 {graph_dock, l.graph_dock_visible, l.graph_dock_bar_visible},
                 {analysis_dock, l.analysis_dock_visible, l.analysis_dock_bar_visible}};
    for (const auto& d : docks)
        if (d.dock) {
            d.dock->set_visible(d.visible);
            d.dock->show_tab_bar(d.bar);
        }
    if (status_bar)
        status_bar->set_visible(l.statusbar_visible);
    const struct {
        widget* box;
        double weight;
    } weights[] = {{board_column_box, l.board_layout_prop}, {info_column, l.info_layout_prop},
                   {analysis_dock, l.analysis_layout_prop}, {top_row, l.top_layout_prop},
                   {graph_dock, l.graph_layout_prop},       {results_dock, l.result_layout_prop},
                   {moves_dock, l.moves_layout_prop},       {schedule_part, l.tour_sched_layout_prop},
                   {crosstable_part, l.tour_cross_layout_prop}};
    for (const auto& w : weights)
        if (w.box)
            w.box->set_layout_weight(w.weight, false);
    update_tab_bar_visibility();
    layout_children();
}

void main_layout::update_tab_bar_visibility()
{
    const bool any = tabs.count > 0;
    if (content_area)
        content_area->set_visible(any);
    if (welcome_page)
        welcome_page->set_visible(!any);
    if (tab_bar)
        tab_bar->set_visible(tabs.count >= 2 && (!config || active_layout().tab_bar_visible));
}

void main_layout::arrange()
{
    if (!root)
        build();
    widget::arrange();
}

void main_layout::on_resize(const rect& r)
{
    if (!root)
        build();
    if (root)
        root->set_size(r.x1 - r.x0, r.y1 - r.y0);
    if (message_overlay)
        message_overlay->set_size(r.x1 - r.x0, (r.y1 - r.y0) / 4);
}

void main_layout::on_style_changed()
{
    // "Material info": the row under the board that holds the tabs' material lines.
    const bool on = !config || !config->general || config->general->material_info;
    if (material_box)
        material_box->set_visible(on);
}

// --- per frame ---------------------------------------------------------------------

void main_layout::update(const frame_time& t)
{
    const double dt = t.delta;
    // Splitters change the weights; the active layout follows them.
    if (config && root) {
        window_layout& l = active_layout();
        const struct {
            widget* box;
            double* stored;
        } boxes[] = {{analysis_dock, &l.analysis_layout_prop}, {top_row, &l.top_layout_prop},
                     {board_column_box, &l.board_layout_prop}, {info_column, &l.info_layout_prop},
                     {graph_dock, &l.graph_layout_prop},       {results_dock, &l.result_layout_prop},
                     {moves_dock, &l.moves_layout_prop},       {schedule_part, &l.tour_sched_layout_prop},
                     {crosstable_part, &l.tour_cross_layout_prop}};
        // Reading a weight walks to the box's layout: skipped while no layout changed
        // its weights and the boxes and stored proportions are the ones last compared.
        weights_seen& seen = split_weights_seen;
        bool same = seen.valid && seen.generation == layout::weights_generation() && seen.layout == &l;
        for (int32_t i = 0; same && i < 9; ++i)
            same = seen.boxes[i] == boxes[i].box && seen.stored[i] == *boxes[i].stored;
        if (!same) {
            for (const auto& b : boxes) {
                double weight = 0;
                if (b.box && b.box->layout_weight(weight) && weight != *b.stored) {
                    *b.stored = weight;
                    config->layout->mark_dirty();
                }
            }
            seen.valid = true;
            seen.generation = layout::weights_generation();
            seen.layout = &l;
            for (int32_t i = 0; i < 9; ++i) {
                seen.boxes[i] = boxes[i].box;
                seen.stored[i] = *boxes[i].stored;
            }
        }
    }
    auto_paste_tick(dt);
    analysis_tick(dt);
    for (int32_t i = 0; i < tabs.count; ++i)
        if (game_controller* c = tabs.data[i].controller.get())
            c->tick(dt);
    if (!tournaments_paused)
        for (int32_t i = 0; i < tabs.count; ++i)
            if (game_controller* c = tabs.data[i].controller.get())
                c->update(dt);
    if (scheduler)
        scheduler->dispatch_pending();
    for (int32_t i = 0; i < tournaments.count; ++i) {
        tournament* tour = tournaments.data[i].get();
        tour->tick();
        string failure;
        if (tour->take_write_error(failure))
            report_error(failure);
        if (tour->take_finished_event()) {
            const string text = string::format("tournament finished: %s", tour->display_name.c_str());
            log_printf("%s", text.c_str());
            post_user_message(0, text.view());
            save_active_tours();
            break;  // the later tournaments tick in the next frame
        }
    }
    start_tournament_games();
    if (needs_frames())
        app->ask_frame();
    if (closing_tabs.count > 0) {
        // Work posted for the closed tabs' controllers runs while they still live.
        app->flush_main_queue();
        closing_tabs.clear();
        app->flush_main_queue();
    }
}

bool main_layout::needs_frames() const
{
    if (analysing || closing_tabs.count > 0 || tournaments_running())
        return true;
    if (scheduler && scheduler->pending_count() > 0)
        return true;
    for (const tab_record& t : tabs)
        if (t.controller && t.controller->needs_frames())
            return true;
    return false;
}

// --- quitting ----------------------------------------------------------------------

bool main_layout::tournaments_running() const
{
    for (const strong_ref<tournament>& t : tournaments) {
        if (t->running.count() > 0)
            return true;
        if (!t->paused && !tournaments_paused && !t->is_finished())
            return true;
    }
    return false;
}

bool main_layout::confirm_quit()
{
    if (!tournaments_running())
        return true;
    open_quit_question();
    return false;
}

void main_layout::close_all_tabs()
{
    close_overviews();
    array<strong_ref<game_controller>> list;
    for (const tab_record& t : tabs)
        list.push(t.controller);
    for (strong_ref<game_controller>& c : list)
        close_tab(c.get(), true);
}

// --- tabs --------------------------------------------------------------------------

tab_record* main_layout::find_tab(const game_controller* controller)
{
    for (tab_record& t : tabs)
        if (t.controller.get() == controller)
            return &t;
    return nullptr;
}

array<tab_record*> main_layout::tabs_in_bar_order()
{
    array<tab_record*> out;
    if (tab_bar) {
        for (button* b : tab_bar->tabs)
            for (tab_record& t : tabs)
                if (t.button.get() == b)
                    out.push(&t);
    }
    for (tab_record& t : tabs) {
        bool listed = false;
        for (tab_record* o : out)
            listed = listed || o == &t;
        if (!listed)
            out.push(&t);
    }
    return out;
}

strong_ref<game_controller> main_layout::open_tab(const string& title, const string& tooltip, int32_t kind,
                                                  tournament* tour)
{
    if (kind == tab_tournament) {
        // A tournament's own tab shows its schedule, not a game.
        strong_ref<tab_view_holder> holder = make_ref<tab_view_holder>();
        strong_ref<game_controller> c = make_ref<game_controller>(kind, config, unloader.get(), &holder->view, true);
        if (!c)
            return c;
        c->view_owner = strong_ref<ref_counted>(holder.get());
        c->state.tour = strong_ref<tournament>(tour);
        add_tab(c, title, tooltip, kind, tour, nullptr);
        return c;
    }
    // Every other tab is a game tab with its board, players, move list, tags and graphs.
    strong_ref<game_tab> page = make_ref<game_tab>(config, kind != tab_scratchpad);
    strong_ref<game_controller> c =
        page ? make_ref<game_controller>(kind, config, unloader.get(), page.get(), kind != tab_scratchpad)
             : strong_ref<game_controller>();
    if (!c)
        return c;
    c->view_owner = strong_ref<ref_counted>(page.get());
    c->state.tour = strong_ref<tournament>(tour);
    page->attach(*c);
    add_tab(c, title, tooltip, kind, tour, page.get());
    if (tab_record* r = find_tab(c.get()))
        place_game_views(*page, r->button.get());
    return c;
}

void main_layout::add_tab(const strong_ref<game_controller>& c, const string& title, const string& tooltip,
                          int32_t kind, tournament* tour, game_tab* game)
{
    ++tab_counter;
    // The tab's game names its opening (the "ECO" and "Opening" tags) as it goes.
    if (c && c->game && eco && c->game->eco != eco) {
        c->game->eco = eco;
        c->game->classify_eco();
    }
    tab_record record;
    record.id = tab_counter;
    record.kind = kind;
    record.title = title;
    record.controller = c;
    record.game = strong_ref<game_tab>(game);
    strong_ref<widget> board_view(game ? static_cast<widget*>(game->board_view()) : nullptr);
    if (!game && kind != tab_tournament && board_box) {
        ui_board_params bp;
        bp.position = &c->position;
        bp.config = config;
        board_view = make_ref<ui_board>(bp);
    }
    // The tab's board, players bar and material line go to the main window's holders,
    // hidden until they are pages of the tab's button, as the dock pages are
    // (place_dock_page): a tab opened behind the current one changes nothing on screen
    // but the tab bar.
    widget* placed[3] = {};
    auto place = [&placed](int32_t slot, layout* box, widget* view) {
        if (!box || !view)
            return;
        view->change_hide_count(1);
        if (box->add(view, size_weight(1.0f)))
            placed[slot] = view;
        else
            view->change_hide_count(-1);
    };
    place(0, board_box, board_view.get());
    if (placed[0])
        record.board_view = board_view;
    if (game) {
        place(1, players_holder(), game->players());
        show_players_holder();
        place(2, material_box, game->material_view());
        if (material_box)
            material_box->set_visible(!config || !config->general || config->general->material_info);
    }

    if (tab_bar) {
        button_params p;
        p.caption = title;
        p.icon_name = string("*simple_tab_close");
        p.flags = flag_text_left;
        if (kind == tab_tournament_game && tour && tour->settings.quiet)
            p.flags |= flag_hidden;
        button* b = tab_bar->add_tab(p, kind == tab_tournament);
        p.destroy();
        if (b) {
            if (!tooltip.is_empty())
                b->set_tooltip_string(tooltip);
            for (widget* view : placed)
                if (view)
                    tab_bar->add_page_widget(view, b);
            weak_ref weak_controller(c.get());
            b->on_click = delegate<void()>([this, b, weak_controller]() mutable {
                tab_bar->select_tab(b);
                if (strong_ref<game_controller> ctl = weak_controller.lock_as<game_controller>())
                    select_tab(ctl.get());
            });
            b->on_icon_click = delegate<void()>([this, weak_controller]() mutable {
                if (strong_ref<game_controller> ctl = weak_controller.lock_as<game_controller>())
                    close_tab(ctl.get(), false);
            });
            record.button = strong_ref<button>(b);
        }
    }
    for (widget* view : placed)
        if (view)
            view->change_hide_count(-1);
    add_document_lists(record);
    if (c)
        bind_analysis_events(*c);
    tabs.push(record);
    button* b = record.button.get();
    bool take_selection = kind == tab_ordinary || kind == tab_scratchpad || kind == tab_tournament;
    if (kind == tab_tournament_game && tour && !tour->settings.quiet && b) {
        // A tournament game comes to the front unless another shown game is still on
        // (or in its last second); from the tournament's own tab only its first game
        // does, so the schedule stays in view while the user reads it.
        take_selection = true;
        tab_record* current = find_tab(current_tab.get());
        if (current && current->kind == tab_tournament && current_tab->close_countdown >= 0) {
            tournament* shown = current_tab->state.tour.get();
            if (shown && shown->first_view)
                shown->first_view = false;
            else
                take_selection = false;
        }
        for (const tab_record& other : tabs)
            if (other.kind == tab_tournament_game && other.controller.get() != c.get() && other.button &&
                other.button->is_visible() && other.controller->close_countdown >= 0)
                take_selection = false;
    }
    if (take_selection) {
        if (b)
            b->click();
        else
            select_tab(c.get());
    }
    update_tab_bar_visibility();
}

game_service& main_layout::games_service()
{
    if (game_starter)
        return *game_starter;
    game_starter = std::make_unique<game_service>(config, unloader.get(), scheduler.get());
    game_starter->user_message.bind_lambda([this](int level, text_ref text) { post_user_message(level, text); });
    game_starter->start_failed.bind_lambda([this](game_controller& c) {
        // The failed game's tab closes after the frame; its pairing was queued again.
        weak_ref self(this);
        weak_ref game_ref(&c);
        app->post_after_frame(main_thread_callable([self, game_ref]() mutable {
            strong_ref<main_layout> ml = self.lock_as<main_layout>();
            strong_ref<game_controller> g = game_ref.lock_as<game_controller>();
            if (ml && g)
                ml->close_tab(g.get(), false);
        }));
        take_service_pause();
        update_active_games();
        if (schedule_list)
            schedule_list->redraw();
        // The failure and the engines' lines are in the console's log; a console on
        // screen already stays as it is.
        show_debug_console();
    });
    game_starter->tournament_view.bind_lambda([this](tournament&) -> game_view* {
        starting_view = make_ref<game_tab>(config);
        if (starting_view)
            starting_view->set_sound(static_cast<sound_player*>(sound));
        starting_kind = tab_tournament_game;
        return starting_view.get();
    });
    game_starter->game_created.bind_lambda([this](game_controller& c) {
        strong_ref<game_tab> view = static_cast<strong_ref<game_tab>&&>(starting_view);
        starting_view.reset();
        if (!view)
            return;  // a headless game
        strong_ref<game_controller> made(&c);
        // The tab drives the game; the service only starts it.
        for (int32_t i = 0; i < game_starter->games.count; ++i)
            if (game_starter->games[i].get() == &c) {
                game_starter->games.remove_at(i);
                break;
            }
        made->view_owner = strong_ref<ref_counted>(view.get());
        view->attach(c);
        const new_game_settings& settings = c.state.settings;
        // An engine as White against a human: the human's side at the bottom.
        if (settings.engine_player[0] && !settings.engine_player[1] && view->board_view())
            view->board_view()->set_flipped(true);
        string title = string::format("%s vs %s", settings.white_name().c_str(), settings.black_name().c_str());
        weak_ref self(this);
        made->result_set.bind_lambda([self](game_controller& g, uint8_t code) mutable {
            strong_ref<main_layout> ml = self.lock_as<main_layout>();
            if (!ml || code < 1 || code > 3)
                return;
            tab_record* r = ml->find_tab(&g);
            if (!r)
                return;
            static const char* const results[] = {"1-0", "0-1", "\xC2\xBD-\xC2\xBD"};
            r->title = string::format("%s %s", r->title.c_str(), results[code - 1]);
            if (r->button)
                r->button->set_text(r->title);
            log_printf("game finished: %s", r->title.c_str());
            // The longer caption takes its room in the tab bar; nothing else moves.
            if (ml->tab_bar)
                ml->tab_bar->arrange();
        });
        if (starting_kind == tab_tournament_game) {
            made->tournament_game_done.bind_lambda([self](tournament&) mutable {
                if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
                    ml->start_games_after_release();
            });
            // A finished tournament game's tab goes when its controller asks.
            weak_ref game_ref(&c);
            // Posted: the request comes from the controller's update, inside the loop
            // over the tabs.
            made->close_requested.bind_lambda([self, game_ref]() mutable {
                main_thread_post([self, game_ref]() mutable {
                    strong_ref<main_layout> ml = self.lock_as<main_layout>();
                    strong_ref<game_controller> g = game_ref.lock_as<game_controller>();
                    if (ml && g)
                        ml->close_tab(g.get(), true);
                });
            });
        }
        add_tab(made, title, string(), starting_kind, c.state.tour.get(), view.get());
        if (tab_record* r = find_tab(&c))
            place_game_views(*view, r->button.get());
    });
    return *game_starter;
}

void main_layout::start_tournament_games()
{
    // A game tab made by the pass may run the main-thread queue, which can hold
    // another request for a pass: the running pass goes on starting games itself.
    if (in_start_pass)
        return;
    in_start_pass = true;
    take_service_pause();
    if (tournaments.count > 0 && !tournaments_paused) {
        game_service& service = games_service();
        // The service works on the window's list for this pass only: a copy kept after
        // it would hold a tournament the window has let go of (its lock and files).
        service.tournaments = tournaments;
        service.start_tournament_games();
        service.tournaments.clear();
    }
    sync_pause_check();
    in_start_pass = false;
}

void main_layout::start_games_after_release()
{
    // The finished game hands its engines and budget to the unloader after its
    // tournament was told. Once that is done a pass is tried at once (the unloader may
    // have returned the budget already); queued behind them, a second request comes
    // back to the main thread once the budget is free.
    weak_ref self(this);
    main_thread_post([self]() mutable {
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (!ml || !ml->unloader)
            return;
        ml->start_tournament_games();
        ml->unloader->post_callback(delegate<void()>([self]() mutable {
            main_thread_post_now([self]() mutable {
                if (strong_ref<main_layout> back = self.lock_as<main_layout>())
                    back->start_tournament_games();
            });
        }));
    });
}

void main_layout::take_service_pause()
{
    // A single game whose engine is missing or failed pauses every tournament; the
    // service marks its own flag, which the main window's flag takes over.
    if (game_starter && game_starter->tournaments_paused) {
        game_starter->tournaments_paused = false;
        tournaments_paused = true;
    }
}

bool main_layout::start_engine_game(const new_game_settings& settings, const opening_line* start)
{
    game_service& service = games_service();
    starting_view = make_ref<game_tab>(config);
    if (starting_view)
        starting_view->set_sound(static_cast<sound_player*>(sound));
    starting_kind = tab_ordinary;
    const bool started = starting_view && service.start_engine_game(settings, nullptr, start, -1, starting_view.get());
    starting_view.reset();
    take_service_pause();
    return started;
}

void main_layout::select_tab(game_controller* controller)
{
    if (current_tab.get() == controller)
        return;
    current_tab = strong_ref<game_controller>(controller);
    if (controller)
        show_tab_panel(controller);
    if (analysis_view)
        analysis_view->set_board(current_board());
    show_book_position();
}

void main_layout::close_tab(game_controller* controller, bool force)
{
    if (!controller)
        return;
    tab_record* record = find_tab(controller);
    if (!force && record) {
        const bool running_tour_game = record->kind == tab_tournament_game && controller->state.tour && !controller->is_over();
        const bool running_tour = record->kind == tab_tournament && controller->state.tour &&
                                  !controller->state.tour->is_finished();
        if (running_tour_game || running_tour)
            return;
    }
    if (record && record->kind == tab_tournament && controller->state.tour) {
        // The tabs of its games that are over would close after their countdown, which
        // "Pause tournaments" stops; they hold the tournament, so they go with it.
        const tournament* tour = controller->state.tour.get();
        array<strong_ref<game_controller>> over;
        for (const tab_record& t : tabs)
            if (t.kind == tab_tournament_game && t.controller && t.controller->state.tour.get() == tour &&
                t.controller->is_over())
                over.push(t.controller);
        for (strong_ref<game_controller>& g : over)
            close_tab(g.get(), true);
        record = find_tab(controller);
    }
    strong_ref<game_controller> hold(controller);
    closing_tabs.push(hold);
    controller->wait_start_job();
    if (record) {
        if (record->kind == tab_tournament) {
            for (int32_t i = 0; i < tournaments.count; ++i)
                if (tournaments.data[i].get() == controller->state.tour.get()) {
                    tournaments.remove_at(i);
                    break;
                }
            controller->state.tour.reset();
        }
        if (record->board_view)
            record->board_view->remove_from_parent();
        if (record->game)
            record->game->remove_views();
        remove_document_lists(*record);
        strong_ref<button> b = record->button;
        const bool was_current = current_tab.get() == controller;
        const int32_t index = int32_t(record - tabs.data);
        tabs.remove_at(index);
        if (b && tab_bar)
            tab_bar->remove_tab(b.get());  // selects the neighbour when b was selected
        if (was_current && current_tab.get() == controller)
            current_tab.reset();
    }
    if (tabs.count == 0)
        current_tab.reset();
    update_tab_bar_visibility();
}

void main_layout::show_scratchpad()
{
    for (tab_record& t : tabs)
        if (t.kind == tab_scratchpad) {
            if (t.controller)
                t.controller->clear_graphs();
            if (t.button)
                t.button->click();
            return;
        }
    if (strong_ref<game_controller> c = open_tab(string("scratchpad"), string(), tab_scratchpad, nullptr))
        c->clear_graphs();
}

void main_layout::add_to_recent(const string& text)
{
    path p = path::from_string(text);
    config->recent->add_recent_file(string(p.c_str()));
    config->recent->mark_dirty();
}

bool main_layout::open_file(const string& text)
{
    path p = path::from_string(text);
    p.relative_to_cwd_if_shorter();
    const string normalised(p.c_str());
    for (tab_record& t : tabs)
        if ((t.kind == tab_ordinary || t.kind == tab_tournament) && t.button &&
            t.button->get_tooltip().compare(normalised) == 0) {
            t.button->click();
            return true;
        }
    if (ends_with_nocase(normalised, "epd") || ends_with_nocase(normalised, "pgn")) {
        if (!file_exists(normalised))
            return false;
        add_to_recent(normalised);
        strong_ref<game_controller> c = open_tab(string(p.file_name().c_str()), normalised, tab_ordinary, nullptr);
        tab_record* r = find_tab(c.get());
        if (r && load_document(*r, normalised))
            return true;
        // A document that did not load leaves no empty tab behind, and the user hears
        // why.
        const ui_record_list* list = nullptr;
        if (r)
            list = ends_with_nocase(normalised, "epd") ? static_cast<const ui_record_list*>(r->epd_list.get())
                                                      : static_cast<const ui_record_list*>(r->pgn_list.get());
        if (list && list->refused()) {
            const string text = string::format("out of scheduler budget to load %s", normalised.c_str());
            log_printf_level(4, "%s", text.c_str());
            post_user_message(1, text.view());
        } else {
            report_error(string::format("failed to open %s", normalised.c_str()));
        }
        if (c)
            close_tab(c.get(), true);
        return false;
    }
    if (ends_with_nocase(normalised, "tour"))
        return load_tournament(text);
    log_printf_level(4, "unknown filename extension: %s", normalised.c_str());
    return false;
}

void main_layout::report_error(const string& text)
{
    log_printf_level(5, "%s", text.c_str());
    post_user_message(2, text.view());
}

bool main_layout::is_tournament_open(const string& name)
{
    if (name.is_empty())
        return false;
    string file = name;
    if (!ends_with_nocase(file, ".tour"))
        file = string::format("%s.tour", name.c_str());
    const string normalised(path::from_string(file).c_str());
    for (const strong_ref<tournament>& t : tournaments)
        if (t->tour_path.compare(normalised) == 0 || t->tour_path.compare(file) == 0 ||
            t->tour_file.compare(file) == 0 || t->tour_file.compare(normalised) == 0) {
            report_error(string::format("a tournament with same tournament file already open: %s", name.c_str()));
            return true;
        }
    return false;
}

bool main_layout::load_tournament(const string& text)
{
    if (!file_exists(text))
        return false;
    // Open here already: refused before the file is locked (by this very program).
    if (is_tournament_open(text))
        return false;
    string error;
    strong_ref<tournament> t = tournament::open(text, config, unloader.get(), &error);
    if (!t) {
        // The reason went to the log already: "failed to load tournament file %s", or
        // the file is in use by another run.
        post_user_message(2, error.view());
        return false;
    }
    if (is_tournament_open(t->tour_path))
        return false;
    tournaments.push(t);
    // The crosstable's layout and its anomaly notes come from the configuration, as
    // for a new tournament; the file keeps neither.
    refresh_crosstables();
    path shown = path::from_string(text);
    shown.relative_to_cwd_if_shorter();
    const string title = t->name.is_empty() ? string(path::from_string(text).file_name().c_str()) : t->name;
    open_tab(title, string(shown.c_str()), tab_tournament, t.get());
    add_to_recent(text);
    save_active_tours();
    // Where its file cannot be locked it is shown read-only (the log says why).
    if (t->read_only)
        post_user_message(1, t->read_only_notice.view());
    return true;
}

void main_layout::save_active_tours()
{
    recent_config& recent = *config->recent;
    recent.active_tours.clear();
    for (const strong_ref<tournament>& t : tournaments)
        if (!t->is_finished())
            recent.active_tours.push(t->tour_path);
    recent.mark_dirty();
}

void main_layout::not_available(const char* id)
{
    log_printf_level(4, "not available yet: %s", id);
}

}  // namespace orvane
