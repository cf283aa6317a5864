/*
 * Builds the form pieces that tournament dialogs share: the type chooser, the Cycles, Rounds and
 * Seeds spin boxes, the grey preview label, the players list and the installed-engines column with
 * its live filter. show_pairing_preview connects the pairing count to Ok: the preview decides both
 * the label's text and whether Ok is enabled, with its refusal as the tooltip. The remaining
 * helpers act on a participant_columns record filled in as the columns are built. They refresh the
 * Elo details of both lists after a rating changes and open engine details for the selected
 * player.
 */
#include "dialogs/tournament_form.h"

#include "configuration/sprt_config.h"
#include "dialogs/pairing_preview.h"
#include "dialogs/tournament_participants.h"
#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

const char* const tournament_type_names[5] = {"Round robin", "Gauntlet", "Sprt", "Team match", "Swiss"};

// Worked examples: 2.5 rounds to 3, which is odd, so the result is 4. 6.4 gives 6. -3 gives -2,
// because fmod(-3, 2) is -1.
double even_cycles(double value)
{
    double r = std::round(value);
    if (std::fmod(r, 2.0) != 0)
        r += 1;
    return r;
}

strong_ref<combobox> make_type_chooser(const string& name)
{
    strong_ref<combobox> type = make_ref<combobox>(combobox_params());
    type->set_name(name);
    // Rows are added in array order, so a row's index equals the type value it stands for.
    for (const char* text : tournament_type_names) {
        listbox_row row;
        row.text = string(text);
        type->list->add_row(row);
    }
    return type;
}

strong_ref<spinbox> make_count_spin(double value, double max, bool even, const string& name)
{
    spinbox_params p;
    p.integer = 1;
    // Even counts start at 2 and step by 2, and the filter snaps typed values to even ones. Other
    // counts start at 1 and step by 1.
    p.min = even ? 2 : 1;
    p.max = max;
    p.step = even ? 2 : 1;
    p.value = value;
    if (even)
        p.filter = delegate<double(double)>(even_cycles);
    strong_ref<spinbox> spin = make_ref<spinbox>(p);
    spin->set_name(name);
    return spin;
}

label* add_preview_label(layout& column, const string& name)
{
    strong_ref<label> preview = form_label("");
    preview->set_name(name);
    make_grey(*preview);
    column.add(preview.get(), size_px(20));
    return preview.get();
}

void show_pairing_preview(const pairing_request& request, int32_t swiss_rounds, const sprt_set* sprt, button& ok,
                          label& preview)
{
    const pairing_preview p = compute_pairing_preview(request, swiss_rounds, sprt);
    // The tooltip is cleared when there is no refusal, so an old reason does not stay on a
    // re-enabled Ok.
    ok.set_tooltip(p.refusal ? p.refusal : "");
    ok.set_enabled(p.refusal == nullptr);
    string_builder b;
    // The text reads like "(6 games, 6 rounds)".
    format_pairing_preview(p, b);
    preview.set_text(string::from_text_ref(b.view()));
}

strong_ref<listbox> make_player_list(const string& name)
{
    listbox_params p;
    strong_ref<listbox> list = make_ref<listbox>(p);
    list->set_name(name);
    return list;
}

strong_ref<layout> build_installed_column(participant_columns& out, const string& prefix)
{
    strong_ref<layout> column = form_column();

    strong_ref<layout> top = form_row(4);
    strong_ref<label> caption = form_label("Installed engines:");
    caption->set_name(string::format("%s.installed_label", prefix.c_str()));
    out.installed_label = caption.get();
    top->add(caption.get(), size_weight(1));
    edit_params ep;
    strong_ref<edit> filter = make_ref<edit>(ep);
    filter->set_name(string::format("%s.filter", prefix.c_str()));
    out.filter = filter.get();
    top->add(filter.get(), size_weight(1));
    column->add(top.get(), size_px(20));

    strong_ref<listbox> list = make_player_list(string::format("%s.installed", prefix.c_str()));
    out.installed = list.get();
    listbox* raw = list.get();
    edit* filter_raw = filter.get();
    // Each change to the edit's text is passed to the installed list as its filter.
    filter->on_change = delegate<void()>([raw, filter_raw] { raw->set_filter(filter_raw->text); });
    column->add(list.get(), size_weight(1));
    return column;
}

void refresh_columns_elo(participant_columns& lists, const engine_list* engines)
{
    // Either list may be unset, and an unset list is skipped.
    if (lists.players)
        refresh_player_elo(*lists.players, engines);
    if (lists.installed)
        refresh_player_elo(*lists.installed, engines);
}

void open_selected_player_details(widget& over, config_set* config, const participant_columns& lists,
                                  const delegate<void()>& elo_changed)
{
    // With no players list, or no selected row, nothing opens.
    const int32_t row = lists.players ? lists.players->selected_row() : -1;
    if (row < 0)
        return;
    open_player_details(over, config, lists.players->row(row)->text, elo_changed);
}

}  // namespace orvane
