/*
 * Lists the open tournament tabs of a shared tab array in a virtual listbox and forwards
 * activation of a row as that tab's id. Every frame, update takes a fresh snapshot of tab ids and
 * per-tournament counts and redraws only when the snapshot differs from the last one. The row
 * count comes from that snapshot, but each row looks its tournament up again by id when it is
 * drawn. build runs from arrange while the widget has no child.
 */
#include "app_shell/ui_tour_overview.h"

#include "app_shell/main_layout.h"
#include "configuration/config_set.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"
#include "games/game_controller.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

namespace {

// Linear search by tab id. A null list, no matching id, or a tab without a controller all give
// null.
tournament* tournament_of_tab(const array<tab_record>* tabs, uint64_t id)
{
    if (!tabs)
        return nullptr;
    for (const tab_record& t : *tabs)
        if (t.id == id)
            return t.controller ? t.controller->state.tour.get() : nullptr;
    return nullptr;
}

}  // namespace

ui_tour_overview::ui_tour_overview(const tour_overview_params& p) : tabs(p.tabs), config(p.config)
{
    set_wants_frames(true);
    add_flags(flag_fill_window);
    // The reference taken here is dropped in the destructor through config_set::release.
    if (config)
        config->add_ref();
}

ui_tour_overview::~ui_tour_overview()
{
    on_open_tab.reset();
    if (config)
        config_set::release(config);
}

void ui_tour_overview::arrange()
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

void ui_tour_overview::build()
{
    if (child_count() > 0)
        return;
    layout_params lp;
    lp.spacing = 4;
    lp.margin = 5;
    strong_ref<layout> root = layout::horizontal(lp);
    strong_ref<layout> column = layout::vertical(lp);
    root->add(column.get(), size_weight(1));
    listbox_params list_params;
    list_params.options.is_virtual = 1;
    list_params.on_double_click = delegate<void(int32_t)>([this](int32_t row) { on_activate_row(row); });
    list_params.on_activate = list_params.on_double_click;
    strong_ref<listbox> l = make_ref<listbox>(list_params);
    list_params.destroy();
    l->set_name(string("tournaments"));
    l->set_tooltip("double-click to open tournament tab");
    // The row count comes from the last snapshot taken in update, not from the live tab list.
    l->row_count_source = delegate<int32_t()>([this] { return tab_ids.count; });
    l->is_row_listed = delegate<bool(int32_t)>([](int32_t) { return true; });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t row, const rect& r, uint32_t background, uint32_t text) {
            draw_row(pc, row, r, background, text);
        });
    list = l.get();
    column->add(l.get(), size_weight(1));
    label_params title;
    title.text = string("Active tournaments:");
    title.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> heading = make_ref<label>(title);
    title.destroy();
    column->add(heading.get(), size_px(20));
    add_child(root.get());
}

void ui_tour_overview::update(const frame_time&)
{
    if (!tabs)
        return;
    array<uint64_t> ids;
    array<int32_t> running, finished;
    // Only tournament tabs are listed. A tab whose controller has no tournament still gets a row,
    // with counts 0 and 0.
    for (const tab_record& t : *tabs) {
        if (t.kind != tab_tournament)
            continue;
        tournament* tour = t.controller ? t.controller->state.tour.get() : nullptr;
        ids.push(t.id);
        running.push(tour ? tour->running.count() : 0);
        finished.push(tour ? tour->finished_count : 0);
    }
    // A changed length, a replaced or reordered tab, or a changed count marks a change; for
    // example, running games dropping from 2 to 1 triggers one redraw. The arrays are moved in
    // either way, so the next frame compares against this one.
    bool changed = ids.count != tab_ids.count;
    for (int32_t i = 0; !changed && i < ids.count; ++i)
        changed = ids[i] != tab_ids[i] || running[i] != running_counts[i] || finished[i] != finished_counts[i];
    tab_ids = static_cast<array<uint64_t>&&>(ids);
    running_counts = static_cast<array<int32_t>&&>(running);
    finished_counts = static_cast<array<int32_t>&&>(finished);
    if (changed && list)
        list->redraw();
}

bool ui_tour_overview::row_texts(int32_t row, string out[5]) const
{
    if (row < 0 || row >= tab_ids.count)
        return false;
    // The tab may have closed since the snapshot. The row then gets no texts, and draw_row leaves
    // it blank.
    tournament* t = tournament_of_tab(tabs, tab_ids[row]);
    if (!t)
        return false;
    out[0] = t->display_name;
    out[1] = string::format("active: %d", t->running.count());
    out[2] = string::format("games: %d/%d", t->finished_count, t->pairings.pairings.count);
    out[3] = string::format("log: %s", t->settings.log ? "yes" : "no");
    out[4] = string::format("paused: %s", t->paused ? "yes" : "no");
    return true;
}

void ui_tour_overview::draw_row(paint_context& pc, int32_t row, const rect& r, uint32_t background, uint32_t text)
{
    if (!pc.cv || r.x1 <= r.x0)
        return;
    string cells[5];
    if (!row_texts(row, cells))
        return;
    tournament* t = tournament_of_tab(tabs, tab_ids[row]);
    // row_texts just found this tournament by the same id, so t is non-null here. The strong
    // reference keeps it alive while the row draws.
    strong_ref<tournament> hold(t);
    const bool active = t->running.count() > 0;
    const uint32_t colour = active ? schedule_tint(0xff4060a0u, text, background) : text;
    font* f = get_font(active ? 1 : 0);
    if (!f)
        f = get_font(0);
    // The shares add up to 5, so dividing by 5 gives 40, 20, 20, 10 and 10 percent. A 500-pixel
    // row gets cells of 200, 100, 100, 50 and 50.
    static const double shares[5] = {2, 1, 1, 0.5, 0.5};
    const rect clip = pc.cv->get_clip();
    const double width = double(r.x1 - r.x0);
    double x = r.x0;
    for (int32_t i = 0; i < 5; ++i) {
        const double w = width * shares[i] / 5.0;
        // x is kept in doubles and only the box edges are rounded, so neighbouring cells share an
        // edge without drifting.
        rect box{round_px(x), r.y0, round_px(x + w), r.y1};
        x += w;
        fitted_text placed;
        const text_ref words = cells[i].view();
        if (!f || !fit_text(placed, f, words, box, 0.0f, 1.25f, 1.0))
            continue;
        // The saved clip is restored before narrowing, so each cell is clipped to its own box
        // rather than to the previous one. The final restore leaves the canvas clip as it was.
        pc.cv->set_clip(clip);
        pc.cv->narrow_clip(box);
        draw_fitted_text(*pc.cv, f, words, placed, colour);
    }
    pc.cv->set_clip(clip);
}

void ui_tour_overview::on_activate_row(int32_t row)
{
    // Passes the tab id, not the row. Does nothing for an out-of-range row or when no handler is
    // set.
    if (row >= 0 && row < tab_ids.count && !on_open_tab.is_empty())
        on_open_tab(tab_ids[row]);
}

}  // namespace orvane
