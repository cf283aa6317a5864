/*
 * Shows one folder as list box rows and keeps them current. refresh reads the folder into entries
 * and sorts them when the options ask for it, then fill_rows turns the entries that pass the
 * filter patterns into rows. set_directory and activate_row move between folders through refresh,
 * and dir rolls back when a folder cannot be listed. The watcher thread only posts a refresh to
 * the main thread, and m_refresh_posted lets at most one wait in the queue. Typed characters build
 * search_text, which find_prefix matches against the rows; refilling the rows clears it.
 */
#include "framework/ui/file_list.h"

#include "framework/core/date_time.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/core/unicode.h"
#include "framework/io/directory.h"
#include "framework/io/file_system.h"

#include <algorithm>

namespace tessel {

// Enter and double click share activate_row, and on_before_select drops the typed prefix so the
// next keystroke starts a new search.
file_list::file_list(file_list_params& p) : listbox(p), options(p.options)
{
    on_activate = delegate<void(int32_t)>([this](int32_t r) { activate_row(r); });
    on_double_click = delegate<void(int32_t)>([this](int32_t r) { activate_row(r); });
    on_before_select = delegate<void()>([this] { clear_search(); });
}

file_list::~file_list()
{
    // The watcher thread calls into this object: it ends before anything goes.
    watcher.destroy();
    on_folder_changed.reset();
    on_file_activated.reset();
}

// Example: a file of 1234567 bytes with time 0 gives the grouped size, four blanks and "1970-01-01
// 00:00"; a folder gives "<dir>" in place of the size.
string file_list::detail_text(const file_list_entry& e)
{
    if (e.kind == file_entry_parent)
        return string();
    string_builder b;
    if (e.kind == file_entry_folder)
        b.append_cstr("<dir>");
    else
        b.append_grouped_int(e.size);
    // A time before 1970 has no calendar date here: the row shows no date.
    date_time t;
    if (date_time::from_unix_seconds(e.time, t))
        b.appendf("    %04d-%02d-%02d %02d:%02d", int(t.year), int(t.month), int(t.day), int(t.hour), int(t.minute));
    return string::from_text_ref(b.view());
}

void file_list::sort_entries(array<file_list_entry>& list, int32_t mode)
{
    // Names within a folder differ, but may differ only in case: the exact bytes break
    // the tie, so the order is total and the same on every run.
    std::sort(list.data, list.data + list.count, [mode](const file_list_entry& a, const file_list_entry& b) {
        // Kinds order the groups: the parent row (0), then folders (1), then files (2). Date and
        // size modes apply only to files, and both put larger values first.
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.kind == file_entry_file) {
            if (mode == file_sort_date && a.time != b.time)
                return a.time > b.time;
            if (mode == file_sort_size && a.size != b.size)
                return a.size > b.size;
        }
        // Example: "README" and "readme" tie without case, so the byte compare decides; 'R' is
        // below 'r', so "README" comes first.
        int32_t c = a.name.compare_nocase(b.name);
        if (c != 0)
            return c < 0;
        return a.name.compare(b.name) < 0;
    });
}

// dir is replaced before the refresh because refresh reads it. A failed refresh returns before it
// touches the rows, so restoring dir leaves the old folder fully in place. The callback and the
// watcher move only after success.
bool file_list::set_directory(const string& folder)
{
    search_text.clear();
    string old = dir;
    dir = folder;
    if (!refresh()) {
        dir = old;
        return false;
    }
    on_folder_changed(dir);
    watch_folder();
    return true;
}

void file_list::watch_folder()
{
    // Clearing first leaves only the current folder watched. The flag is reset so that a refresh
    // still counted as posted for the previous folder does not block the first change here.
    watcher.clear();
    watcher.add_path(dir);
    weak_ref self(this);
    m_refresh_posted.store(0);
    // Runs on the watcher thread, which ends before this list goes (the destructor
    // destroys the watcher first); the posted refresh holds the list only weakly.
    watcher.on_change = delegate<void(const string&)>([this, self](const string&) {
        // exchange returns the old value: the first change sets 1 and posts, and later ones return
        // until the main thread resets the flag.
        if (m_refresh_posted.exchange(1) != 0)
            return;
        weak_ref target = self;
        main_thread_post(main_thread_callable([target]() mutable {
            strong_ref<file_list> list = target.lock_as<file_list>();
            if (!list)
                return;
            // Reset before reading, so a change that lands during the read posts another refresh
            // and is not lost.
            list->m_refresh_posted.store(0);
            list->refresh();
        }));
    });
    // Not watched when it fails: the list then simply does not follow changes.
    watcher.start();
}

bool file_list::refresh()
{
    // An empty dir lists the process's current directory.
    path where = dir.is_empty() ? get_current_directory() : path(dir);
    dir_iterator it;
    if (!it.open(where, dir_iterator::keep_parent | dir_iterator::keep_reparse_points))
        return false;
    // The iterator's full path replaces dir, so a relative path or one ending in ".." is stored in
    // its resolved form.
    string full = it.full_path("").str();
    // A refresh of the same folder keeps the selected entry selected.
    string keep;
    // dir still holds the requested path here, so the selection is kept only when the same folder
    // is read again, not after moving to another.
    if (full.equals(dir) && selected_row() >= 0 && row(selected_row()))
        keep = row(selected_row())->text;
    dir = full;
    const int32_t mode = sort_mode.load();
    path up = path(full);
    up.append_cstr("..");
    // The ".." row is listed only when appending ".." to the full path makes it shorter.
    const bool has_parent = up.length() < full.length();

    array<file_list_entry> fresh;
    dir_entry e;
    while (it.next(e)) {
        file_list_entry f;
        if (e.is_directory && e.name.equals_cstr("..")) {
            if (!has_parent)
                continue;
            f.kind = file_entry_parent;
            f.icon_name = string("filelist_parent");
        } else if (e.is_directory) {
            f.kind = file_entry_folder;
            f.icon_name = string("filelist_folder");
        } else if (options & file_list_files) {
            f.kind = file_entry_file;
            f.icon_name = string("filelist_file");
        } else {
            continue;
        }
        f.name = static_cast<string&&>(e.name);
        f.time = e.modified;
        f.size = e.size;
        // Each entry records the mode it was read under; set_sort_mode therefore changes nothing
        // until the next refresh.
        f.sort_mode = mode;
        fresh.push(static_cast<file_list_entry&&>(f));
    }
    // Without file_list_sorted, the entries keep the iterator's order.
    if (options & file_list_sorted)
        sort_entries(fresh, mode);
    entries = static_cast<array<file_list_entry>&&>(fresh);
    fill_rows();
    // The kept entry is found again by its name; if it has gone, nothing is reselected.
    if (!keep.is_empty()) {
        int32_t r = find_row(keep.view());
        if (r >= 0)
            select_silent(r);
    }
    redraw();
    return true;
}

void file_list::fill_rows()
{
    // The old rows and the typed prefix are both dropped, since row indices change.
    search_text.clear();
    clear();
    listbox_row r;
    r.detail_font = 2;
    for (const file_list_entry& e : entries) {
        // Patterns hide only files; the parent row and folders always stay. With no patterns every
        // file is listed.
        if (e.kind == file_entry_file && patterns.count > 0) {
            bool hit = false;
            for (const string& p : patterns)
                if (case_sensitive ? e.name.matches(p) : e.name.matches_nocase(p)) {
                    hit = true;
                    break;
                }
            if (!hit)
                continue;
        }
        // The one row object is reused: every field that varies is set again for each entry, and
        // only detail_font stays the same.
        r.key = e.icon_name;
        r.text = e.name;
        // Files use font 0, while the parent row and folders use font 1.
        r.text_font = e.kind == file_entry_file ? 0 : 1;
        r.detail = detail_text(e);
        // The tag keeps the entry kind, which activate_row reads to tell files from folders.
        r.tag = e.kind;
        add_row(r);
    }
    redraw();
}

void file_list::set_filter(const string& text, bool case_flag)
{
    case_sensitive = case_flag ? 1 : 0;
    patterns = text.split(";", false);
    // Walking backwards lets remove_at drop an entry without skipping the next one. Example: "
    // *.txt ; ;*.md" leaves "*.txt" and "*.md"; "*.txt;*" leaves no patterns, so every file is
    // listed.
    for (int32_t i = patterns.count - 1; i >= 0; --i) {
        patterns.data[i].trim();
        const string& p = patterns.data[i];
        if (p.is_empty()) {
            patterns.remove_at(i);
        } else if (p.equals_cstr("*") || p.equals_cstr("*.*")) {
            patterns.clear();
            break;
        }
    }
    fill_rows();
}

void file_list::activate_row(int32_t index)
{
    const listbox_row* r = row(index);
    if (!r)
        return;
    // Files are only reported by row index. Folders and the ".." row are entered by appending the
    // row text to dir, and then the first row is selected.
    if (r->tag == file_entry_file) {
        on_file_activated(index);
    } else {
        path target(dir);
        target.append_string(r->text);
        if (set_directory(target.str()) && get_row_count() > 0)
            select_silent(0);
    }
    // Feeds the current mouse position to the list box's move handler, since the rows under the
    // pointer have just changed.
    dpoint m = mouse_position();
    listbox::on_mouse_move(m, m);
    set_focus();
}

bool file_list::find_prefix(int32_t start, int32_t step)
{
    auto matches = [this](int32_t index) {
        const listbox_row* r = row(index);
        // Matches the translated row text against the typed text without case.
        return r && translate(r->text.view()).starts_with_nocase(search_text.view());
    };
    const int32_t n = get_row_count();
    // The row the search starts at counts: selected already, it stays; otherwise it is
    // selected, so the first row can be reached by typing too.
    if (start >= 0 && start < n && matches(start)) {
        if (selected_row() == start)
            return false;
        select_silent(start);
        scroll_to_row(start, 4);
        return true;
    }
    // Walks from the row after start in the direction of step. Example: with rows "..", "alpha",
    // "beta" and "b" typed, row 0 fails, then "alpha", then "beta" is selected.
    for (int32_t i = start + step; i >= 0 && i < n; i += step)
        if (matches(i)) {
            select_silent(i);
            scroll_to_row(i, 4);
            return true;
        }
    return false;
}

void file_list::on_char(int32_t code)
{
    const int32_t n = get_row_count();
    // Code 8 is Backspace. With nothing typed, it goes up only when the first row is the ".." row.
    if (code == 8) {
        if (search_text.is_empty()) {
            if (n > 0 && row(0)->text.equals_cstr("..")) {
                path up(dir);
                up.append_cstr("..");
                if (set_directory(up.str()) && get_row_count() > 0)
                    select_silent(0);
            }
            return;
        }
        // The last character, all its bytes.
        int32_t chars = search_text.char_count();
        search_text.erase(search_text.byte_offset_of_char(chars - 1), -1);
        const int32_t sel = selected_row();
        // The selected row still matches the shorter text, so in most cases find_prefix keeps it.
        if (n > 0 && listed_count() == n && sel > 0)
            find_prefix(sel, -1);
        return;
    }
    // Other control codes are ignored; printable ASCII and any Unicode letter or digit extend the
    // search.
    if (!((code >= 32 && code <= 127) || unicode_is_letter(code) || unicode_is_number(code)))
        return;
    search_text.append_char(code);
    // Each keystroke searches again from row 0 with the whole text. Example: with "beta" and
    // "bravo", "b" selects "beta" and "br" moves on to "bravo".
    if (n > 0 && listed_count() == n)
        find_prefix(0, 1);
}

}  // namespace tessel
