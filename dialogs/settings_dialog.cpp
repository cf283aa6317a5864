/*
 * Lays out the settings dialog: a page list on the left and the pages beside it, with only the
 * selected page visible. build runs on the first resize or arrange once a config exists. It
 * creates each page from the table with one shared context and moves the main window's callbacks
 * into the pages that use them. It then selects the page last remembered in the recent record.
 * Selecting a row saves its name and shows only that page. The dialog holds references on the
 * config and the sound player.
 */
#include "dialogs/settings_dialog.h"

#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "dialogs/settings_adjudication_page.h"
#include "dialogs/settings_analysis_page.h"
#include "dialogs/settings_appearance_page.h"
#include "dialogs/settings_book_page.h"
#include "dialogs/settings_concurrency_page.h"
#include "dialogs/settings_engines_page.h"
#include "dialogs/settings_general_page.h"
#include "dialogs/settings_page.h"
#include "dialogs/settings_paths_page.h"
#include "dialogs/settings_render_page.h"
#include "dialogs/settings_sprt_page.h"
#include "dialogs/settings_time_control_page.h"
#include "dialogs/settings_tournament_page.h"
#include "framework/audio/sound_player.h"
#include "framework/core/main_thread_queue.h"
#include "framework/ui/app_base.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

using page_maker = strong_ref<widget> (*)(const settings_page_context&);

// Creates a page of type T and returns it as a widget, matching the maker signature used by the
// table.
template <class T>
strong_ref<widget> make_page(const settings_page_context& c)
{
    strong_ref<T> p = make_ref<T>(c);
    return strong_ref<widget>(p.get());
}

struct page_row {
    const char* name;
    page_maker make;
};

// The pages, in the list's order.
const page_row page_table[settings_page_count] = {
    {"Adjudication", make_page<ui_adjudication_settings>},
    {"Analysis", make_page<ui_analysis_settings>},
    {"Appearance", make_page<ui_appearance>},
    {"Book", make_page<ui_book_settings>},
    {"Concurrency", make_page<ui_concurrency>},
    {"Engines", make_page<ui_engines>},
    {"General", make_page<ui_general>},
    {"Paths", make_page<ui_paths>},
    {"Rendering", make_page<ui_render_settings>},
    {"Sprt", make_page<ui_sprt_settings>},
    {"Time control", make_page<ui_tc_settings>},
    {"Tournament", make_page<ui_tournament_settings>},
};

}  // namespace

const char* settings_page_name(int32_t index)
{
    // An index outside the table gives an empty name.
    return index >= 0 && index < settings_page_count ? page_table[index].name : "";
}

ui_settings::ui_settings(const ui_settings_params& p)
    : config(p.config),
      sound(p.sound),
      scheduler(p.scheduler),
      on_players_position_changed(p.on_players_position_changed),
      on_engine_panel_order_changed(p.on_engine_panel_order_changed),
      on_tournament_settings_changed(p.on_tournament_settings_changed),
      on_render_settings_changed(p.on_render_settings_changed),
      on_engine_logos_changed(p.on_engine_logos_changed),
      on_multipv_arrows_changed(p.on_multipv_arrows_changed)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
    if (sound)
        sound->add_ref();
}

ui_settings::~ui_settings()
{
    // Pages are cleared first, then the callbacks are reset, and then the references are released.
    pages.clear();
    on_players_position_changed.reset();
    on_engine_panel_order_changed.reset();
    on_tournament_settings_changed.reset();
    on_render_settings_changed.reset();
    on_engine_logos_changed.reset();
    on_multipv_arrows_changed.reset();
    sound_player::release(sound);
    sound = nullptr;
    if (config)
        config_set::release(config);
    config = nullptr;
}

void ui_settings::on_resize(const rect&)
{
    // build returns immediately once `root` exists, so only the first call builds.
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_settings::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_settings::on_attached(widget*)
{
    // Focus is moved in a posted call through a weak reference, so a dialog closed before the call
    // runs is skipped. Without an app, the general main-thread queue is used.
    weak_ref self(this);
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_settings> d = self.lock_as<ui_settings>();
        if (d && d->page_list)
            d->page_list->set_focus();
    });
    if (app_base* a = get_app())
        a->post_main_thread(std::move(focus));
    else
        main_thread_post(std::move(focus));
}

void ui_settings::build()
{
    // With no config nothing is built, and a later resize tries again.
    if (root || !config)
        return;
    layout_params rp;
    rp.spacing = 0;
    rp.margin = 5;
    strong_ref<layout> r = layout::vertical(rp);
    layout_params hp;
    hp.spacing = 4;
    hp.margin = 5;
    strong_ref<layout> h = layout::horizontal(hp);
    r->add(h.get(), size_weight(1));

    listbox_params lp;
    lp.options.translate_text = 1;
    strong_ref<listbox> list = make_ref<listbox>(lp);
    lp.destroy();
    list->set_name(string("settings.pages"));
    h->add(list.get(), size_px(160));
    page_list = list.get();

    settings_page_context context;
    context.config = config;
    context.sound = sound;
    context.scheduler = scheduler;
    // Pages whose maker returns null are skipped. List rows are built from `pages`, so row indices
    // still match `pages` indices.
    for (int32_t i = 0; i < settings_page_count; ++i) {
        strong_ref<widget> page = page_table[i].make(context);
        if (!page)
            continue;
        page->set_name(string(page_table[i].name));
        page->set_visible(false);
        h->add(page.get(), size_weight(1));
        settings_page_entry e;
        e.name = string(page_table[i].name);
        e.page = page.get();
        pages.push(e);
    }
    // The callbacks are moved, so each one ends up with exactly one page.
    wire_pages();

    for (const settings_page_entry& e : pages) {
        listbox_row row;
        row.text = e.name;
        list->add_row(row);
    }
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // The handler is bound before the first select, so that selection goes through
    // on_page_selected.
    list->on_select_changed = delegate<void()>([this] { on_page_selected(); });
    int32_t first = -1;
    if (config->recent)
        first = list->find_row(config->recent->last_settings_page.view());
    // A missing or unknown remembered name falls back to the first page.
    list->select(first < 0 ? 0 : first);
}

void ui_settings::wire_pages()
{
    // The cast yields null when the page is absent or of another type, and wiring is then skipped.
    if (ui_appearance* a = dynamic_cast<ui_appearance*>(page("Appearance"))) {
        a->on_players_above_board = std::move(on_players_position_changed);
        a->on_white_engine_above = std::move(on_engine_panel_order_changed);
        a->on_show_engine_logos = std::move(on_engine_logos_changed);
        a->on_multipv_arrows = std::move(on_multipv_arrows_changed);
    }
    if (ui_tournament_settings* t = dynamic_cast<ui_tournament_settings*>(page("Tournament")))
        t->on_changed = std::move(on_tournament_settings_changed);
    if (ui_render_settings* r = dynamic_cast<ui_render_settings*>(page("Rendering")))
        r->on_changed = std::move(on_render_settings_changed);
    // An engine added, edited or removed on the Engines page shows in the Analysis
    // page's list of installed engines.
    if (ui_engines* e = dynamic_cast<ui_engines*>(page("Engines"))) {
        // Through the weak reference, the Engines callback does nothing once the Analysis page is
        // gone.
        weak_ref analysis(page("Analysis"));
        e->on_changed = delegate<void()>([analysis]() mutable {
            if (strong_ref<ui_analysis_settings> a = analysis.lock_as<ui_analysis_settings>())
                a->refresh_installed();
        });
    }
}

void ui_settings::on_page_selected()
{
    const int32_t selected = page_list ? page_list->selected_row() : -1;
    // A selection outside `pages` changes nothing.
    if (selected < 0 || selected >= pages.count)
        return;
    if (config && config->recent) {
        config->recent->last_settings_page = pages.data[selected].name;
        config->recent->mark_dirty();
    }
    for (int32_t i = 0; i < pages.count; ++i)
        pages.data[i].page->set_visible(i == selected);
}

void ui_settings::engine_list_changed()
{
    if (ui_analysis_settings* a = dynamic_cast<ui_analysis_settings*>(page("Analysis")))
        a->refresh_installed();
}

// A linear search by name that returns null when no page has it.
widget* ui_settings::page(const char* name) const
{
    for (const settings_page_entry& e : pages)
        if (e.name == string(name))
            return e.page;
    return nullptr;
}

// Returns the index of the first visible page, or -1 when none is visible (as before build).
int32_t ui_settings::shown_page() const
{
    for (int32_t i = 0; i < pages.count; ++i)
        if (pages.data[i].page->is_visible())
            return i;
    return -1;
}

}  // namespace orvane
