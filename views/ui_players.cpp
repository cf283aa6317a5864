/*
 * Builds the players bar on its first arrange: a horizontal layout of an optional logo, one column
 * per side with evaluation, clock and name labels, and another optional logo. State lives in the
 * public fields (names, clocks, evals, running flags, side to move). Each setter changes the field
 * first and then the label if it exists, so values set before build are shown when build reads
 * them. Running clocks are counted down by update, which the bar receives only while start_clock
 * has asked for frames.
 */
#include "views/ui_players.h"

#include "configuration/appearance_config.h"
#include "engines/logo_cache.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/layout.h"
#include "framework/ui/theme.h"

#include <cmath>

namespace orvane {

using namespace tessel;

void append_clock_text(string_builder& out, double x)
{
    if (!std::isfinite(x)) {
        out.append_bytes("--", 2);
        return;
    }
    // Tenths of a second; values beyond any clock are held at a large count instead of
    // overflowing the conversion.
    double tenths = std::floor((x > 0 ? x : 0) * 10);
    int64_t t = tenths < 1e15 ? int64_t(tenths) : int64_t(1e15);
    // For example, 3725.4 s gives 37254 tenths, h 1, m 62 % 60 = 2 and s 3725 % 60 = 5, shown as
    // 1:02:05; 59.97 s gives 599 tenths and 0:59.9.
    int64_t h = t / 36000, m = (t / 600) % 60, s = (t / 10) % 60;
    if (h > 0)
        out.appendf("%lld:%02d:%02d", (long long)h, int(m), int(s));
    else if (m >= 1)
        out.appendf("%d:%02d", int(m), int(s));
    else
        out.appendf("%d:%02d.%01d", 0, int(s), int(t % 10));
}

ui_players::ui_players(const players_params& p)
{
    label_flags = p.flags;
    // The caller's flags go to the bar and, through label_flags, to every label built later.
    flags |= p.flags | flag_fill_window;
    for (int32_t side = 0; side < 2; ++side) {
        names[side] = p.names[side];
        clocks[side] = p.clocks[side];
    }
    cache = strong_ref<logo_cache>(p.cache);
    appearance = p.appearance;
    if (appearance)
        appearance->add_ref();
}

ui_players::~ui_players()
{
    if (appearance)
        appearance_config::release(appearance);
}

void ui_players::arrange()
{
    if (child_count() == 0)
        build();
    // The root layout, the only child build adds, is stretched over the whole bar.
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

void ui_players::build()
{
    if (child_count() > 0)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 0;
    rp.r = rect{0, 0, 1, 1};
    strong_ref<layout> root = layout::horizontal(rp);
    add_child(root.get());
    uint32_t text_flags = label_flags | flag_text_center_x | flag_text_center_y;
    auto make_label = [&](const string& text) {
        label_params lp;
        lp.flags = text_flags;
        lp.text = text;
        strong_ref<label> l = make_ref<label>(lp);
        lp.destroy();
        return l;
    };
    auto make_logo = [&](int32_t side) {
        if (!cache.get())
            return;
        ui_logo_params gp;
        gp.cache = cache;
        logos[side] = make_ref<ui_logo>(gp);
        // Logos start hidden; update_logos lowers the hide count when they should show.
        logos[side]->change_hide_count(1);
        root->add(logos[side].get(), size_weight(0.25f));
    };
    make_logo(0);
    for (int32_t side = 0; side < 2; ++side) {
        layout_params cp;
        cp.spacing = 0;
        cp.margin = 5;
        strong_ref<layout> column = layout::vertical(cp);
        root->add(column.get(), size_weight(1));
        // Stacked from the bottom: evaluation, clock row, name.
        eval_labels[side] = make_label(string());
        column->add(eval_labels[side].get(), size_weight(0.75f));
        layout_params kp;
        strong_ref<layout> clock_row = layout::horizontal(kp);
        column->add(clock_row.get(), size_weight(0.75f));
        clock_row->add(make_ref<spacer>().get(), size_weight(0.3f));
        clock_labels[side] = make_label(string());
        clock_row->add(clock_labels[side].get(), size_weight(1));
        clock_row->add(make_ref<spacer>().get(), size_weight(0.3f));
        name_labels[side] = make_label(names[side]);
        column->add(name_labels[side].get(), size_weight(1));
    }
    make_logo(1);
    // The labels were created empty; these calls fill the clocks and the highlight from the stored
    // fields, and the evaluation labels start hidden.
    refresh_clock(0);
    refresh_clock(1);
    apply_highlight();
    update_eval_labels(false);
}

void ui_players::refresh_clock(int32_t side)
{
    if (!clock_labels[side].get())
        return;
    string_builder b;
    append_clock_text(b, clocks[side]);
    // This runs every frame for a running clock, so the label is changed only when the shown text
    // differs, for example once per tenth below a minute.
    if (clock_labels[side]->text.view().equals(b.view()))
        return;
    clock_labels[side]->set_text(string(b.c_str()));
}

uint32_t ui_players::highlight_colour(uint32_t edit)
{
    // The contrast colour at half intensity in linear light, alpha 0xCF.
    uint32_t c = theme::contrast_color(edit);
    uint32_t half = color_mix(0xFF000000u, c, 128);
    return (half & 0x00FFFFFFu) | 0xCF000000u;
}

void ui_players::apply_highlight()
{
    theme* t = get_theme();
    uint32_t on = t ? highlight_colour(t->edit) : 0;
    for (int32_t side = 0; side < 2; ++side) {
        if (!clock_labels[side].get())
            continue;
        // A side without a finite clock is never lit, even when it is to move.
        bool lit = side == side_to_move && std::isfinite(clocks[side]);
        clock_labels[side]->set_background_color(lit ? on : 0);
    }
}

uint32_t ui_players::eval_colour(player_eval e, uint32_t listbox)
{
    uint32_t tint = 0xFFA0A0A0u;  // neutral
    // Beyond half a pawn either way the tint turns green or red. The tint is then averaged with
    // the list background's contrast colour and made opaque.
    if (e.valid && e.centipawns > 50)
        tint = 0xFF40B040u;
    else if (e.valid && e.centipawns < -50)
        tint = 0xFFFF4040u;
    uint32_t t = theme::contrast_color(listbox) | 0xFF000000u;
    return color_mix(t, tint, 128) | 0xFF000000u;
}

void ui_players::refresh_eval(int32_t side, bool force)
{
    label* l = eval_labels[side].get();
    if (!l)
        return;
    string_builder b;
    // 137 centipawns print as 1.37; an invalid evaluation leaves the label empty.
    if (evals[side].valid)
        b.appendf("%0.2lf", evals[side].centipawns / 100.0);
    theme* t = get_theme();
    uint32_t colour = eval_colour(evals[side], t ? t->listbox : 0xFF303030u);
    // force is passed when the labels are shown again, so the style override is reapplied even if
    // the text and colour match.
    if (!force && l->text.view().equals(b.view()) && colour == eval_colours[side])
        return;
    eval_colours[side] = colour;
    widget_override_info o;
    o.text_color = colour;
    o.has_text_color = 1;
    o.font = 1;
    o.has_font = 1;
    l->set_style_override(o);
    l->set_text(string(b.c_str()));
}

void ui_players::update(const frame_time& t)
{
    for (int32_t side = 0; side < 2; ++side) {
        if (!clock_running[side] || !std::isfinite(clocks[side]))
            continue;
        // The clock may drop below zero, which append_clock_text shows as 0:00.0; ask_frame
        // requests the next frame while a clock still runs.
        clocks[side] -= t.delta;
        refresh_clock(side);
        ask_frame();
    }
}

void ui_players::on_style_changed() { apply_highlight(); }

void ui_players::set_name(int32_t side, const string& text)
{
    if (side < 0 || side > 1)
        return;
    names[side] = text;
    if (name_labels[side].get())
        name_labels[side]->set_text(text);
}

void ui_players::set_logo(int32_t side, const string& path)
{
    if (side >= 0 && side <= 1)
        logo_names[side] = path;
}

void ui_players::update_logos()
{
    if (!cache.get() || !appearance)
        return;
    // One decision covers both sides, so both logos show or hide together even if only one path is
    // set.
    bool show = appearance->show_engine_logos && (!logo_names[0].is_empty() || !logo_names[1].is_empty());
    for (int32_t side = 0; side < 2; ++side) {
        ui_logo* g = logos[side].get();
        if (!g)
            continue;
        if (show)
            g->set_logo(logo_names[side]);
        // hide_count moves by one only on a change, so repeated calls do not stack hides.
        bool visible = g->hide_count <= 0;
        if (visible != show)
            g->change_hide_count(show ? -1 : 1);
    }
}

void ui_players::set_clock(int32_t side, double seconds)
{
    if (side < 0 || side > 1)
        return;
    clocks[side] = seconds;
    refresh_clock(side);
    // Setting a clock to or from infinity changes whether the side to move is lit.
    if (side == side_to_move)
        apply_highlight();
}

void ui_players::start_clock(int32_t side)
{
    if (side >= 0 && side <= 1)
        clock_running[side] = true;
    // A running clock counts down every frame, also in a tab not shown.
    set_wants_frames(clock_running[0] || clock_running[1]);
}

void ui_players::stop_clock(int32_t side)
{
    if (side >= 0 && side <= 1)
        clock_running[side] = false;
    // Frames stay wanted while the other side's clock still runs.
    set_wants_frames(clock_running[0] || clock_running[1]);
}

void ui_players::set_eval(int32_t side, player_eval e)
{
    if (side < 0 || side > 1)
        return;
    player_eval& old = evals[side];
    // Two invalid evaluations count as equal whatever their centipawns, so no refresh happens.
    if ((!old.valid && !e.valid) || (old.valid && e.valid && old.centipawns == e.centipawns))
        return;
    old = e;
    // Hidden labels are not touched; update_eval_labels(true) refreshes them later.
    if (evals_shown)
        refresh_eval(side, false);
}

void ui_players::update_eval_labels(bool show)
{
    evals_shown = show;
    for (int32_t side = 0; side < 2; ++side) {
        label* l = eval_labels[side].get();
        if (!l)
            continue;
        bool visible = l->hide_count <= 0;
        if (visible != show)
            l->change_hide_count(show ? -1 : 1);
        if (show)
            refresh_eval(side, true);
    }
}

void ui_players::set_side_to_move(int32_t side)
{
    // An unchanged side returns early, skipping the redraws and the highlight pass.
    if (side < 0 || side > 1 || side == side_to_move)
        return;
    side_to_move = side;
    for (int32_t s = 0; s < 2; ++s)
        if (clock_labels[s].get())
            clock_labels[s]->redraw();
    apply_highlight();
}

void ui_players::mirror(const ui_players& other)
{
    for (int32_t side = 0; side < 2; ++side) {
        if (names[side] != other.names[side])
            set_name(side, other.names[side]);
        // NaN never equals itself, so the second test keeps two NaN clocks from refreshing the
        // label on every call.
        if (!(clocks[side] == other.clocks[side]) &&
            !(std::isnan(clocks[side]) && std::isnan(other.clocks[side]))) {
            clocks[side] = other.clocks[side];
            refresh_clock(side);
        }
        // set_eval refreshes only a changed evaluation, and only while this bar shows them.
        set_eval(side, other.evals[side]);
    }
    // The side is copied as is; apply_highlight below relights the clocks for it.
    side_to_move = other.side_to_move;
    apply_highlight();
}

}  // namespace orvane
