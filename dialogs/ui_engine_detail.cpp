/*
 * An editor for one engine entry, spread over the Basic, Info, Options and Debug pages; it works
 * on its own copy `entry` and writes it into the engine list only on Ok or on the close box.
 * gather() copies the widgets into `entry`, and validate_and_save() then either overwrites the
 * entry the dialog was opened on (found by opening_name) or adds a new one. Name, protocol and
 * option detection run as background jobs on a copy of the entry; they post back through a weak
 * reference to detection_done(). The Debug page starts an engine player whose traffic is queued to
 * the console. The destructor joins every job and detaches the player's callbacks before the
 * configuration reference is released.
 */
#include "dialogs/ui_engine_detail.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "dialogs/engine_option_editor.h"
#include "dialogs/engine_probe.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_encoding.h"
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
#include "framework/ui/message_box.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/splitter.h"
#include "framework/ui/window.h"

#include <cmath>
#include <memory>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Console fonts: bold, monospace, monospace bold, and the faded bold and monospace.
enum : int32_t { font_bold = 1, font_mono = 2, font_mono_bold = 3, font_bold_faded = 5, font_mono_faded = 6 };

// Picker kinds; open_picker's default branch handles pick_folder as a folder dialog.
enum : int32_t { pick_command, pick_folder, pick_logo, pick_book };

// The console's line cap; once it is reached, the oldest lines go.
enum : int32_t { console_line_limit = 100000 };

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_to_int(double x) { return int32_t(x < 0 ? x - 0.5 : x + 0.5); }

// A horizontal layout with the given gap between children and margin around them.
strong_ref<layout> hrow(int32_t spacing = 4, int32_t margin = 0)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    return layout::horizontal(p);
}

// A vertical layout that stacks its children from the top.
strong_ref<layout> vcolumn(int32_t spacing, int32_t margin)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    p.stack_from_top = 1;
    return layout::vertical(p);
}

void add_label(layout& l, const char* text, size_spec size)
{
    label_params p;
    p.text = string(text);
    l.add(make_ref<label>(p).get(), size);
}

// A label at the top of a cell that grows with its row.
void add_top_label(layout& l, const char* text)
{
    strong_ref<layout> cell = vcolumn(0, 0);
    add_label(*cell, text, size_px(20));
    cell->add(make_ref<spacer>().get(), size_weight(1));
    l.add(cell.get(), size_weight(1));
}

// The returned pointer is valid only as long as the layout holds the button, because the local
// strong_ref ends here.
button* add_button(layout& l, const char* caption, size_spec size, delegate<void()> action, uint8_t checked = 0)
{
    button_params p;
    p.caption = string(caption);
    p.checked = checked;
    p.on_click = std::move(action);
    strong_ref<button> b = make_ref<button>(p);
    l.add(b.get(), size);
    return b.get();
}

edit* add_edit(layout& l, const string& text, size_spec size)
{
    edit_params p;
    p.text = text;
    strong_ref<edit> e = make_ref<edit>(p);
    l.add(e.get(), size);
    return e.get();
}

// A multi-line edit filled with one line per array element.
multi_edit* add_lines(layout& l, const array<string>& lines, size_spec size)
{
    multi_edit_params p;
    strong_ref<multi_edit> e = make_ref<multi_edit>(p);
    e->set_text_lines(lines);
    l.add(e.get(), size);
    return e.get();
}

checkbox* add_check(layout& l, const char* text, bool value)
{
    checkbox_params p;
    p.text = string(text);
    p.state = value ? 1 : 0;
    strong_ref<checkbox> c = make_ref<checkbox>(p);
    l.add(c.get(), size_weight(1));
    return c.get();
}

spinbox* add_spin(layout& l, bool integer, double value, double min, double max, const char* suffix)
{
    spinbox_params p;
    p.integer = integer ? 1 : 0;
    p.value = value;
    p.min = min;
    p.max = max;
    p.step = 1;
    p.page_step = 10;
    if (suffix)
        p.suffix = string(suffix);
    strong_ref<spinbox> s = make_ref<spinbox>(p);
    l.add(s.get(), size_weight(1));
    return s.get();
}

// A combobox whose rows are the given strings, in order; the row index is what callers read back.
combobox* add_combo(layout& l, const char* const* rows, int32_t count)
{
    strong_ref<combobox> c = make_ref<combobox>(combobox_params());
    for (int32_t i = 0; i < count; ++i) {
        listbox_row r;
        r.text = string(rows[i]);
        c->list->add_row(r);
    }
    l.add(c.get(), size_weight(1));
    return c.get();
}

// Non-empty lines of a multi-line edit.
array<string> lines_of(const multi_edit& e)
{
    array<string> out;
    for (const string& s : e.line_texts())
        if (!s.is_empty())
            out.push(s);
    return out;
}

// The folder a picker starts in: the field's own folder when it holds an absolute path,
// else the working folder, else the engine path (when asked), else the current folder.
string start_folder(const string& field, const string& working_folder, const string* engine_path)
{
    // Example: an absolute field "/engines/x/x.exe" starts the picker in "/engines/x"; a relative
    // or empty field falls through to the next choice.
    path p(field);
    if (!p.is_empty() && p.is_absolute())
        return p.parent().str();
    if (!working_folder.is_empty())
        return working_folder;
    if (engine_path && !engine_path->is_empty())
        return *engine_path;
    return get_current_directory().str();
}

// Posts a console line to the main thread; dropped when the console is gone by then.
void post_line(const weak_ref& console, int32_t font, string text)
{
    // Only a weak reference travels to the main thread, so a line that arrives after the console
    // is destroyed finds the lock empty and is dropped.
    weak_ref c(console);
    main_thread_post(main_thread_callable([c, font, text]() mutable {
        strong_ref<multi_edit> e = c.lock_as<multi_edit>();
        if (!e)
            return;
        styled_line line;
        line.style = font;
        line.text = text;
        e->append_line(line);
    }));
}

}  // namespace

// Unless the dialog is a clone, the name is remembered as opening_name, and a save overwrites that
// entry. A clone gets " (clone)" appended, so "Foo" becomes "Foo (clone)"; its opening_name stays
// empty, so a save adds a new entry.
ui_engine_detail::ui_engine_detail(engine_detail_params& p)
    : probe_timeout_ms(engine_probe_timeout_ms),
      config(p.config),
      entry(std::move(p.entry)),
      clone(p.clone),
      name_locked(p.name_locked)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
    if (!clone)
        opening_name = entry.name;
    else
        entry.name.append_cstr(" (clone)");
}

ui_engine_detail::~ui_engine_detail()
{
    // The load job is joined first, so the player's start() has finished. The callbacks are then
    // cleared, so nothing more is posted through them once the dialog's reference is dropped.
    m_load_job.join();
    if (console_engine) {
        console_engine->line_sent.reset();
        console_engine->line_received.reset();
        console_engine->disconnected.reset();
        console_engine->pipe_error.reset();
    }
    console_engine.reset();
    // Each detection job is joined before its slot is reset; a result posted earlier then finds
    // the dialog gone through its weak reference.
    for (detection_slot& s : m_detect) {
        if (s.job)
            s.job->join();
        s.job.reset();
        s.result.reset();
    }
    // Superseded detection jobs are joined too, so no job outlives the dialog.
    for (std::unique_ptr<job_handle>& h : m_retired)
        h->join();
    m_retired.clear();
    if (config)
        config_set::release(config);
    config = nullptr;
    on_applied.reset();
}

// Returns null when there is no owner or the window cannot be opened; otherwise the dialog fills
// the new window.
ui_engine_detail* ui_engine_detail::open(window* owner, engine_detail_params& p, const char* title)
{
    if (!owner)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = 640;
    d.height = 520;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    window* w = owner->open_window(d);
    if (!w)
        return nullptr;
    strong_ref<ui_engine_detail> dialog = make_ref<ui_engine_detail>(p);
    w->add_child(dialog.get());
    dialog->set_size(w->width(), w->height());
    w->arrange();
    w->bring_to_front();
    // A clone starts with focus on its name, which carries the " (clone)" suffix.
    if (dialog->clone && dialog->name_edit)
        dialog->name_edit->set_focus();
    return dialog.get();
}

void ui_engine_detail::on_resize(const rect&)
{
    // build() returns at once after the first call, so this only sizes the tree.
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_engine_detail::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

// All four pages sit in one column, and select_page shows one of them at a time; the Ok/Cancel bar
// is the column's last row.
void ui_engine_detail::build()
{
    if (root)
        return;
    strong_ref<layout> r = hrow(4, 10);
    strong_ref<layout> column = vcolumn(4, 5);
    r->add(column.get(), size_weight(1));

    strong_ref<layout> tab_bar = hrow(0, 0);
    const char* tab_names[page_count] = {"Basic", "Info", "Options", "Debug"};
    for (int32_t i = 0; i < page_count; ++i)
        tabs[i] = add_button(*tab_bar, tab_names[i], size_px(80), delegate<void()>([this, i] { select_page(i); }));
    tab_bar->add(make_ref<spacer>().get(), size_weight(1));
    column->add(tab_bar.get(), size_px(20));

    strong_ref<layout> page_layouts[page_count];
    for (int32_t i = 0; i < page_count; ++i) {
        page_layouts[i] = hrow(4, 0);
        pages[i] = page_layouts[i].get();
        column->add(page_layouts[i].get(), size_weight(1));
    }

    strong_ref<layout> bar = hrow(4, 0);
    bar->add(make_ref<spacer>().get(), size_weight(1));
    ok_button = add_button(*bar, "Ok", size_px(100), delegate<void()>([this] { ok(); }));
    cancel_button = add_button(*bar, "Cancel", size_px(100), delegate<void()>([this] { cancel(); }));
    bottom_bar = bar.get();
    column->add(bar.get(), size_px(20));

    root = r.get();
    add_child(r.get());
    // The page layouts already exist here, so the page can be selected before the builders below
    // fill them.
    select_page(page_basic);
    build_basic(*page_layouts[page_basic]);
    build_info(*page_layouts[page_info]);
    build_options(*page_layouts[page_options]);
    build_debug(*page_layouts[page_debug]);
    r->set_size(width(), height());
}

// Ok and Cancel are shown only on Basic and Info; on Options and Debug, the close box, through
// on_close(), is the way to save.
void ui_engine_detail::select_page(int32_t page)
{
    for (int32_t i = 0; i < page_count; ++i) {
        if (tabs[i])
            tabs[i]->set_checked(i == page);
        if (pages[i])
            pages[i]->set_visible(i == page);
    }
    if (bottom_bar)
        bottom_bar->set_visible(page == page_basic || page == page_info);
    if (root)
        root->arrange();
}

void ui_engine_detail::build_basic(layout& page)
{
    strong_ref<layout> labels = vcolumn(4, 0);
    strong_ref<layout> fields = vcolumn(4, 0);
    page.add(labels.get(), size_weight(1));
    page.add(make_ref<splitter>().get(), size_px(4));
    page.add(fields.get(), size_weight(3));

    // Every row adds 20 pixels to both the caption column and the field column, so captions stay
    // level with their fields; a null caption adds a blank spacer.
    auto field_row = [&](const char* caption) {
        if (caption)
            add_label(*labels, caption, size_px(20));
        else
            labels->add(make_ref<spacer>().get(), size_px(20));
        strong_ref<layout> row = hrow(4, 0);
        fields->add(row.get(), size_px(20));
        return row;
    };

    strong_ref<layout> row = field_row("Name:");
    name_edit = add_edit(*row, entry.name, size_weight(1));
    name_detect = add_button(*row, "?", size_px(30), delegate<void()>([this] { start_detection(detect_name); }));
    name_detect->set_tooltip("auto-detect engine name");
    // A locked name is neither editable nor detectable, and gather() leaves entry.name as it is.
    if (name_locked) {
        name_edit->set_enabled(false);
        name_detect->set_enabled(false);
    }

    row = field_row("Command:");
    command_edit = add_edit(*row, entry.command, size_weight(1));
    add_button(*row, "...", size_px(30), delegate<void()>([this] { open_picker(pick_command); }));

    row = field_row("Working folder:");
    folder_edit = add_edit(*row, entry.working_folder, size_weight(1));
    add_button(*row, "...", size_px(30), delegate<void()>([this] { open_picker(pick_folder); }));

    row = field_row("Logo:");
    logo_edit = add_edit(*row, entry.logo, size_weight(1));
    add_button(*row, "...", size_px(30), delegate<void()>([this] { open_picker(pick_logo); }));

    row = field_row("Protocol:");
    const char* protocols[] = {"uci", "xboard"};
    // Row 0 is uci and row 1 is xboard; update_protocol_boxes, gather and detection_done all rely
    // on this order.
    protocol_choice = add_combo(*row, protocols, 2);
    protocol_detect =
        add_button(*row, "?", size_px(30), delegate<void()>([this] { start_detection(detect_protocol); }));
    protocol_detect->set_tooltip("auto-detect engine protocol");

    row = field_row(nullptr);
    old_protocol_box = add_check(*row, "Old protocol", entry.old_protocol);
    white_pov_box = add_check(*row, "Scores from white POV", entry.white_pov);
    row = field_row(nullptr);
    gpu_box = add_check(*row, "GPU", entry.gpu);
    white_pov_analysis_box = add_check(*row, "Analysis from white POV", entry.white_pov_analysis);

    // Bound before the first selection, so the xboard-only boxes start right.
    protocol_choice->on_change = delegate<void(int32_t)>([this](int32_t) { update_protocol_boxes(); });
    protocol_choice->list->select(entry.protocol == protocol_xboard ? 1 : 0);
    update_protocol_boxes();

    row = field_row("Elo:");
    // An Elo of 0 is shown as "unknown".
    elo_spin = add_spin(*row, true, entry.elo, 0, 9999, nullptr);
    elo_spin->set_special_text(0, string("unknown"));

    // The two multi-line rows grow with weight 1 each, and add_top_label gives the caption column
    // matching weight-1 cells, so the captions stay beside their edits.
    add_top_label(*labels, "Arguments:");
    arguments_edit = add_lines(*fields, entry.arguments, size_weight(1));
    add_top_label(*labels, "Init strings:");
    init_strings_edit = add_lines(*fields, entry.init_strings, size_weight(1));

    row = field_row("Time odds:");
    time_odds_spin = add_spin(*row, false, entry.time_odds, 0, 1000000000.0, nullptr);
    time_odds_spin->set_tooltip("scale engine thinking time by this value, 0.01 = 1:100 time odds");

    row = field_row("Override ponder:");
    const char* ponder_rows[] = {"(none)", "off", "on"};
    ponder_choice = add_combo(*row, ponder_rows, 3);
    // A stored value from 0 to 2 selects the row of that index; any other value leaves nothing
    // selected, which gather() stores as ponder_default.
    if (entry.force_ponder >= 0 && entry.force_ponder <= 2)
        ponder_choice->list->select(entry.force_ponder);
    // The chosen row's text is copied into the combobox's own text.
    ponder_choice->on_change = delegate<void(int32_t)>([this](int32_t index) {
        if (const listbox_row* r = index >= 0 ? ponder_choice->list->row(index) : nullptr)
            ponder_choice->set_text(r->text);
    });

    row = field_row("Override own book:");
    own_book_edit = add_edit(*row, entry.force_own_book, size_weight(1));
    own_book_edit->set_tooltip(
        "if not empty, this will override own book at engine parser level (note: polyglot books only)");
    add_button(*row, "...", size_px(30), delegate<void()>([this] { open_picker(pick_book); }));

    row = field_row("(book randomness)");
    // The randomness runs from -100 to 100 percent, and 0 shows as "Off".
    randomness_spin = add_spin(*row, true, entry.force_own_book_randomness, -100, 100, "%");
    randomness_spin->set_special_text(0, string("Off"));

    labels->add(make_ref<spacer>().get(), size_px(0));
}

// The combobox text is synced with the selected row, and the three xboard-only boxes are enabled
// only while row 1 is selected.
void ui_engine_detail::update_protocol_boxes()
{
    if (!protocol_choice)
        return;
    int32_t index = protocol_choice->list->selected_row();
    if (const listbox_row* r = index >= 0 ? protocol_choice->list->row(index) : nullptr)
        protocol_choice->set_text(r->text);
    bool xboard = index == 1;
    if (old_protocol_box)
        old_protocol_box->set_enabled(xboard);
    if (white_pov_box)
        white_pov_box->set_enabled(xboard);
    if (white_pov_analysis_box)
        white_pov_analysis_box->set_enabled(xboard);
}

void ui_engine_detail::build_info(layout& page)
{
    strong_ref<layout> column = vcolumn(4, 0);
    page.add(column.get(), size_weight(1));
    multi_edit_params p;
    strong_ref<multi_edit> e = make_ref<multi_edit>(p);
    e->set_text(entry.comment.view());
    e->set_tooltip("user-defined info/comments");
    column->add(e.get(), size_weight(1));
    comment_edit = e.get();
}

void ui_engine_detail::build_options(layout& page)
{
    strong_ref<layout> column = vcolumn(4, 0);
    page.add(column.get(), size_weight(1));
    // The option editor reads entry.options through this pointer; reset_to_default and detection
    // change those options and then call rebuild().
    engine_options_params p;
    p.entry = &entry;
    strong_ref<ui_engine_options> editor = make_ref<ui_engine_options>(p);
    column->add(editor.get(), size_weight(1));
    option_editor = editor.get();
    strong_ref<layout> row = hrow(4, 0);
    detect_button = add_button(*row, "Detect", size_px(120), delegate<void()>([this] { start_detection(detect_options); }));
    row->add(make_ref<spacer>().get(), size_weight(1));
    add_button(*row, "Reset to default", size_px(120), delegate<void()>([this] { reset_to_default(); }));
    column->add(row.get(), size_px(20));
}

void ui_engine_detail::build_debug(layout& page)
{
    strong_ref<layout> column = vcolumn(4, 5);
    page.add(column.get(), size_weight(1));
    strong_ref<layout> buttons = hrow(4, 0);
    add_button(*buttons, "Load", size_px(80), delegate<void()>([this] { start_console_engine(); }));
    add_button(*buttons, "Unload", size_px(80), delegate<void()>([this] { unload_console_engine(); }));
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    add_button(*buttons, "Clear", size_px(80), delegate<void()>([this] {
        if (console)
            console->set_text(text_ref());
    }));
    column->add(buttons.get(), size_px(20));

    multi_edit_params cp;
    cp.flags = flag_read_only;
    cp.follow_end = 1;
    cp.default_style = font_mono;
    // An engine that floods its output cannot take the memory: the oldest lines go.
    cp.line_limit = console_line_limit;
    strong_ref<multi_edit> c = make_ref<multi_edit>(cp);
    column->add(c.get(), size_weight(1));
    console = c.get();

    strong_ref<layout> command_row = hrow(4, 0);
    add_label(*command_row, "Command:", size_px(80));
    edit_params ep;
    // A line is sent on commit and also when the field loses focus.
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> line = make_ref<edit>(ep);
    line->on_commit = delegate<void()>([this] { send_console_line(); });
    command_row->add(line.get(), size_weight(1));
    command_line = line.get();
    column->add(command_row.get(), size_px(20));
}

// Nothing is read before the form is built. The xboard-only flags are stored only for xboard, so a
// checked box is saved as false under uci.
void ui_engine_detail::gather()
{
    if (!root)
        return;
    if (!name_locked)
        entry.name = name_edit->text;
    entry.command = command_edit->text;
    entry.working_folder = folder_edit->text;
    entry.logo = logo_edit->text;
    bool xboard = protocol_choice->list->selected_row() == 1;
    entry.protocol = xboard ? protocol_xboard : protocol_uci;
    entry.elo = round_to_int(elo_spin->value);
    entry.time_odds = time_odds_spin->value;
    entry.gpu = gpu_box->state == 1;
    entry.old_protocol = xboard && old_protocol_box->state == 1;
    entry.white_pov = xboard && white_pov_box->state == 1;
    entry.white_pov_analysis = xboard && white_pov_analysis_box->state == 1;
    // Empty lines of arguments and init strings are dropped.
    entry.arguments = lines_of(*arguments_edit);
    entry.init_strings = lines_of(*init_strings_edit);
    // The comment's lines are joined with line breaks. Example: "a", "b", "" give "a\nb\n", and
    // dropping the closing break stores "a\nb".
    string_builder comment;
    array<string> comment_lines = comment_edit->line_texts();
    for (int32_t i = 0; i < comment_lines.count; ++i) {
        if (i > 0)
            comment.append_cstr("\n");
        comment.append(comment_lines.data[i]);
    }
    text_ref c = comment.view();
    if (c.length > 0 && c.text[c.length - 1] == '\n')
        --c.length;  // one closing line break is dropped
    entry.comment = string::from_text_ref(text_ref::from_chars(c.text, c.length));
    entry.force_own_book = own_book_edit->text;
    entry.force_own_book_randomness = round_to_int(randomness_spin->value);
    int32_t ponder = ponder_choice->list->selected_row();
    entry.force_ponder = ponder == 1 ? ponder_off : ponder == 2 ? ponder_on : ponder_default;
}

void ui_engine_detail::warn(const string& text)
{
    open_messagebox(get_window(), "Warning", 400, 200, text, messagebox_kind_ok, false);
}

// The checks run in order: the reserved "_BYE_", an empty name, a rename onto another engine, then
// a duplicate on add. The first failure warns and returns false, and the list is left unchanged.
bool ui_engine_detail::validate_and_save()
{
    gather();
    if (!config || !config->engines)
        return false;
    engine_list& list = *config->engines;
    // old_entry is null for a clone or a new engine, and also when the opened engine is no longer
    // in the list; all of these take the add path.
    engine_entry* old_entry = opening_name.is_empty() ? nullptr : list.find(opening_name.view());
    engine_entry* named = list.find(entry.name.view());
    string_builder b;
    if (entry.name.equals_cstr("_BYE_")) {
        b.appendf("Engine name cannot be `%s'\n(it's a reserved name)", entry.name.c_str());
        warn(string::from_text_ref(b.view()));
        return false;
    }
    // The list never stores an unnamed engine: an edit that cleared the name would
    // lose the engine at the next save, so it is refused like an unnamed addition.
    if (entry.name.is_empty()) {
        warn(string("Engine name cannot be empty"));
        return false;
    }
    if (old_entry) {
        // A rename onto another existing engine is refused; keeping its own name finds old_entry
        // itself and passes.
        if (named && named != old_entry) {
            b.appendf("Cannot rename - engine `%s' already exists", entry.name.c_str());
            warn(string::from_text_ref(b.view()));
            return false;
        }
        *old_entry = entry;
        list.rebuild_index();
        return true;
    }
    engine_entry copy = entry;
    // add() gives a negative result when the name exists already, which is reported as a
    // duplicate.
    if (list.add(copy) >= 0)
        return true;
    b.appendf("Engine `%s' already exists", entry.name.c_str());
    warn(string::from_text_ref(b.view()));
    return false;
}

void ui_engine_detail::ok()
{
    // closing is set before saving, so the on_close() that follows close_window() returns true
    // without saving again; a failed save clears it, and the dialog stays usable.
    closing = 1;
    if (validate_and_save()) {
        // The window is released later; the opener hears of the save first.
        delegate<void()> applied = on_applied;
        close_window();
        applied();
    } else {
        closing = 0;
    }
}

void ui_engine_detail::cancel()
{
    // Cancel sets closing, so on_close() lets the window go without validating or saving.
    closing = 1;
    close_window();
}

// Closing with the close box saves like Ok: invalid input keeps the window open, and a successful
// save runs on_applied.
bool ui_engine_detail::on_close()
{
    if (closing)
        return true;
    if (!validate_and_save())
        return false;
    closing = 1;
    on_applied();
    return true;
}

// Each option object that has a "default" member gets it copied into "value"; options without a
// default, and options that are not an object, stay as they are.
void ui_engine_detail::reset_to_default()
{
    if (entry.options.type == json_object) {
        for (json_member& m : entry.options.members) {
            if (m.value.type != json_object)
                continue;
            if (const json_value* def = m.value.member(text_ref::literal("default"))) {
                json_value copy = *def;
                m.value.set(string("value"), std::move(copy));
            }
        }
    }
    if (option_editor)
        option_editor->rebuild();
}

// Detection works on a copy of the freshly gathered entry and disables the control of its kind
// until detection_done() re-enables it.
void ui_engine_detail::start_detection(int32_t kind)
{
    if (kind < 0 || kind >= detect_count)
        return;
    gather();
    engine_entry copy = entry;
    if (kind == detect_name && name_edit)
        name_edit->set_enabled(false);
    else if (kind == detect_protocol && protocol_choice)
        protocol_choice->set_enabled(false);
    else if (kind == detect_options && detect_button)
        detect_button->set_enabled(false);

    strong_ref<probe_result> result = make_ref<probe_result>();
    weak_ref self(this);
    int32_t timeout = probe_timeout_ms;
    std::unique_ptr<job_handle> handle(new job_handle());
    // Each kind has one slot; a previous job is moved to m_retired instead of being joined, so the
    // window does not wait on it, and its result is replaced below.
    detection_slot& slot = m_detect[kind];
    if (slot.job)
        m_retired.push_back(std::move(slot.job));
    // Retired jobs that ended are let go.
    for (size_t i = 0; i < m_retired.size();) {
        // A handle without a job counts as ended.
        if (!m_retired[i]->get() || m_retired[i]->get()->is_done()) {
            m_retired[i]->join();
            m_retired.erase(m_retired.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    slot.result = result;
    future_job::start(
        *handle,
        delegate<void(job&)>([result, copy, kind, self, timeout](job&) mutable {
            if (kind == detect_name)
                result->name = detect_engine_name(copy, timeout);
            else if (kind == detect_protocol)
                result->entry = detect_engine_protocol(std::move(copy), timeout, &result->error);
            else
                result->entry = detect_engine_options(std::move(copy), timeout);
            weak_ref dialog(self);
            main_thread_post(main_thread_callable([dialog, kind]() mutable {
                if (strong_ref<ui_engine_detail> d = dialog.lock_as<ui_engine_detail>())
                    d->detection_done(kind);
            }));
        }),
        nullptr, job_not_on_outside_thread | job_background);
    slot.job = std::move(handle);
}

void ui_engine_detail::detection_done(int32_t kind)
{
    // A post with no job in the slot finds nothing and returns; otherwise the finished job is
    // joined and the result is taken out of the slot.
    if (kind < 0 || kind >= detect_count)
        return;
    detection_slot& slot = m_detect[kind];
    if (!slot.job)
        return;
    slot.job->join();
    slot.job.reset();
    strong_ref<probe_result> result = std::move(slot.result);
    if (!result)
        return;
    if (kind == detect_name) {
        // A detected name is shown only when the name is not locked, and the edit is re-enabled
        // under the same condition.
        if (!name_locked && name_edit)
            name_edit->set_text(result->name.view());
        if (name_edit && !name_locked)
            name_edit->set_enabled(true);
        return;
    }
    if (kind == detect_protocol) {
        // Selecting a row runs the combobox's change handler, which updates the xboard-only boxes;
        // the detected options replace the current ones.
        if (result->entry.protocol == protocol_uci)
            protocol_choice->list->select(0);
        else if (result->entry.protocol == protocol_xboard)
            protocol_choice->list->select(1);
        entry.options = std::move(result->entry.options);
        if (option_editor)
            option_editor->rebuild();
        // A detected name is filled in only when the name field is empty, so a name the user typed
        // is kept.
        if (!name_locked && name_edit && name_edit->text.is_empty())
            name_edit->set_text(result->entry.name.view());
        protocol_choice->set_enabled(true);
        // A program that does not start is said so now, not first in a game.
        if (result->entry.protocol == protocol_none && !result->error.is_empty()) {
            string_builder b;
            b.appendf("Engine failed to start:\n%s", result->error.c_str());
            warn(string::from_text_ref(b.view()));
        }
        return;
    }
    // The option detection replaces the options and re-enables the Detect button.
    entry.options = std::move(result->entry.options);
    if (option_editor)
        option_editor->rebuild();
    if (detect_button)
        detect_button->set_enabled(true);
}

void ui_engine_detail::open_picker(int32_t which)
{
    window* owner = get_window();
    if (!owner || !root)
        return;
    // The configured engine path is one of the start folders, but only when the configuration has
    // path settings.
    const string* engine_path = config && config->paths ? &config->paths->engine_path : nullptr;
    string folder = folder_edit->text;
    string start;
    string filter;
    edit* field = nullptr;
    int32_t mode = file_dialog_open;
    const char* title = "Select file:";
    switch (which) {
    case pick_command:
        start = start_folder(command_edit->text, folder, engine_path);
        filter = string(engine_command_filter());
        field = command_edit;
        break;
    case pick_logo:
        start = start_folder(logo_edit->text, folder, engine_path);
        filter = string("Logos|*.png;*.gif;*.bmp;*.jpg");
        field = logo_edit;
        break;
    case pick_book:
        // The book picker never falls back to the engine path.
        start = start_folder(own_book_edit->text, folder, nullptr);
        filter = string("Polyglot books|*.bin");
        field = own_book_edit;
        break;
    default:
        // The folder picker starts in the working folder, else in the engine path, else in the
        // current folder.
        start = !folder.is_empty() ? folder
                : engine_path && !engine_path->is_empty() ? *engine_path
                                                           : get_current_directory().str();
        mode = file_dialog_folder;
        title = "Select folder:";
        field = folder_edit;
        break;
    }
    file_dialog* dlg = open_file_dialog(owner, title, mode, filter, start, 700, 450);
    if (!dlg)
        return;
    weak_ref self(this);
    weak_ref field_ref(field);
    // The handler gives up when the dialog or the target field is gone. A command goes to
    // command_chosen; a logo becomes relative to the working folder when that is shorter; a logo
    // with no working folder stays as chosen; a folder or book becomes relative to the current
    // folder when that is shorter.
    dlg->on_result = delegate<bool()>([self, field_ref, dlg, which]() mutable {
        strong_ref<ui_engine_detail> d = self.lock_as<ui_engine_detail>();
        strong_ref<edit> e = field_ref.lock_as<edit>();
        if (!d || !e)
            return true;
        string chosen = dlg->result_path();
        if (which == pick_command) {
            d->command_chosen(chosen);
            return true;
        }
        path p(chosen);
        if (which == pick_logo && !d->folder_edit->text.is_empty())
            p.relative_if_shorter(path(d->folder_edit->text));
        else if (which != pick_logo)
            p.relative_to_cwd_if_shorter();
        e->set_text(p.str().view());
        e->set_focus();
        return true;
    });
}

// With a working folder, the command is cut to its bare file name only when the program lies
// directly in that folder: in folder "eng", "eng/x" becomes "x", while "eng/bin/x" stays whole.
// Without a working folder, the program's folder becomes the working folder and the command
// becomes its file name.
void ui_engine_detail::command_chosen(const string& chosen)
{
    if (!root)
        return;
    path command(chosen);
    command_edit->set_text(command.str().view());
    if (!folder_edit->text.is_empty()) {
        path relative = command;
        if (relative.make_relative(path(folder_edit->text)) && relative == command.file_name())
            command_edit->set_text(relative.str().view());
    } else {
        path folder = command.parent();
        folder.relative_to_cwd_if_shorter();
        folder_edit->set_text(folder.str().view());
        command_edit->set_text(command.file_name().str().view());
    }
    // Protocol detection is posted to run after the next frame, and only if the dialog still
    // exists.
    weak_ref self(this);
    after_frame_post(main_thread_callable([self]() mutable {
        if (strong_ref<ui_engine_detail> d = self.lock_as<ui_engine_detail>())
            d->start_detection(detect_protocol);
    }));
    command_edit->set_focus();
}

// The line is appended directly, unlike post_line, so this is called only on the main thread.
void ui_engine_detail::append_console(int32_t font_slot, const string& text)
{
    if (!console)
        return;
    styled_line line;
    line.style = font_slot;
    line.text = text;
    console->append_line(line);
}

// Every callback captures a weak reference to the console and queues its line through post_line.
// Sent lines get a ">> " prefix in bold, stderr output is faded monospace, and a pipe error with a
// nonzero pipe number is faded bold.
void ui_engine_detail::bind_console_events(engine_player& player)
{
    weak_ref con(console);
    player.line_sent = delegate<void(text_ref)>([con](text_ref text) {
        string line;
        line.assign_range(text.text, text.end(), encoding_utf8_or_latin1);
        post_line(con, font_bold, string::concat_cstr_string(">> ", line));
    });
    player.line_received = delegate<void(text_ref, bool)>([con](text_ref text, bool from_stderr) {
        // Engines often print Latin-1: bytes that start no UTF-8 sequence are read so.
        string line;
        line.assign_range(text.text, text.end(), encoding_utf8_or_latin1);
        post_line(con, from_stderr ? font_mono_faded : font_mono, line);
    });
    player.disconnected = delegate<void()>([con] { post_line(con, font_bold, string("disconnected")); });
    player.pipe_error = delegate<void(int)>([con](int pipe) {
        post_line(con, pipe ? font_bold_faded : font_bold, string("pipe error"));
    });
}

void ui_engine_detail::start_console_engine()
{
    if (!root)
        return;
    gather();
    // A load still running is waited for before console_engine is replaced.
    m_load_job.join();
    console_engine = create_engine_player(entry.protocol, nullptr);
    if (!console_engine)
        return;
    bind_console_events(*console_engine);
    // The load timeout comes from the general settings, or 20 seconds without them, clamped to 10
    // to 60: a setting of 5 gives 10, and 90 gives 60.
    int32_t seconds = config && config->general ? config->general->engine_load_timeout_sec : 20;
    if (seconds < 10)
        seconds = 10;
    if (seconds > 60)
        seconds = 60;
    strong_ref<engine_player> player = console_engine;
    engine_entry copy = entry;
    weak_ref con(console);
    // The engine starts in the background. On failure its name, command, arguments and working
    // folder are posted to the console, so the user can see what was run.
    future_job::start(
        m_load_job,
        delegate<void(job&)>([player, copy, con, seconds](job&) mutable {
            if (player->start(false, copy, seconds * 1000))
                return;
            string_builder b;
            b.appendf("failed to load engine %s", copy.name.c_str());
            post_line(con, font_mono_bold, string::from_text_ref(b.view()));
            b.clear();
            b.appendf("    command: %s", copy.command.c_str());
            post_line(con, font_mono, string::from_text_ref(b.view()));
            if (copy.arguments.count > 0) {
                b.clear();
                b.append_cstr("    args:    ");
                for (int32_t i = 0; i < copy.arguments.count; ++i) {
                    if (i > 0)
                        b.append_cstr(" ");
                    b.append(copy.arguments.data[i]);
                }
                post_line(con, font_mono, string::from_text_ref(b.view()));
            }
            b.clear();
            b.appendf("    folder:  %s", copy.working_folder.c_str());
            post_line(con, font_mono, string::from_text_ref(b.view()));
        }),
        nullptr, job_not_on_outside_thread | job_background);
}

void ui_engine_detail::unload_console_engine()
{
    // The load job is joined first, so shutdown never runs while start() is in progress.
    m_load_job.join();
    if (console_engine) {
        console_engine->shutdown(10000);
        console_engine.reset();
    }
}

void ui_engine_detail::send_console_line()
{
    if (!command_line)
        return;
    string text = command_line->text;
    // A failed write is reported, and an engine whose process has ended is dropped; the command
    // field is cleared whether or not an engine is loaded.
    if (console_engine) {
        if (!console_engine->send(text.view()))
            append_console(font_bold, string("engine write failed"));
        if (!console_engine->process_running()) {
            append_console(font_bold, string("disconnected"));
            console_engine.reset();
        }
    }
    command_line->set_text(text_ref());
}

}  // namespace orvane
