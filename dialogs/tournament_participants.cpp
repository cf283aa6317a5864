/*
 * Keeps the players and installed-engines list boxes in step with the engine list. Each row holds
 * an engine's name as its text and its Elo as its detail; the detail is empty when the Elo is 0 or
 * less. Rows are added without duplicates and can be refreshed, moved, sorted by Elo and summed
 * into the players label. Before a start, check_engine_paths finds the first participant whose
 * engine is missing or unavailable. The override panel writes each box straight into
 * tournament_settings and then calls `changed`. Participant lists are saved and loaded as JSON
 * arrays of names; failures are logged and posted to the user with code 2.
 */
#include "dialogs/tournament_participants.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/tournament_settings.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/json_file.h"
#include "framework/io/path.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/message_box.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// An Elo of 0 or less gives an empty text, so it shows as a blank detail.
string elo_text(int32_t elo) { return elo > 0 ? string::format("%d", elo) : string(); }

const engine_entry* known(const engine_list* engines, const string& name)
{
    // With no engine list, no name is known.
    return engines ? engines->find(name.view()) : nullptr;
}

// A copy of a row with another Elo text.
listbox_row with_detail(const listbox_row& r, const string& detail)
{
    listbox_row out = r;
    out.detail = detail;
    return out;
}

}  // namespace

array<string> list_texts(const listbox& list)
{
    array<string> out;
    for (int32_t i = 0; i < list.get_row_count(); ++i)
        out.push(list.row(i)->text);
    return out;
}

void fill_installed_engines(listbox& list, const engine_list* engines)
{
    list.clear();
    for (int32_t i = 0; engines && i < engines->count(); ++i) {
        const engine_entry& e = engines->entries[i];
        listbox_row row;
        row.text = e.name;
        row.detail = elo_text(e.elo);
        list.add_row(row);
    }
    list.sort_rows();
}

bool add_player_row(listbox& players, const string& name, const string& elo)
{
    // Returns false and adds nothing when the name is empty or already listed. This is how a
    // repeated name ends up in the list only once.
    if (name.is_empty() || players.find_row(name.view()) >= 0)
        return false;
    listbox_row row;
    row.text = name;
    row.detail = elo;
    players.add_row(row);
    return true;
}

void refresh_player_elo(listbox& players, const engine_list* engines)
{
    for (int32_t i = 0; i < players.get_row_count(); ++i) {
        const listbox_row* r = players.row(i);
        // Rows for engines that are not installed keep the detail they have.
        const engine_entry* e = known(engines, r->text);
        if (!e)
            continue;
        const string text = elo_text(e->elo);
        // A row is rewritten only when its text actually changes.
        if (text != r->detail)
            players.set_row(i, with_detail(*r, text));
    }
}

string players_label_text(const array<string>& names, const engine_list* engines, uint8_t type, int32_t seeds)
{
    string_builder b;
    b.appendf("Players: (%d)", names.count);
    int64_t sum = 0;
    int32_t counted = 0;
    // A gauntlet skips its first `seeds` players; a negative seed count skips none. For example,
    // seeds 2 on A, B, C, D averages only C and D. When seeds is at least the count, no one is
    // averaged.
    for (int32_t i = type == tournament_gauntlet ? (seeds > 0 ? seeds : 0) : 0; i < names.count; ++i) {
        const engine_entry* e = known(engines, names[i]);
        if (e && e->elo > 0) {
            sum += e->elo;
            counted++;
        }
    }
    // lround rounds halves away from zero. When no counted player has a positive Elo, the label
    // shows only the count, such as "Players: (2)".
    if (counted > 0)
        b.appendf("    [average: %d]", int32_t(std::lround(double(sum) / counted)));
    return string::from_text_ref(b.view());
}

void move_selected_player(listbox& players, int32_t delta, bool to_end)
{
    const int32_t from = players.selected_row();
    const int32_t n = players.get_row_count();
    // Does nothing when no row is selected.
    if (from < 0 || from >= n)
        return;
    int32_t to = from + delta;
    // A move to the end goes to row 0 or to the last row. The clamp then keeps plain steps inside
    // the list: from row 0, a delta of -1 gives -1, which is clamped to 0 and equals `from`, so
    // nothing happens.
    if (to_end)
        to = delta < 0 ? 0 : n - 1;
    to = to < 0 ? 0 : (to >= n ? n - 1 : to);
    if (to == from)
        return;
    // The end move swaps the two rows and leaves the rows between them in place. For example, B,
    // D, C, A with D moved to the end becomes B, A, C, D.
    if (to_end) {
        // Changes places with the end row.
        const listbox_row a = *players.row(from);
        const listbox_row b = *players.row(to);
        players.set_row(from, b);
        players.set_row(to, a);
    } else {
        players.move_row(from, to - from);
    }
    // The selection follows the moved row.
    players.select(to);
}

void sort_players_by_elo(listbox& players, const engine_list* engines)
{
    array<listbox_row> rows;
    array<int32_t> elo;  // -1: unknown engine
    for (int32_t i = 0; i < players.get_row_count(); ++i) {
        rows.push(*players.row(i));
        const engine_entry* e = known(engines, rows[i].text);
        elo.push(e ? e->elo : -1);
    }
    // Insertion sort: a row passes the one before it only when both are known and it
    // is stronger, so the order is stable and unknown engines stay where they were.
    for (int32_t i = 1; i < rows.count; ++i) {
        // The comparison is strict, so rows with equal Elo never swap. An unknown row also stops
        // every row behind it from climbing: in D, Unknown, A, C, A stays behind Unknown.
        for (int32_t j = i; j > 0 && elo[j] >= 0 && elo[j - 1] >= 0 && elo[j] > elo[j - 1]; --j) {
            std::swap(rows[j], rows[j - 1]);
            std::swap(elo[j], elo[j - 1]);
        }
    }
    // The selection is remembered by name, because the rows are rewritten in their new order and
    // the old index would point at another engine.
    const int32_t selected = players.selected_row();
    const string selected_name = selected >= 0 ? players.row(selected)->text : string();
    for (int32_t i = 0; i < rows.count; ++i)
        players.set_row(i, rows[i]);
    if (selected >= 0)
        players.select_by_text(selected_name.view());
}

int32_t first_unavailable_engine(const array<string>& names, const engine_list* engines)
{
    for (int32_t i = 0; i < names.count; ++i) {
        // With no engine list, the first name fails. An empty name array returns -1.
        if (!engines || !engines->find(names[i].view()) || !engines->is_available(names[i].view()))
            return i;
    }
    return -1;
}

// Only the first failing engine is named. A return of false tells the caller to stop the start.
bool check_engine_paths(widget& over, const array<string>& names, const engine_list* engines)
{
    const int32_t bad = first_unavailable_engine(names, engines);
    if (bad < 0)
        return true;
    open_messagebox(over.get_window(), "Warning", 400, 200,
                    string::format("Engine path(s) invalid for engine\n`%s'", names[bad].c_str()), messagebox_kind_ok,
                    false, "engine-path-warning");
    return false;
}

override_panel build_override_panel(layout& column, tournament_settings& s, const delegate<void()>& changed,
                                    const string& prefix)
{
    override_panel out;
    // Widget names are the prefix followed by a suffix such as ".threads".
    auto name = [&prefix](const char* suffix) {
        string n = prefix;
        n.append_cstr(suffix);
        return n;
    };
    layout_params lp;
    lp.stack_from_top = 1;
    strong_ref<layout> panel = layout::vertical(lp);
    out.panel = panel.get();

    // Each box captures a pointer into `s`, writes its flag on every change and then calls
    // `changed`, so `s` must outlive the panel's boxes.
    auto add_check = [&](layout& row, const char* text, const char* tooltip, bool* field, const char* suffix) {
        checkbox_params cp;
        cp.text = string(text);
        cp.state = *field ? 1 : 0;
        strong_ref<checkbox> box = make_ref<checkbox>(cp);
        box->set_name(name(suffix));
        if (tooltip)
            box->set_tooltip(tooltip);
        checkbox* raw = box.get();
        box->on_change = delegate<void()>([raw, field, changed] {
            *field = raw->state == 1;
            changed();
        });
        row.add(box.get(), size_weight(1));
        return raw;
    };
    // Each row begins with a 20-pixel spacer and is 20 pixels high.
    auto add_row = [&]() {
        layout_params rp;
        strong_ref<layout> row = layout::horizontal(rp);
        row->add(make_ref<spacer>().get(), size_px(20));
        panel->add(row.get(), size_px(20));
        return row;
    };
    // Spin values are rounded with lround into the int field and are never below 1.
    auto add_spin = [&](layout& row, int32_t* field, double max, const char* suffix) {
        spinbox_params sp;
        sp.integer = 1;
        sp.min = 1;
        sp.max = max;
        sp.step = 1;
        sp.value = *field;
        strong_ref<spinbox> spin = make_ref<spinbox>(sp);
        spin->set_name(name(suffix));
        spin->on_change = delegate<void(double)>([field, changed](double v) {
            *field = int32_t(std::lround(v));
            changed();
        });
        row.add(spin.get(), size_weight(1));
        return spin.get();
    };

    strong_ref<layout> r1 = add_row();
    add_check(*r1, "Disable own book (UCI only)", "if checked, this will set OwnBook to false (for UCI engines)",
              &s.override_disable_own_book, ".own_book");
    strong_ref<layout> r2 = add_row();
    add_check(*r2, "Use global syzygy path", nullptr, &s.override_syzygy_path, ".syzygy");
    strong_ref<layout> r3 = add_row();
    add_check(*r3, "Threads", nullptr, &s.override_threads, ".threads_on");
    out.threads = add_spin(*r3, &s.threads_override_value, 1000000, ".threads");
    strong_ref<layout> r4 = add_row();
    add_check(*r4, "Hash", nullptr, &s.override_hash, ".hash_on");
    out.hash = add_spin(*r4, &s.hash_override_value, 1048576, ".hash");

    checkbox_params ep;
    ep.text = string("Override engine options");
    ep.state = s.override_engine_options ? 1 : 0;
    strong_ref<checkbox> enable = make_ref<checkbox>(ep);
    enable->set_name(name(".override"));
    checkbox* raw = enable.get();
    layout* panel_raw = panel.get();
    bool* field = &s.override_engine_options;
    // Toggling hides or shows the panel and has its parent arrange again, so the column's space is
    // recomputed.
    enable->on_change = delegate<void()>([raw, panel_raw, field, changed] {
        *field = raw->state == 1;
        panel_raw->set_visible(*field);
        if (widget* parent = panel_raw->parent())
            parent->arrange();
        changed();
    });
    out.enable = raw;
    column.add(enable.get(), size_px(20));
    column.add(panel.get(), size_px(102));
    // The panel's visibility starts from the stored flag.
    panel->set_visible(s.override_engine_options);
    return out;
}

void open_player_details(widget& over, config_set* config, const string& name, const delegate<void()>& elo_changed)
{
    const engine_entry* e = config && config->engines ? config->engines->find(name.view()) : nullptr;
    window* owner = over.get_window();
    // Returns without opening anything for a name that is not installed, or when `over` has no
    // window.
    if (!e || !owner || config->engines->index_of(name.view()) < 0)
        return;
    engine_detail_params p;
    p.config = config;
    p.entry = *e;
    p.clone = 0;
    p.name_locked = 1;
    // The Elo is taken before the dialog opens, so that on_applied can tell whether it changed.
    const int32_t old_elo = e->elo;
    ui_engine_detail* details = ui_engine_detail::open(owner, p, "Engine details");
    if (!details)
        return;
    // A weak reference, so that the details window does not keep the tournament dialog alive.
    weak_ref dialog(&over);
    details->on_applied = delegate<void()>([dialog, config, name, old_elo, elo_changed]() mutable {
        // The tournament dialog may have closed meanwhile; the engine list is the set's.
        strong_ref<widget> alive = dialog.lock_as<widget>();
        const engine_entry* now = config->engines->find(name.view());
        // An engine that has since disappeared also counts as a change. The engine list is marked
        // dirty even when the dialog is gone.
        if (alive && (!now || now->elo != old_elo))
            elo_changed();
        config->engines->mark_dirty();
    });
    if (window* w = details->get_window())
        w->bring_to_front();
}

string participant_list_path(const string& chosen)
{
    path p = path::from_string(chosen);
    // "list" becomes "list.json". A path that already has an extension is kept as it is.
    if (p.extension().is_empty())
        p.replace_extension("json");
    return string(p.c_str());
}

void report_participant_error(widget& poster, const string& text)
{
    // Logged at level 5 and posted with code 2, which is why the messages read "2 ...".
    log_printf_level(5, "%s", text.c_str());
    poster.post_user_message(2, text.view());
}

bool save_participant_list(widget& poster, const string& file_path, const array<string>& names)
{
    json_value list = json_value::make_array();
    for (const string& n : names)
        list.append(json_value::from_string(n));
    if (json_save_file(list, file_path))
        return true;
    report_participant_error(poster, string::format("failed to create/write %s", file_path.c_str()));
    return false;
}

// Returns -1 when the file cannot be read or parsed, 0 when the root is not an array, and
// otherwise the number of rows added.
int32_t load_participant_list(widget& poster, const string& file_path, const engine_list* engines, listbox& players)
{
    json_document doc;
    if (!json_load_file(doc, file_path)) {
        report_participant_error(poster, string::format("failed to open/read %s", file_path.c_str()));
        return -1;
    }
    if (doc.root.type != json_array)
        return 0;
    int32_t added = 0;
    for (const json_value& item : doc.root.items) {
        // Numbers, nulls and objects are skipped without a message.
        if (item.type != json_string)
            continue;
        // Only installed engines: the bye is added by the dialog itself where needed.
        const engine_entry* e = engines && engines->index_of(item.text.view()) >= 0 ? known(engines, item.text) : nullptr;
        if (!e) {
            report_participant_error(poster, string::format("engine in list doesn't exist: %s", item.text.c_str()));
            continue;
        }
        // Names that are already listed are neither added nor counted.
        if (add_player_row(players, item.text, elo_text(e->elo)))
            added++;
    }
    return added;
}

}  // namespace orvane
