// file_list: the list box of the file dialog that shows one folder: a parent row
// (".."), the folders and, with file_list_files, the files; each row's detail is the
// size (digits grouped by blanks) or "<dir>" and the modification date in UTC. Folders
// come before files and are always ordered by name; files by name, by date (newest
// first) or by size (largest first). A wildcard filter (patterns separated by ';')
// hides files. Typing selects the next row that begins with the typed text, Backspace
// with nothing typed goes up, Enter and double click enter folders or report files.
//
// A dir_watcher follows the folder: each change on disk reads it again on the main
// thread (a refresh reads the whole folder and rebuilds every row). The refresh is
// posted holding only a weak reference, so one that arrives after the list is gone
// does nothing.
#pragma once

#include "framework/ui/dir_watcher.h"
#include "framework/ui/listbox.h"

#include <atomic>

namespace tessel {

enum : int32_t {
    file_entry_parent = 0,
    file_entry_folder = 1,
    file_entry_file = 2,
};

enum : int32_t {
    file_sort_name = 0,
    file_sort_date = 1,
    file_sort_size = 2,
};

// Options of a file list.
enum : int32_t {
    file_list_files = 1,   // list files (without it: the parent row and folders)
    file_list_sorted = 4,  // sort the entries
};

struct file_list_entry {
    string name;       // ".." for the parent row
    string icon_name;  // "filelist_parent", "filelist_folder", "filelist_file"
    int64_t time = 0;  // modification time, Unix seconds (UTC)
    int64_t size = 0;
    int32_t kind = file_entry_file;
    int32_t sort_mode = file_sort_name;
};

struct file_list_params : listbox_params {
    int32_t options = 0;
};

class file_list : public listbox {
public:
    TESSEL_POOLED_CLASS("file_list", 16);

    // Takes the list box parameters over.
    explicit file_list(file_list_params& p);
    ~file_list() override;

    void on_char(int32_t code) override;

    // Shows another folder (relative to the current folder when relative). False, with
    // the old folder's rows, dir and watcher kept, when it cannot be listed.
    bool set_directory(const string& folder);
    // Reads dir again; false (nothing changed) when it cannot be listed.
    bool refresh();
    // Patterns separated by ';', trimmed; "*" or "*.*" among them lists every file.
    void set_filter(const string& text, bool case_sensitive);
    // Takes effect at the next refresh.
    void set_sort_mode(int32_t mode) { sort_mode.exchange(mode); }
    void fill_rows();
    bool find_prefix(int32_t start, int32_t step);
    void activate_row(int32_t row);
    void clear_search() { search_text.clear(); }

    // The detail text of an entry: "" for the parent row, "<dir>" or the grouped size,
    // then four blanks and "YYYY-MM-DD hh:mm" (UTC) unless the time is before 1970.
    static string detail_text(const file_list_entry& e);
    // Sorts entries into list order for their sort mode.
    static void sort_entries(array<file_list_entry>& entries, int32_t mode);

    delegate<void(const string&)> on_folder_changed;
    delegate<void(int32_t)> on_file_activated;
    string search_text;
    string dir;
    int32_t options;
    array<file_list_entry> entries;
    array<string> patterns;
    uint8_t case_sensitive = 1;
    dir_watcher watcher;
    std::atomic<int32_t> sort_mode{file_sort_name};

private:
    void watch_folder();
    // Set by the watcher thread while a refresh waits in the main-thread queue, so a
    // burst of changes costs one read of the folder.
    std::atomic<int32_t> m_refresh_posted{0};
};

}  // namespace tessel
