// The dialogs in orvane-check: the ui-snapshot scene type file_dialog, the dump fields
// of file dialogs, file lists and message boxes, the file list's row fields, the
// `msgbox` script command (a modal message box over the main window, as the views open
// one), and the commands dir-watch, list-drives and list-special-folders.
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/mutex.h"
#include "framework/core/thread.h"
#include "framework/io/file_system.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/file_list.h"
#include "framework/ui/message_box.h"
#include "framework/ui/window.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessel;

namespace check_ui_dialogs {

using check::name_of;
using check::quoted;
using check::member;

// --- scene type file_dialog ------------------------------------------------------------------

strong_ref<widget> make_file_dialog(const json_value& desc, check::scene_builder& b)
{
    // Builds a file_dialog from a scene node. "mode" must be an integer from 0 to 7, and any other
    // value refuses the scene. "filter_text" passes through to the params. "result" is what
    // on_result answers. "dir" is the folder the file list opens in. Without "mode" the dialog is
    // an open dialog.
    file_dialog_params p;
    p.mode = file_dialog_open;
    if (const json_value* m = member(desc, "mode")) {
        std::optional<int32_t> v = m->get_int();
        // A missing integer and an out-of-range one refuse alike. The empty reference returned
        // tells the scene builder that no widget was made.
        if (!v || *v < 0 || *v > 7) {
            b.refuse("mode is 0..7");
            return {};
        }
        p.mode = *v;
    }
    if (const json_value* f = member(desc, "filter_text"))
        p.filter_text = f->text;
    // "result" takes a JSON bool, or an integer where nonzero means true. Any other JSON value
    // reads as 1, so true: "result": 0 gives false and "result": "no" gives true.
    bool answer = true;
    if (const json_value* r = member(desc, "result"))
        answer = r->type == json_bool ? r->boolean : r->get_int().value_or(1) != 0;
    string folder;
    if (const json_value* d = member(desc, "dir"))
        folder = d->text;
    strong_ref<file_dialog> dlg = make_ref<file_dialog>(p);
    // The params are destroyed only after make_ref has built the dialog from them.
    p.destroy();
    file_dialog* raw = dlg.get();
    check::scene_builder* log = &b;
    // The handler logs the dialog's name and its result path, then returns the scripted answer. It
    // holds the raw dialog and builder pointers, not references, so both have to outlive the
    // dialog.
    raw->on_result = delegate<bool()>([raw, log, answer] {
        log->log_line(name_of(raw) + " result " + quoted(raw->result_path()));
        return answer;
    });
    // The folder goes to the file list once the dialog is built (when its window has
    // sized it, before the first frame's queue runs).
    weak_ref ref(raw);
    // A weak reference, so the queued call does nothing if the dialog is gone before the queue
    // runs. It also does nothing if the dialog has no file list.
    main_thread_post(main_thread_callable([ref, folder]() mutable {
        strong_ref<file_dialog> d = ref.lock_as<file_dialog>();
        if (d && d->files) {
            d->files->set_directory(folder);
            d->files->set_focus();
        }
    }));
    // The local strong reference dlg still holds the dialog while this second reference is made
    // from the raw pointer.
    return strong_ref<widget>(raw);
}

// Registered during static initialisation. scene_type_registrar ignores a later registration of
// the same name, so the first "file_dialog" factory stays.
check::scene_type_registrar file_dialog_type("file_dialog", make_file_dialog);

// --- dump, rows, msgbox ------------------------------------------------------------------------

void dump_fields(widget* w, std::string& out)
{
    // The casts are tried in this order and at most one group of fields is added: a file dialog's
    // mode and result path, a file list's folder and sort mode, or a message box's kind.
    if (auto* d = dynamic_cast<file_dialog*>(w))
        out += " mode=" + std::to_string(d->mode) + " result=" + quoted(d->result_path());
    else if (auto* l = dynamic_cast<file_list*>(w))
        out += " dir=" + quoted(l->dir) + " sort=" + std::to_string(l->sort_mode.load());
    else if (auto* m = dynamic_cast<messagebox*>(w))
        out += " kind=" + std::to_string(m->kind);
}

// The fields `rows NAME` adds for a file list's row: its detail and its tag.
void row_fields(widget* list, int32_t row, std::string& out)
{
    // A widget that is no file list, or a row index for which row gives nothing, adds no fields.
    auto* l = dynamic_cast<file_list*>(list);
    const listbox_row* r = l ? l->row(row) : nullptr;
    if (r)
        out += " " + quoted(r->detail) + " tag=" + std::to_string(r->tag);
}

// Handles only "msgbox". It returns 0 for any other command so that the next extension gets a try,
// -1 after refusing (run_line then stops the script), and 1 when the box is open.
int script_command(const std::vector<std::string>& t, check::scene_builder& b)
{
    if (t[0] != "msgbox")
        return 0;
    char* end = nullptr;
    // strtol runs only when there are at least three words. With fewer, end stays null and the
    // check below refuses. "msgbox 2 \"Hi\"" gives kind 2, while "msgbox 2x \"Hi\"" leaves end on
    // 'x' and is refused.
    long kind = t.size() >= 3 ? std::strtol(t[1].c_str(), &end, 10) : 0;
    // Three words, or four where the fourth is exactly "edit". The fourth word turns on the box's
    // edit field (the bool argument below).
    if (t.size() < 3 || t.size() > 4 || !end || *end || (t.size() == 4 && t[3] != "edit"))
        return b.refuse("msgbox KIND \"TEXT\" [edit]"), -1;
    auto* main = dynamic_cast<window*>(b.widget_named("main"));
    if (!main)
        return b.refuse("no main window for the message box"), -1;
    std::string text = b.text_of(t[2]);
    // A 450 by 250 box over the main window. The script word is decoded from its escapes first by
    // text_of.
    messagebox* box = open_messagebox(main, "msgbox", 450, 250, string(text.c_str()), int32_t(kind), t.size() == 4,
                                      "msgbox");
    if (!box)
        return b.refuse("the message box window was not made"), -1;
    check::scene_builder* log = &b;
    // Each result logs a line with the box's name, "result" and the code. When the box has an edit
    // field, its quoted text is added.
    box->on_result = delegate<void(int32_t)>([box, log](int32_t code) {
        std::string line = name_of(box) + " result " + std::to_string(code);
        if (box->edit_field)
            line += " " + quoted(box->edit_field->text);
        log->log_line(line);
    });
    return 1;
}

check::scene_extension dialogs_extension()
{
    // Only these three hooks are set. run_line and dump_widget skip a hook that is left empty.
    check::scene_extension e;
    e.dump_fields = dump_fields;
    e.script_command = script_command;
    e.row_fields = row_fields;
    return e;
}

// Added to the extension list at static initialisation. C++ fixes no order between files, so the
// order in which extensions get a command depends on the link.
check::scene_extension_registrar dialogs_registrar(dialogs_extension());

// --- dir-watch, list-drives, list-special-folders -----------------------------------------------

int cmd_dir_watch(int argc, char** argv)
{
    // By default it watches for 3000 ms, and changes = 0 means the watch runs the whole time.
    int ms = 3000;
    int changes = 0;  // 0: no end before the time is up
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        // "--ms" and "--changes" take the next word only when one follows. Otherwise the option
        // word itself is taken as a folder, so "dir-watch /tmp --ms" watches "/tmp" and "--ms".
        if ((std::strcmp(argv[i], "--ms") == 0 || std::strcmp(argv[i], "--changes") == 0) && i + 1 < argc) {
            const bool is_ms = std::strcmp(argv[i], "--ms") == 0;
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            // The whole word must be a number of at least 0. For example, "--ms 250x" and
            // "--changes -1" both fail.
            if (*end || v < 0)
                return check::fail(is_ms ? "--ms takes milliseconds" : "--changes takes a count");
            (is_ms ? ms : changes) = int(v);
        } else {
            folders.push_back(argv[i]);
        }
    }
    if (folders.empty())
        return check::fail("usage: dir-watch [--ms MS] [--changes N] PATH...");
    check::ui_session session(4);
    int result = 0;
    {
        // The lock keeps the "started" line printed here and the change lines printed by the
        // callback from mixing in the output.
        mutex out_lock;
        // Atomic because the callback increments the count while the wait loop below reads it.
        std::atomic<int> reported{0};
        dir_watcher watcher;
        for (const std::string& f : folders)
            watcher.paths.push(string(f.c_str()));
        // The callback captures locals of this block by reference, which is why the watcher is
        // destroyed before the block ends.
        watcher.on_change = delegate<void(const string&)>([&out_lock, &reported](const string& changed) {
            mutex::lock guard(out_lock);
            std::printf("change %s\n", changed.c_str());
            std::fflush(stdout);
            reported.fetch_add(1);
        });
        // A failed start prints "start failed" and exits with 1. No wait follows.
        if (!watcher.start()) {
            std::printf("start failed\n");
            std::fflush(stdout);
            result = 1;
        } else {
            {
                mutex::lock guard(out_lock);
                std::printf("started\n");
                std::fflush(stdout);
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            // The loop ends when the time is up, or earlier once "--changes N" reports have come.
            // For example, "--changes 2 --ms 5000" returns after the second change line. Polling
            // every 10 ms can add up to that much delay.
            while (std::chrono::steady_clock::now() < until && (changes == 0 || reported.load() < changes))
                thread::sleep(10);
        }
        // Destroyed here while out_lock and reported still exist, because on_change refers to
        // both.
        watcher.destroy();
    }
    return result;
}

// One line per place: the display name, a tab, the folder. It returns 0 whatever the list holds,
// including an empty one.
int print_places(const array<folder_entry>& places)
{
    for (const folder_entry& e : places)
        std::printf("%s\t%s\n", e.display_name.c_str(), e.path.c_str());
    return 0;
}

int cmd_list_drives(int, char**)
{
    // The listing runs between core_init and core_shutdown, as drive_list needs the core running.
    core_init();
    int r = print_places(drive_list());
    core_shutdown();
    return r;
}

int cmd_list_special_folders(int, char**)
{
    // Same frame as list-drives, with special_folders as the source.
    core_init();
    int r = print_places(special_folders());
    core_shutdown();
    return r;
}

// The help text given here is what the command table shows for dir-watch.
CHECK_COMMAND("dir-watch",
              "[--ms MS] [--changes N] PATH...: watches the folders, prints `started` (or `start failed`, exit 1) "
              "and `change PATH` per report, and ends after MS milliseconds (3000) or after N reports",
              cmd_dir_watch);
CHECK_COMMAND("list-drives", ": the places a file dialog offers for drives, NAME<TAB>FOLDER a line", cmd_list_drives);
CHECK_COMMAND("list-special-folders", ": Documents, Pictures and Desktop where they exist, NAME<TAB>FOLDER a line",
              cmd_list_special_folders);

}  // namespace check_ui_dialogs
