// file_dialog: the program's own dialog for choosing a file or a folder (the system's
// file dialogs are never used). It fills a window: a path line with sort buttons and a
// new-folder button ("+") on top, the places (drives and special folders) beside the
// folder's contents (a file_list that follows changes on disk), the file-name line
// with the file-type choice, and "Ok" and "Cancel" at the bottom.
//
// How a view lets the user pick a file (main thread):
//
//     file_dialog* dlg = open_file_dialog(get_window(), "Save pgn as",
//                                         file_dialog_save_confirm,  // or _open, _save, _folder
//                                         string("pgn files|*.pgn"), string("tournaments"));
//     if (dlg) {
//         weak_ref self(this);
//         dlg->on_result = delegate<bool()>([self, dlg]() mutable {
//             strong_ref<my_view> v = self.lock_as<my_view>();
//             if (!v)
//                 return true;
//             string chosen = dlg->result_path();  // folder + name line, '/' separated
//             return v->save_pgn(chosen);          // true closes the dialog
//         });
//     }
//
// open_file_dialog opens a modal window (800 x 450 unless told otherwise) over the
// given window, fills it with the dialog, sets the filters and the starting folder
// (empty: the current folder) and gives the file list the focus. on_result runs when
// the user confirms ("Ok", Enter or a double click on a file); its answer decides
// whether the dialog closes. With file_dialog_confirm_overwrite an existing file is
// first put to the user ("Overwrite 'NAME'?"); on_result runs only after Ok. Nothing
// checks that a file chosen in an open dialog exists: the handler does. "Cancel",
// Escape and the window's close box close the dialog without calling on_result.
//
// The filter text is pairs of a shown name and patterns, all separated by '|':
// "pgn files|*.pgn" or "all files|*.pgn;*.epd|pgn files|*.pgn|epd files|*.epd".
//
// The places are listed on a background job (asking a drive for its label can block);
// the places list fills in when it ends. A dialog closed before that is never touched.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class button;
class combobox;
class edit;
class file_list;
class job_system;
class listbox;
class path;
struct folder_entry;
struct places_job_state;

// Mode bits.
enum : int32_t {
    file_dialog_folder = 0,             // choose a folder: no name line, folders only
    file_dialog_choose_file = 1,        // choose a file: name line, files listed
    file_dialog_open_bit = 2,           // an open dialog (behaves the same)
    file_dialog_confirm_overwrite = 4,  // ask before an existing file is chosen
    file_dialog_save = 1,
    file_dialog_open = 3,
    file_dialog_save_confirm = 5,
};

struct file_dialog_params {
    job_system* jobs = nullptr;  // null: the process's job system
    int32_t mode = file_dialog_open;
    string filter_text;  // empty: "All files|*"
    uint8_t filter_option = 0;
    // What the places job lists; unbound: drive_list() and special_folders(). Runs on
    // a worker thread (tests bind it to control the job).
    delegate<void(array<folder_entry>& drives, array<folder_entry>& specials)> list_places;
    void destroy()
    {
        filter_text.clear();
        list_places.reset();
    }
};

class file_dialog : public widget {
public:
    TESSEL_POOLED_CLASS("file_dialog", 4);

    // Takes the filter text and list_places over.
    explicit file_dialog(file_dialog_params& p);
    ~file_dialog() override;

    void on_resize(const rect& r) override;
    void arrange() override;
    // Parts: "path", "name_row", "name", "types", "places", "files", "sort_name",
    // "sort_date", "sort_size", "new_folder", "ok", "cancel".
    int32_t part_count() const override;
    text_ref part_name(int32_t j) const override;
    rect part_rect(int32_t j) const override;

    // Makes the widgets once and starts listing the places.
    void build();
    // With a name line: the path line's folder joined with the name (the folder itself
    // for an empty name); empty before the dialog is built. Without: the folder.
    // A name that is an absolute path stands for itself, a relative one ("sub/x.pgn",
    // "../x.pgn") is taken from the folder, and a drive-relative one ("d:x.pgn") from the
    // folder when it lies on that drive, else from that drive's root.
    string result_path() const;
    static path chosen_path(const path& folder, const string& name);
    // Replaces the file-type choices and selects the first; false (nothing changed) for
    // an empty text or an odd number of parts.
    bool set_filters(const string& text, uint8_t option);

    // Confirm ("Ok", or a file activated in the list): the overwrite prompt when asked
    // for and the file exists, else on_result.
    void confirm();
    void sort_by(int32_t index);
    // The "+" button: the modal "Create new folder:" prompt.
    void ask_new_folder();
    // Creates the folder under the shown one and moves into it; an empty name or an
    // existing path does nothing.
    void create_folder(const string& name);
    // A place was activated: the file list shows its folder.
    void open_place(int32_t row);

    delegate<bool()> on_result;
    widget* root = nullptr;
    job_system* jobs;
    string filter_text;
    listbox* places = nullptr;
    file_list* files = nullptr;
    combobox* file_types = nullptr;
    edit* path_line = nullptr;
    edit* name_line = nullptr;
    widget* name_row = nullptr;
    button* ok_button = nullptr;
    button* cancel_button = nullptr;
    button* new_folder_button = nullptr;
    array<string> patterns;
    uint8_t filter_option;
    int32_t mode;
    array<button*> sort_buttons;  // "name", "date", "size"
    array<string> place_paths;    // the folder of each places row
    places_job_state* places_state = nullptr;
    delegate<void(array<folder_entry>&, array<folder_entry>&)> list_places;

    // The folder a place opens: "/" and a drive root ("C:/") keep their '/', longer
    // folders lose a trailing one.
    static string place_folder(const string& folder);
    // The fill step of the places job (main thread): the places list gets the drives
    // and then the special folders (names translated).
    void fill_places(array<folder_entry>& drives, array<folder_entry>& specials);

private:
    void start_places_listing();
    void filter_changed();
    mutable string m_part_name;
    bool m_confirming = false;  // on_result is running
};

// Opens a modal window over `over` holding a new file dialog, as described at the top;
// the dialog, or null when no window could be opened.
file_dialog* open_file_dialog(window* over, const char* title, int32_t mode, const string& filter_text,
                              const string& start_folder, int32_t width = 800, int32_t height = 450);

}  // namespace tessel
