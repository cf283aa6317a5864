/*
 * Builds and drives the option editor. build lays out two vertical columns, option names and
 * controls, split by a splitter, and adds a scrollbar when there is an entry. It then fills one
 * row per option from the sorted names. make_editor picks a control from the option's "type" and
 * wires its changes to handlers. Those handlers update the entry's "value" member and, through
 * send, the running engine and on_option_changed. Scrolling shifts both columns by one offset
 * derived from the bar's position. build does nothing once root exists, so rebuild clears root and
 * the child pointers first.
 */
#include "dialogs/engine_option_editor.h"

#include "configuration/engine_entry.h"
#include "dialogs/option_name_sort.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/splitter.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Options with exactly these names hold a tablebase folder, and their rows get a "..." browse
// button.
const char* const path_option_names[] = {
    "SyzygyPath",      "Bitbases Path",   "NalimovPath",     "GaviotaTbPath",
    "egtpath syzygy", "egtpath scorpio", "egtpath nalimov", "egtpath gaviota",
};

// Half away from zero, within int32.
int32_t round_int(double x)
{
    // NaN is the only value unequal to itself, so it maps to 0.
    if (!(x == x))
        return 0;
    // Example: 2.5 gives 3.0 and then 3, -2.5 gives -3.0 and then -3, and 1e10 is clamped to
    // 2147483647 before the cast.
    double r = x < 0 ? x - 0.5 : x + 0.5;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int32_t(r);
}

// The option's "value", else its "default"; null when neither exists.
const json_value* shown_value(const json_value& option)
{
    // "value" wins over "default"; the handlers below only ever write "value".
    const json_value* v = option.member(text_ref::literal("value"));
    return v ? v : option.member(text_ref::literal("default"));
}

bool is_number(const json_value* v) { return v && v->type == json_number; }

strong_ref<layout> column_layout()
{
    layout_params p;
    p.spacing = 4;
    p.margin = 5;
    return layout::vertical(p);
}

}  // namespace

bool is_path_option(text_ref name)
{
    // The length check comes before memcmp so the comparison stays within both texts. Matching is
    // exact and case-sensitive, so "syzygypath" is not a path option.
    for (const char* n : path_option_names)
        if (name.length == int32_t(std::strlen(n)) && std::memcmp(name.text, n, size_t(name.length)) == 0)
            return true;
    return false;
}

// The engine reference is moved out, which leaves p.engine empty for the caller.
ui_engine_options::ui_engine_options(engine_options_params& p) : entry(p.entry), engine(std::move(p.engine))
{
    add_flags(flag_fill_window);
}

ui_engine_options::~ui_engine_options()
{
    engine.reset();
    on_option_changed.reset();
}

int32_t ui_engine_options::row_pitch() const
{
    // At scale 1.5 the pitch is 24 * 1.5 = 36 px. The floor of 1 keeps visible_rows from dividing
    // by zero.
    int32_t pitch = int32_t(std::lround(24.0 * dpi_scale()));
    return pitch < 1 ? 1 : pitch;
}

int32_t ui_engine_options::visible_rows() const
{
    // Example: height 400 at scale 1 gives (400 - 10) / 24 = 16 rows. A height under the 10 px
    // margin gives 0.
    return (int32_t(height()) - int32_t(std::lround(10.0 * dpi_scale()))) / row_pitch();
}

int32_t ui_engine_options::option_count() const
{
    // Counts the members of an options object; no entry or non-object options count as 0.
    return entry && entry->options.type == json_object ? entry->options.members.count() : 0;
}

void ui_engine_options::on_resize(const rect&)
{
    // build runs on every resize but creates the rows only the first time; after that only root is
    // resized.
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_engine_options::arrange()
{
    if (scroll) {
        int32_t count = option_count();
        int32_t visible = visible_rows();
        // Example: 30 options with 16 visible give the range 0..14. When every option fits, the
        // bar is hidden with the range 0..0.
        if (visible < count) {
            scroll->set_range(drange{0, double(count - visible)});
            scroll->set_visible(true);
        } else {
            scroll->set_range(drange{0, 0});
            scroll->set_visible(false);
        }
        // Re-offsets both columns for the current position under the new range.
        on_scroll(scroll->position());
    }
    // On the first call, build creates the rows and itself calls arrange again. root is already
    // set by then, so the nested build returns at once.
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_engine_options::on_scroll(double position)
{
    if (!names || !editors)
        return;
    int32_t offset = 0;
    if (scroll && scroll->is_visible()) {
        // Example: height 400 at scale 1 with 30 options gives 400 - 5 - 30 * 24 = -325 at
        // position 0, and 400 - 5 - 16 * 24 = 11 at position 14. With the bar hidden the offset
        // stays 0.
        offset = int32_t(height()) - int32_t(std::lround(5.0 * dpi_scale())) -
                 int32_t((double(option_count()) - position) * row_pitch());
    }
    names->set_scroll_offset(offset);
    editors->set_scroll_offset(offset);
}

void ui_engine_options::on_mouse_wheel(double notches)
{
    if (!scroll || !scroll->is_visible())
        return;
    // Moves three positions per notch, and positive notches lower the position. Focus is taken
    // only when set_position reports true.
    if (scroll->set_position(scroll->position() - 3 * notches))
        set_focus();
}

void ui_engine_options::build()
{
    if (root)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    strong_ref<layout> name_column = column_layout();
    strong_ref<layout> editor_column = column_layout();
    // Names and controls share the width equally, with a 4 px splitter between them.
    r->add(name_column.get(), size_weight(1));
    r->add(make_ref<splitter>().get(), size_px(4));
    r->add(editor_column.get(), size_weight(1));
    root = r.get();
    names = name_column.get();
    editors = editor_column.get();
    add_child(r.get());
    if (entry) {
        // A weighted spacer heads each column and takes whatever height the fixed 20 px rows
        // leave.
        name_column->add(make_ref<spacer>().get(), size_weight(1));
        editor_column->add(make_ref<spacer>().get(), size_weight(1));
        scrollbar_params sp;
        // The bar and every control carry flag_no_wheel; the editor's own on_mouse_wheel moves the
        // bar.
        sp.flags = flag_no_wheel;
        strong_ref<scrollbar> bar = make_ref<scrollbar>(sp);
        bar->on_change = delegate<void()>([this] {
            // scroll is checked because rebuild nulls it.
            if (scroll)
                on_scroll(scroll->position());
        });
        r->add(bar.get(), size_px(16));
        scroll = bar.get();

        const json_value& options = entry->options;
        if (options.type == json_object) {
            array<string> sorted;
            for (const json_member& m : options.members)
                sorted.push(m.key);
            sort_strings_nocase(sorted.data, sorted.count);
            // Rows are added from the last case-insensitively sorted name to the first, in both
            // columns alike, so each name stays level with its control.
            for (int32_t i = sorted.count - 1; i >= 0; --i) {
                const json_value* option = options.member(sorted.data[i].view());
                if (!option)
                    continue;
                label_params lp;
                lp.flags = flag_text_right | flag_no_wheel;
                lp.text = sorted.data[i];
                name_column->add(make_ref<label>(lp).get(), size_px(20));
                editor_column->add(make_editor(sorted.data[i], *option).get(), size_px(20));
            }
        }
    }
    r->set_size(width(), height());
    // Runs arrange so the new rows get the scrollbar range and offset at once.
    arrange();
}

void ui_engine_options::rebuild()
{
    // The pointers are cleared first so arrange, on_scroll and the bar callback do not reach
    // widgets that are being removed. root is cleared before removal so build starts over.
    scroll = nullptr;
    names = nullptr;
    editors = nullptr;
    if (root) {
        widget* old = root;
        root = nullptr;
        remove_child(old);
    }
    build();
    if (root)
        root->set_size(width(), height());
}

strong_ref<widget> ui_engine_options::make_editor(const string& name, const json_value& option)
{
    const json_value* type = option.member(text_ref::literal("type"));
    const json_value* value = shown_value(option);
    // A missing or non-string "type" gives an empty kind, which falls through to the spacer at the
    // end.
    string kind = type && type->type == json_string ? type->text : string();

    if (kind.equals_cstr("button")) {
        button_params bp;
        // Without an engine a button has nothing to send to, so it is disabled.
        bp.flags = flag_no_wheel | (engine ? 0u : uint32_t(flag_disabled));
        bp.caption = name;
        bp.on_click = delegate<void()>([this, name] { on_button(name); });
        return strong_ref<widget>(make_ref<button>(bp).get());
    }
    if (kind.equals_cstr("combo")) {
        combobox_params cp;
        cp.flags = flag_no_wheel;
        strong_ref<combobox> c = make_ref<combobox>(cp);
        // Non-string choices are skipped; a missing or non-array "choices" leaves the list empty.
        if (const json_value* choices = option.member(text_ref::literal("choices")); choices && choices->type == json_array) {
            for (const json_value& item : choices->items) {
                if (item.type != json_string)
                    continue;
                listbox_row row;
                row.text = item.text;
                c->list->add_row(row);
            }
        }
        if (value && value->type == json_string) {
            // Preselects the row whose text equals the current value; no match leaves nothing
            // selected.
            int32_t index = c->list->find_row(value->text.view());
            if (index >= 0)
                c->list->select(index);
        }
        combobox* box = c.get();
        c->on_change = delegate<void(int32_t)>([this, name, box](int32_t index) {
            // Negative or unknown indices are ignored. The chosen text goes into the box and into
            // the entry through set_string_value.
            const listbox_row* row = index >= 0 ? box->list->row(index) : nullptr;
            if (!row)
                return;
            string text = row->text;
            box->set_text(text);
            set_string_value(name.view(), text.view());
        });
        return strong_ref<widget>(c.get());
    }
    if (kind.equals_cstr("check")) {
        checkbox_params cp;
        cp.flags = flag_no_wheel;
        // Only a JSON bool true checks the box.
        cp.state = value && value->type == json_bool && value->boolean ? 1 : 0;
        strong_ref<checkbox> c = make_ref<checkbox>(cp);
        checkbox* box = c.get();
        c->on_change = delegate<void()>([this, name, box] { on_check(name, box->state == 1); });
        return strong_ref<widget>(c.get());
    }
    if (kind.equals_cstr("spin")) {
        layout_params lp;
        lp.spacing = 4;
        lp.margin = 0;
        strong_ref<layout> row = layout::horizontal(lp);
        row->add_flags(flag_no_wheel);
        const json_value* min = option.member(text_ref::literal("min"));
        const json_value* max = option.member(text_ref::literal("max"));
        const json_value* def = option.member(text_ref::literal("default"));
        spinbox_params sp;
        sp.flags = flag_no_wheel;
        sp.integer = 1;
        sp.step = 1;
        sp.page_step = 10;
        // The value is rounded half away from zero, so 3.5 shows as 4; a non-number shows 0.
        sp.value = is_number(value) ? round_int(value->number) : 0;
        if (is_number(min) && is_number(max)) {
            int32_t lo = round_int(min->number), hi = round_int(max->number);
            // Reversed bounds are swapped, so min 100 and max 1 give 1..100.
            sp.min = lo < hi ? lo : hi;
            sp.max = lo < hi ? hi : lo;
        } else {
            sp.min = 1;  // above the maximum: the box does not clamp
            sp.max = 0;
        }
        strong_ref<spinbox> s = make_ref<spinbox>(sp);
        s->on_change = delegate<void(double)>([this, name](double x) { on_spin(name, x); });
        row->add(s.get(), size_weight(1));
        if (is_number(def) && is_number(min) && is_number(max)) {
            string_builder b;
            // For example "1 .. 512 [16]". This hint appears only when min, max and default are
            // all numbers.
            b.appendf("%d .. %d [%d]", round_int(min->number), round_int(max->number), round_int(def->number));
            label_params lbl;
            lbl.flags = flag_no_wheel;
            lbl.text = string::from_text_ref(b.view());
            row->add(make_ref<label>(lbl).get(), size_weight(0.75f));
        }
        return strong_ref<widget>(row.get());
    }
    if (kind.equals_cstr("string") || kind.equals_cstr("text") || kind.equals_cstr("file") ||
        kind.equals_cstr("folder") || kind.equals_cstr("path")) {
        edit_params ep;
        ep.flags = flag_no_wheel;
        // Leaving the field also commits, so the text reaches set_string_value without any further
        // action.
        ep.commit_on_focus_loss = 1;
        if (value && value->type == json_string)
            ep.text = value->text;
        strong_ref<edit> e = make_ref<edit>(ep);
        edit* field = e.get();
        e->on_commit = delegate<void()>([this, name, field] { set_string_value(name.view(), field->text.view()); });
        // Text options that are not path options get the bare edit field.
        if (!is_path_option(name.view()))
            return strong_ref<widget>(e.get());
        layout_params lp;
        lp.spacing = 0;
        lp.margin = 0;
        strong_ref<layout> row = layout::horizontal(lp);
        row->add_flags(flag_no_wheel);
        row->add(e.get(), size_weight(1));
        button_params bp;
        bp.flags = flag_no_wheel;
        bp.caption = string("...");
        bp.on_click = delegate<void()>([this, field] { browse_folder(field); });
        row->add(make_ref<button>(bp).get(), size_px(32));
        return strong_ref<widget>(row.get());
    }
    // Unknown kinds still get a row-sized spacer, so both columns keep the same row count and stay
    // aligned.
    strong_ref<spacer> s = make_ref<spacer>();
    s->add_flags(flag_no_wheel);
    return strong_ref<widget>(s.get());
}

void ui_engine_options::send(const string& name, const json_value& value)
{
    if (!engine)
        return;
    // The engine is told first; its entry copy then takes the whole edited option list.
    engine->set_option(name.view(), value);
    // The engine's own entry copy follows what it was told, whatever the kind.
    if (entry)
        engine->set_entry_options(*entry);
    // on_option_changed fires only with a running engine; without one, edits stay in the entry
    // alone.
    on_option_changed(name.view());
}

bool ui_engine_options::set_string_value(text_ref name, text_ref text)
{
    // Only an existing string "value" is changed. An option with only a "default" shows that
    // default but keeps no edit.
    json_value* option = entry ? entry->options.member(name) : nullptr;
    json_value* value = option ? option->member(text_ref::literal("value")) : nullptr;
    if (!value || value->type != json_string)
        return false;
    value->text = string::from_text_ref(text);
    if (engine) {
        // send is handed a copy rather than a reference into the entry that it also passes to
        // set_entry_options.
        json_value copy = *value;
        send(string::from_text_ref(name), copy);
    }
    return true;
}

void ui_engine_options::on_button(const string& name)
{
    if (engine) {
        // A button option is sent as an empty JSON value and changes nothing in the entry.
        engine->set_option(name.view(), json_value());
        on_option_changed(name.view());
    }
}

void ui_engine_options::on_check(const string& name, bool checked)
{
    json_value* option = entry ? entry->options.member(name.view()) : nullptr;
    json_value* value = option ? option->member(text_ref::literal("value")) : nullptr;
    if (!value || value->type != json_bool)
        return;
    value->boolean = checked;
    json_value copy = *value;
    send(name, copy);
}

void ui_engine_options::on_spin(const string& name, double x)
{
    json_value* option = entry ? entry->options.member(name.view()) : nullptr;
    json_value* value = option ? option->member(text_ref::literal("value")) : nullptr;
    if (!value || value->type != json_number)
        return;
    // Truncates toward zero: 7.9 gives 7 and -7.9 gives -7.
    value->number = std::trunc(x);
    json_value copy = *value;
    send(name, copy);
}

void ui_engine_options::browse_folder(edit* field)
{
    window* owner = get_window();
    if (!owner || !field)
        return;
    string start = field->text;
    // An empty field, or the text "<empty>", starts the dialog in the current directory.
    if (start.is_empty() || start.equals_cstr("<empty>"))
        start = get_current_directory().str();
    file_dialog* dlg = open_file_dialog(owner, "Select folder:", file_dialog_folder, string(), start, 700, 450);
    if (!dlg)
        return;
    // Weak references let a result that arrives after the editor or field is gone do nothing. The
    // callback returns true in every case.
    weak_ref self(this);
    weak_ref field_ref(field);
    dlg->on_result = delegate<bool()>([self, field_ref, dlg]() mutable {
        strong_ref<ui_engine_options> v = self.lock_as<ui_engine_options>();
        strong_ref<edit> e = field_ref.lock_as<edit>();
        if (!v || !e)
            return true;
        path chosen(dlg->result_path());
        // Keeps the path relative to the current directory when that form is shorter.
        chosen.relative_to_cwd_if_shorter();
        e->set_text(chosen.str().view());
        // Commits explicitly, so a browsed folder goes through set_string_value just like typed
        // text.
        e->on_commit();
        e->set_focus();
        return true;
    });
}

}  // namespace orvane
