/*
 * Builds a file or folder chooser out of layouts, edits, lists and buttons, and turns the user's
 * choice into one path for the owner's on_result handler. The widget tree is made once, lazily,
 * from on_resize or arrange, and each child widget's delegate calls back into a dialog method such
 * as confirm, sort_by, open_place or ask_new_folder. The places are listed on a background job.
 * The job and the dialog share a ref-counted places_job_state, whose cancelled flag and lock
 * decide whether the job's posted fill still reaches the dialog. Confirming goes through
 * result_path and chosen_path, then through an overwrite prompt when the mode asks for one, and
 * only then to on_result.
 */
#include "framework/ui/file_dialog.h"

#include "framework/core/job.h"
#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/mutex.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_list.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/message_box.h"
#include "framework/ui/splitter.h"
#include "framework/ui/window.h"

#include <atomic>
#include <string>

namespace tessel {

// Shared by the dialog and its places jobs. cancelled is raised (under the lock) when
// the dialog goes, so a job that has not posted yet posts nothing and a posted fill
// does nothing; pending counts listings started and not yet finished.
struct places_job_state : ref_counted {
    // Held while cancelled is checked and while the fill is posted and run, so the destructor's
    // cancel cannot land in the middle of either step.
    mutex lock;
    // Goes from 0 to 1 once, in the destructor, and is never lowered again.
    int32_t cancelled = 0;
    // Atomic because it is lowered either on the worker, when the job was cancelled, or on the
    // main thread after the fill.
    std::atomic<int32_t> pending{0};
};

namespace {

// Gives spacing between the children and a margin around them.
strong_ref<layout> make_row(int32_t spacing, int32_t margin)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    return layout::horizontal(p);
}

// Moves the click delegate into the params and destroys the params once the button exists; checked
// starts a button pressed, which is how the "name" sort button begins.
strong_ref<button> make_button(const char* caption, delegate<void()> on_click, bool checked = false)
{
    button_params bp;
    bp.caption = string(caption);
    bp.checked = checked ? 1 : 0;
    bp.on_click = static_cast<delegate<void()>&&>(on_click);
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    return b;
}

// The order here must match the widget arrays in build and part_rect, index for index, because
// part_name and part_rect use the same index j.
const char* const part_names[] = {"path",      "name_row",  "name",      "types",      "places", "files",
                                  "sort_name", "sort_date", "sort_size", "new_folder", "ok",     "cancel"};
// Comes to 12, the number of names above.
constexpr int32_t part_total = int32_t(sizeof part_names / sizeof part_names[0]);

}  // namespace

// Moves the filter text and list_places out of p, so the caller's params are left empty. A null
// jobs falls back to the process's job system. No widgets are made here; build waits until the
// dialog is resized or arranged.
file_dialog::file_dialog(file_dialog_params& p)
    : jobs(p.jobs ? p.jobs : job_system::instance()),
      filter_text(static_cast<string&&>(p.filter_text)),
      filter_option(p.filter_option),
      mode(p.mode),
      list_places(static_cast<delegate<void(array<folder_entry>&, array<folder_entry>&)>&&>(p.list_places))
{
    flags |= flag_fill_window;
}

// The job and its posted callable each hold their own strong reference to the state, so after
// release here the state outlives the dialog and sees cancelled set.
file_dialog::~file_dialog()
{
    if (places_state) {
        {
            mutex::lock guard(places_state->lock);
            places_state->cancelled = 1;
        }
        places_state->release();
        places_state = nullptr;
    }
    on_result.reset();
    list_places.reset();
}

// Only triggers the first build; the rect is unused because arrange sizes root to the whole
// dialog.
void file_dialog::on_resize(const rect&)
{
    if (!root)
        build();
}

void file_dialog::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

// root is a horizontal layout holding one vertical column, and every row goes into that column.
// The rows of fixed 20-pixel height frame main_row, which takes all remaining height with weight
// 1.
void file_dialog::build()
{
    if (root)
        return;
    strong_ref<layout> top = make_row(4, 5);
    root = top.get();
    add_child(top.get());
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    strong_ref<layout> column = layout::vertical(cp);
    top->add(column.get(), size_weight(1));
    weak_ref self_ref(this);

    // Rows from the bottom of the window up. The buttons:
    strong_ref<layout> buttons = make_row(4, 0);
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    strong_ref<button> ok = make_button("Ok", delegate<void()>([this] { confirm(); }));
    ok_button = ok.get();
    buttons->add(ok.get(), size_px(100));
    strong_ref<button> cancel = make_button("Cancel", delegate<void()>([this] { close_window(); }));
    cancel_button = cancel.get();
    buttons->add(cancel.get(), size_px(100));
    column->add(buttons.get(), size_px(20));

    // The name line and the file types, shown only when a file is chosen.
    strong_ref<layout> names = make_row(0, 0);
    name_row = names.get();
    edit_params ep;
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> name = make_ref<edit>(ep);
    name_line = name.get();
    // Enter in the name line confirms as "Ok" does, Escape cancels; leaving the line
    // after a change only keeps the text.
    name_line->on_commit = delegate<void()>([this] {
        window* w = get_window();
        // on_commit fires both on Enter and when the line loses the focus after a change; checking
        // that Enter is down keeps a focus change from confirming.
        if (w && w->key_down(key_enter))
            confirm();
    });
    name_line->on_escape = delegate<void()>([this] { close_window(); });
    names->add(name.get(), size_weight(0.75f));
    names->add(make_ref<splitter>().get(), size_px(4));
    strong_ref<combobox> types = make_ref<combobox>(combobox_params());
    file_types = types.get();
    names->add(types.get(), size_weight(0.35f));
    column->add(names.get(), size_px(20));
    // In folder mode the name row is hidden, and result_path then ignores the name line.
    names->set_visible((mode & file_dialog_choose_file) != 0);

    // Places and files.
    strong_ref<layout> main_row = make_row(0, 0);
    listbox_params pp;
    strong_ref<listbox> place_list = make_ref<listbox>(pp);
    places = place_list.get();
    main_row->add(place_list.get(), size_weight(0.25f));
    main_row->add(make_ref<splitter>().get(), size_px(4));
    file_list_params fp;
    // Without choose_file the list shows folders only; it is always sorted.
    fp.options = ((mode & file_dialog_choose_file) ? file_list_files : 0) | file_list_sorted;
    strong_ref<file_list> list = make_ref<file_list>(fp);
    files = list.get();
    main_row->add(list.get(), size_weight(0.75f));
    column->add(main_row.get(), size_weight(1));

    files->on_escape = delegate<void(int32_t)>([this](int32_t) { close_window(); });
    files->on_file_activated = delegate<void(int32_t)>([this](int32_t r) {
        // A row reached by typing is selected without telling the name line: the
        // activated file is the one chosen.
        if (const listbox_row* row = files->row(r))
            name_line->set_text(row->text.view());
        // Runs even when r names no row, with whatever the name line already holds.
        confirm();
    });
    files->on_folder_changed = delegate<void(const string&)>([this](const string& folder) {
        path_line->set_text(folder.view());
    });
    files->on_select_changed = delegate<void()>([this] {
        const listbox_row* row = files->row(files->selected_row());
        // Only file rows copy their name; selecting a folder leaves the typed name alone.
        if (row && row->tag == file_entry_file)
            name_line->set_text(row->text.view());
    });
    places->on_activate = delegate<void(int32_t)>([this](int32_t r) { open_place(r); });
    places->on_double_click = delegate<void(int32_t)>([this](int32_t r) { open_place(r); });

    // The path line, the sort buttons and "+".
    strong_ref<layout> top_row = make_row(4, 0);
    edit_params pathp;
    pathp.commit_on_focus_loss = 1;
    strong_ref<edit> path_edit = make_ref<edit>(pathp);
    path_line = path_edit.get();
    path_line->on_commit = delegate<void()>([this] {
        // The file list then reports its folder back through on_folder_changed, which rewrites
        // this line. select_all lets the next typing replace the whole path.
        files->set_directory(path_line->text);
        path_line->select_all();
    });
    top_row->add(path_edit.get(), size_weight(1));
    strong_ref<layout> sorts = make_row(0, 0);
    const char* sort_captions[3] = {"name", "date", "size"};
    for (int32_t i = 0; i < 3; ++i) {
        // i is captured by value, so each button sorts by its own index; index 0 ("name") starts
        // checked.
        strong_ref<button> b = make_button(sort_captions[i], delegate<void()>([this, i] { sort_by(i); }), i == 0);
        sort_buttons.push(b.get());
        sorts->add(b.get(), size_px(60));
    }
    top_row->add(sorts.get(), size_px(180));
    top_row->add(make_ref<spacer>().get(), size_px(1));
    strong_ref<button> plus = make_button("+", delegate<void()>([this] { ask_new_folder(); }));
    new_folder_button = plus.get();
    new_folder_button->set_tooltip("Create new folder");
    top_row->add(plus.get(), size_px(60));
    column->add(top_row.get(), size_px(20));

    file_types->on_change = delegate<void(int32_t)>([this](int32_t) { filter_changed(); });

    // Named dialogs name their widgets after the parts, for tests and diagnostics.
    string own = get_name();
    if (!own.is_empty()) {
        // The order follows part_names; a dialog named "fd" gives its widgets names such as
        // "fd.path" and "fd.ok".
        widget* named[part_total] = {path_line, name_row, name_line, file_types, places, files, sort_buttons.data[0],
                                     sort_buttons.data[1], sort_buttons.data[2], new_folder_button, ok_button,
                                     cancel_button};
        for (int32_t j = 0; j < part_total; ++j)
            named[j]->set_name(string((std::string(own.c_str()) + "." + part_names[j]).c_str()));
    }

    // A malformed text such as "pgn files", a single piece, makes set_filters fail, and the dialog
    // falls back to "All files|*".
    if (filter_text.is_empty() || !set_filters(filter_text, filter_option))
        set_filters(string("All files|*"), 0);
    // Sized here as well because build can run from on_resize, before arrange has sized root.
    root->set_size(width(), height());
    // Started last, once the places list exists for fill_places to fill.
    start_places_listing();
}

string file_dialog::result_path() const
{
    if (!path_line)
        return string();
    // Uses the path line's current text, so a path typed but not committed still counts.
    path folder(path_line->text);
    if (!(mode & file_dialog_choose_file))
        return folder.str();
    if (!name_line)
        return string();
    return chosen_path(folder, name_line->text).str();
}

// Example: folder "d:/games" and name "D:x.pgn" give drive 1, letter "D:" and rest "x.pgn". The
// folder's "d:" matches regardless of case, so the result is the folder with "x.pgn" appended.
// With folder "c:/games" the result is "D:/" with "x.pgn" appended.
path file_dialog::chosen_path(const path& folder, const string& name)
{
    // A typed absolute path ("/tmp/x.pgn", "c:/x.pgn") stands for itself; a relative one
    // is taken from the shown folder.
    path typed(name);
    if (typed.is_empty())
        return folder;
    if (typed.is_absolute())
        return typed;
    const int32_t drive = path::drive_colon_index(typed.c_str());
    if (drive < 0) {
        path joined = folder;
        joined.append(typed);
        return joined;
    }
    // "d:x.pgn": from the shown folder when it lies on that drive, else from the
    // drive's root.
    const string letter = typed.str().substr(0, drive + 1);
    const string rest = typed.str().substr(drive + 1, -1);
    const int32_t folder_drive = path::drive_colon_index(folder.c_str());
    path joined = folder_drive >= 0 && folder.str().substr(0, folder_drive + 1).compare_nocase(letter) == 0
                      ? folder
                      : path(string::format("%s/", letter.c_str()));
    joined.append_string(rest);
    return joined;
}

// Returns false before clearing anything, so the old choices stay when the text is malformed or
// the combobox is not built yet. Example: "pgn files|*.pgn|epd files|*.epd" gives rows "pgn files
// (*.pgn)" with tag 0 and "epd files (*.epd)" with tag 1, and patterns ["*.pgn", "*.epd"].
bool file_dialog::set_filters(const string& text, uint8_t option)
{
    array<string> pieces = text.split("|", false);
    if (pieces.count == 0 || pieces.count % 2 != 0 || !file_types)
        return false;
    patterns.clear();
    file_types->list->clear();
    for (int32_t i = 0; i + 1 < pieces.count; i += 2) {
        const int32_t choice = i / 2;
        listbox_row r;
        string_builder shown;
        shown.append_text_ref(translate(pieces.data[i].view()));
        shown.append_cstr(" (");
        shown.append(pieces.data[i + 1]);
        shown.append_cstr(")");
        r.text = string::from_text_ref(shown.view());
        // The tag is the index into patterns that filter_changed checks and uses.
        r.tag = choice;
        file_types->list->add_row(r);
        patterns.push(pieces.data[i + 1]);
    }
    filter_option = option;
    file_types->list->select(0);
    return true;
}

void file_dialog::filter_changed()
{
    const listbox_row* r = file_types->list->row(file_types->list->selected_row());
    // Ignores an unselected row or a tag outside patterns; otherwise it applies that row's
    // patterns to the list and shows the row's text in the combobox.
    if (!r || r->tag < 0 || r->tag >= patterns.count)
        return;
    files->set_filter(patterns.data[r->tag], false);
    file_types->set_text(r->text);
}

// The index is at once the button's position and the sort mode passed to the list; refresh
// re-sorts the list, and the focus returns to it.
void file_dialog::sort_by(int32_t index)
{
    if (index < 0 || index >= sort_buttons.count)
        return;
    for (int32_t i = 0; i < sort_buttons.count; ++i)
        sort_buttons.data[i]->set_checked(i == index);
    files->set_sort_mode(index);
    files->refresh();
    files->set_focus();
}

void file_dialog::confirm()
{
    if (mode & file_dialog_confirm_overwrite) {
        string chosen = result_path();
        // An empty path, as before build, skips the prompt.
        if (!chosen.is_empty() && file_exists(chosen)) {
            string question = string::format("Overwrite '%s'?", name_line ? name_line->text.c_str() : "");
            messagebox* box = open_messagebox(get_window(), "File already exists", 500, 240, question,
                                              messagebox_kind_ok_cancel, false, "overwrite");
            if (!box)
                return;
            weak_ref self(this);
            // Holds only a weak reference, so a dialog closed while the box is open is not
            // touched. Cancel in the box, or an on_result answer of false, leaves the dialog open.
            box->on_result = delegate<void(int32_t)>([self](int32_t code) mutable {
                strong_ref<file_dialog> d = self.lock_as<file_dialog>();
                if (d && code == messagebox_ok && d->on_result())
                    d->close_window();
            });
            // on_result now runs later, from the box's Ok, and not in this call.
            return;
        }
    }
    // Closing the window takes the focus from the name line, which commits a changed
    // text while Enter may still be down: that must not confirm a second time.
    if (m_confirming)
        return;
    // Keeps the dialog alive while on_result and close_window run, so m_confirming can still be
    // cleared afterwards.
    strong_ref<file_dialog> hold(this);
    m_confirming = true;
    const bool done = on_result();
    if (done)
        close_window();
    m_confirming = false;
}

// Both Enter in the field (on_commit) and the box's Ok create the folder, and both then give the
// file list the focus back. Escape only closes the box.
void file_dialog::ask_new_folder()
{
    messagebox* box = open_messagebox(get_window(), "Create new folder:", 500, 240, string("Create new folder:"),
                                      messagebox_kind_ok_cancel, true, "new_folder");
    if (!box || !box->edit_field)
        return;
    weak_ref self(this);
    weak_ref box_ref(box);
    edit* field = box->edit_field;
    field->on_commit = delegate<void()>([self, box_ref, field]() mutable {
        strong_ref<file_dialog> d = self.lock_as<file_dialog>();
        strong_ref<messagebox> b = box_ref.lock_as<messagebox>();
        // The name is read before the box is closed.
        string name = field->text;
        if (b)
            b->close_window();
        if (d) {
            d->create_folder(name);
            d->files->set_focus();
        }
    });
    field->on_escape = delegate<void()>([self, box_ref]() mutable {
        strong_ref<file_dialog> d = self.lock_as<file_dialog>();
        strong_ref<messagebox> b = box_ref.lock_as<messagebox>();
        if (b)
            b->close_window();
        if (d)
            d->files->set_focus();
    });
    box->on_result = delegate<void(int32_t)>([self, field](int32_t code) mutable {
        strong_ref<file_dialog> d = self.lock_as<file_dialog>();
        if (!d || code != messagebox_ok)
            return;
        d->create_folder(field->text);
        d->files->set_focus();
    });
}

// The new folder goes under the path line's text. Any existing file or folder of that name is left
// alone without a message, and a failed create is logged while the list stays where it was.
void file_dialog::create_folder(const string& name)
{
    if (name.is_empty() || !path_line)
        return;
    path target(path_line->text);
    target.append_string(name);
    if (file_exists(target.str()))
        return;
    if (!create_directory(target.str())) {
        log_printf_level(5, "failed to create directory %s", target.c_str());
        return;
    }
    files->set_directory(target.str());
}

// Row r maps to place_paths[r] because fill_places pushes one path per row, in the same order.
// Unselecting keeps the place from staying highlighted.
void file_dialog::open_place(int32_t row)
{
    if (row < 0 || row >= place_paths.count)
        return;
    files->set_directory(place_paths.data[row]);
    places->unselect_all();
    files->set_focus();
}

// Examples: "/" has n=1 and is returned as is; "C:/" has n=3 and keeps its slash; "/home/a/"
// becomes "/home/a"; "/home" has no trailing slash and is unchanged.
string file_dialog::place_folder(const string& folder)
{
    // "C:" alone names the process's current folder on drive C, not its root: a
    // drive's root keeps its '/', as does "/".
    const int32_t n = folder.length();
    if (n <= 1 || !folder.ends_with_char('/'))
        return folder;
    if (n == 3 && folder.byte_at(1) == ':')
        return folder;
    return folder.substr(0, n - 1);
}

// Rebuilds the list from scratch. Drives come first, with their names untranslated and text_font
// 1; special folders follow, with translated names and text_font 0.
void file_dialog::fill_places(array<folder_entry>& drives, array<folder_entry>& specials)
{
    if (!places)
        return;
    places->clear();
    place_paths.clear();
    for (int32_t pass = 0; pass < 2; ++pass) {
        array<folder_entry>& list = pass == 0 ? drives : specials;
        for (const folder_entry& e : list) {
            listbox_row r;
            r.key = string(pass == 0 ? "filelist_drive" : "filelist_special");
            r.text = pass == 0 ? e.display_name : string::from_text_ref(translate(e.display_name.view()));
            r.text_font = pass == 0 ? 1 : 0;
            places->add_row(r);
            place_paths.push(place_folder(e.path));
        }
    }
    places->redraw();
}

void file_dialog::start_places_listing()
{
    // Made once and reused by later listings; detach leaves the dialog holding the reference that
    // its destructor releases.
    if (!places_state)
        places_state = make_ref<places_job_state>().detach();
    places_state->pending.fetch_add(1);
    strong_ref<places_job_state> state(places_state);
    weak_ref self(this);
    // The delegate is copied so the worker never reads the dialog's own member.
    delegate<void(array<folder_entry>&, array<folder_entry>&)> source = list_places;
    auto listing = [state, self, source]() mutable {
        array<folder_entry> drives, specials;
        if (source.is_empty()) {
            drives = drive_list();
            specials = special_folders();
        } else {
            source(drives, specials);
        }
        // Checking cancelled and posting under one lock means a cancel either comes first, so
        // nothing is posted, or comes after, in which case the posted fill checks cancelled again.
        mutex::lock guard(state->lock);
        if (state->cancelled) {
            state->pending.fetch_sub(1);
            return;
        }
        main_thread_post(main_thread_callable([state, self, drives, specials]() mutable {
            mutex::lock g(state->lock);
            // Checked again on the main thread, since the dialog may be closed between the post
            // and the run.
            if (!state->cancelled)
                if (strong_ref<file_dialog> d = self.lock_as<file_dialog>())
                    d->fill_places(drives, specials);
            state->pending.fetch_sub(1);
        }));
    };
    // With no job system the listing runs inline, and its lock is already released when it
    // returns. main_thread_flush is then called so the posted fill is not left waiting.
    if (!jobs) {
        listing();
        main_thread_flush();
        return;
    }
    job* j = job::alloc();
    j->work = delegate<void(job&)>([listing](job&) mutable { listing(); });
    jobs->add(j, job_background);
    // Drops only this function's reference once the job has been handed to the job system.
    j->release();
}

// The parts exist only after build.
int32_t file_dialog::part_count() const { return root ? part_total : 0; }

text_ref file_dialog::part_name(int32_t j) const
{
    if (j < 0 || j >= part_total)
        return text_ref();
    return text_ref::from_chars(part_names[j], int32_t(std::char_traits<char>::length(part_names[j])));
}

// Hidden or empty parts, such as name_row in folder mode, give empty_rect. Others are moved from
// their own local coordinates into the dialog's by the difference of the two window origins.
rect file_dialog::part_rect(int32_t j) const
{
    if (!root || j < 0 || j >= part_total)
        return empty_rect;
    const widget* parts[part_total] = {path_line, name_row, name_line, file_types, places, files, sort_buttons.data[0],
                                       sort_buttons.data[1], sort_buttons.data[2], new_folder_button, ok_button,
                                       cancel_button};
    const widget* w = parts[j];
    if (!w || rect_is_empty(w->m_rect) || !w->is_visible_in_tree())
        return empty_rect;
    rect r = w->local_rect();
    ipoint o = w->window_origin();
    ipoint mine = window_origin();
    return rect{r.x0 + o.x - mine.x, r.y0 + o.y - mine.y, r.x1 + o.x - mine.x, r.y1 + o.y - mine.y};
}

// Returns null without an owner window or when no window opens. The returned pointer is not a
// counted reference.
file_dialog* open_file_dialog(window* over, const char* title, int32_t mode, const string& filter_text,
                              const string& start_folder, int32_t width, int32_t height)
{
    if (!over)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    d.no_minimize = 1;
    d.modal = 1;
    window* w = over->open_window(d);
    if (!w)
        return nullptr;
    w->bring_to_front();
    file_dialog_params p;
    p.mode = mode;
    p.filter_text = filter_text;
    strong_ref<file_dialog> dlg = make_ref<file_dialog>(p);
    // Clears what the constructor left in p after moving the filter text out.
    p.destroy();
    w->add_child(dlg.get());
    // files is dereferenced here, so the dialog must already be built once add_child returns.
    dlg->files->set_directory(start_folder);
    dlg->files->set_focus();
    w->focus_os_window();
    return dlg.get();
}

}  // namespace tessel
