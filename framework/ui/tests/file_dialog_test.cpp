// The file dialog in a window over a main window on the null backend: modes, the
// overwrite prompt, filters, sort buttons, the new-folder prompt, places, and a dialog
// closed while its places job still runs.
#include "framework/core/event.h"
#include "framework/core/logger.h"
#include "framework/core/thread.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/file_list.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/message_box.h"
#include "framework/ui/tests/temp_folder.h"
#include "framework/ui/tests/widget_set_fixture.h"

#include <atomic>
#include <string>
#include <vector>

using namespace tessel;

namespace {

// Each test gets a temporary folder with the subfolder z, a.pgn of 20 bytes, b.pgn and c.epd of 10
// bytes each, and a main window that parents the dialog windows.
class file_dialog_test : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        folder.make_folder("z");
        folder.write("a.pgn", 20);
        folder.write("b.pgn", 10);
        folder.write("c.epd", 10);
        // The ages make c.epd the newest file and a.pgn the oldest; the date order test depends on
        // this.
        folder.age("a.pgn", -48);
        folder.age("b.pgn", -24);
        main = open(make_ref<widget>().get(), 1000, 700);
        ASSERT_NE(main, nullptr);
    }

    // A dialog in its own window, showing the test folder; the places come from the
    // given source (none by default).
    file_dialog* make(int32_t mode, const char* filter = "",
                      delegate<void(array<folder_entry>&, array<folder_entry>&)> places = {})
    {
        dialog_desc d;
        d.title = string("Open file");
        d.width = 800;
        d.height = 450;
        // The dialog window is modal over main.
        d.modal = 1;
        window* w = main->open_window(d);
        w->bring_to_front();
        w->focus_os_window();
        file_dialog_params p;
        p.mode = mode;
        p.filter_text = string(filter);
        // An empty places source is replaced by one that lists nothing, so the dialog always has a
        // source to call.
        p.list_places = places.is_empty() ? delegate<void(array<folder_entry>&, array<folder_entry>&)>(
                                                [](array<folder_entry>&, array<folder_entry>&) {})
                                          : places;
        strong_ref<file_dialog> dlg = make_ref<file_dialog>(p);
        p.destroy();
        w->add_child(dlg.get());
        // on_result records result_path, then returns answer: true lets the dialog close, false
        // keeps it open; the lambda holds the raw pointer, not dlg.
        dlg->on_result = delegate<bool()>([this, raw = dlg.get()] {
            results.push_back(raw->result_path().c_str());
            return answer;
        });
        // The dialog starts in the test folder.
        dlg->files->set_directory(string(folder.path().c_str()));
        return dlg.get();
    }

    // Texts of the rows as listed: listed holds the row indices in display order.
    std::vector<std::string> texts(file_list* l) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < l->listed_count(); ++i)
            out.push_back(l->row(l->listed.data[i])->text.c_str());
        return out;
    }

    // Calls on_click directly instead of clicking the button, then runs a frame.
    void press(button* b)
    {
        b->on_click();
        frame();
    }

    window* open_window_named(const char* name)
    {
        // Only windows that still have a native handle count, so a prompt that was closed yields
        // null.
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->get_name().equals_cstr(name) && w->native_handle())
                return w.get();
        return nullptr;
    }

    messagebox* box_of(window* w)
    {
        // A null window yields null.
        for (int32_t i = 0; w && i < w->child_count(); ++i)
            if (auto* b = dynamic_cast<messagebox*>(w->child(i)))
                return b;
        return nullptr;
    }

    // Joins the name to the test folder through path, matching how the dialog builds its result
    // paths.
    std::string in_folder(const char* name) const
    {
        path p(string(folder.path().c_str()));
        p.append_cstr(name);
        return p.c_str();
    }

    ui_test::temp_folder folder{"dialog"};
    window* main = nullptr;
    std::vector<std::string> results;
    // What on_result returns; tests switch it to check whether the dialog closes.
    bool answer = true;
};

using names = std::vector<std::string>;

TEST_F(file_dialog_test, folder_mode_hides_the_name_row_and_lists_folders)
{
    file_dialog* dlg = make(file_dialog_folder);
    EXPECT_FALSE(dlg->name_row->is_visible());
    // Folder mode lists the parent and z but no file.
    EXPECT_EQ(texts(dlg->files), (names{"..", "z"}));
    // The path line holds the folder as path prints it.
    EXPECT_STREQ(dlg->path_line->text.c_str(), path(string(folder.path().c_str())).c_str());
    window* w = dlg->get_window();
    press(dlg->ok_button);
    EXPECT_EQ(results, names{path(string(folder.path().c_str())).c_str()});
    EXPECT_EQ(w->native_handle(), nullptr) << "on_result answered true: the dialog closed";
}

TEST_F(file_dialog_test, save_asks_before_overwriting_only_when_told_to)
{
    // Mode 5: an existing name opens the prompt; Cancel calls nothing, Ok calls on_result.
    file_dialog* dlg = make(file_dialog_save_confirm);
    EXPECT_TRUE(dlg->name_row->is_visible());
    // Rows 0 and 1 are ".." and z, so row 2 is a.pgn.
    dlg->files->select(2);  // a.pgn: the name line follows
    EXPECT_STREQ(dlg->name_line->text.c_str(), "a.pgn");
    press(dlg->ok_button);
    window* prompt = open_window_named("overwrite");
    ASSERT_NE(prompt, nullptr);
    messagebox* box = box_of(prompt);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->text.c_str(), "Overwrite 'a.pgn'?");
    EXPECT_EQ(box->kind, messagebox_kind_ok_cancel);
    // Cancel closes the prompt only: on_result is not called and the dialog stays open.
    press(box->buttons.data[1]);  // Cancel
    EXPECT_TRUE(results.empty());
    EXPECT_NE(dlg->get_window()->native_handle(), nullptr);
    EXPECT_EQ(open_window_named("overwrite"), nullptr);

    answer = false;  // on_result keeps the dialog open
    press(dlg->ok_button);
    box = box_of(open_window_named("overwrite"));
    ASSERT_NE(box, nullptr);
    // Ok calls on_result with the full path; the dialog stays open because answer is false.
    press(box->buttons.data[0]);  // Ok
    EXPECT_EQ(results, names{in_folder("a.pgn")});
    EXPECT_NE(dlg->get_window()->native_handle(), nullptr);

    // A new name goes straight to on_result.
    results.clear();
    dlg->name_line->set_text(text_ref::literal("new.pgn"));
    press(dlg->ok_button);
    EXPECT_EQ(open_window_named("overwrite"), nullptr);
    EXPECT_EQ(results, names{in_folder("new.pgn")});

    // Mode 1 never asks.
    file_dialog* plain = make(file_dialog_save);
    plain->name_line->set_text(text_ref::literal("a.pgn"));
    results.clear();
    answer = true;
    window* w = plain->get_window();
    press(plain->ok_button);
    EXPECT_EQ(open_window_named("overwrite"), nullptr);
    EXPECT_EQ(results, names{in_folder("a.pgn")});
    // answer is true again, so the dialog window closes after the result.
    EXPECT_EQ(w->native_handle(), nullptr);
}

TEST_F(file_dialog_test, activating_a_file_chooses_that_file)
{
    file_dialog* dlg = make(file_dialog_open);
    dlg->files->set_focus();
    backend.character('b');  // type-ahead selects b.pgn without telling the name line
    // Row 3 is b.pgn.
    ASSERT_EQ(dlg->files->selected_row(), 3);
    // Enter arrives as key down and key up; the choice comes from the selected row, not from the
    // name line.
    backend.key(key_enter, true);
    backend.key(key_enter, false);
    EXPECT_EQ(results, names{in_folder("b.pgn")});
}

TEST_F(file_dialog_test, filters_give_choices_and_odd_texts_are_refused)
{
    // A filter is label and pattern separated by '|'; the choice shows as "label (pattern)".
    file_dialog* dlg = make(file_dialog_open, "pgn files|*.pgn");
    ASSERT_EQ(dlg->file_types->list->get_row_count(), 1);
    EXPECT_STREQ(dlg->file_types->list->row(0)->text.c_str(), "pgn files (*.pgn)");
    EXPECT_STREQ(dlg->file_types->text.c_str(), "pgn files (*.pgn)");
    // Only the .pgn files are listed, with the parent and the folder.
    EXPECT_EQ(texts(dlg->files), (names{"..", "z", "a.pgn", "b.pgn"}));

    // Three parts leave a label without a pattern, so the whole text is refused.
    EXPECT_FALSE(dlg->set_filters(string("a|*.a|b"), 0));
    EXPECT_EQ(dlg->file_types->list->get_row_count(), 1) << "the previous choices stay";

    // A pattern may join several patterns with ';'.
    ASSERT_TRUE(dlg->set_filters(string("all|*.pgn;*.epd|epd files|*.epd"), 0));
    EXPECT_EQ(dlg->file_types->list->get_row_count(), 2);
    EXPECT_EQ(texts(dlg->files), (names{"..", "z", "a.pgn", "b.pgn", "c.epd"}));
    // Picking the second choice relists the folder and updates the combobox text.
    dlg->file_types->list->select(1);
    EXPECT_EQ(texts(dlg->files), (names{"..", "z", "c.epd"}));
    EXPECT_STREQ(dlg->file_types->text.c_str(), "epd files (*.epd)");

    file_dialog* all = make(file_dialog_open);
    ASSERT_EQ(all->file_types->list->get_row_count(), 1);
    // Without a filter text there is one choice that lists every file.
    EXPECT_STREQ(all->file_types->list->row(0)->text.c_str(), "All files (*)");
    EXPECT_EQ(texts(all->files), (names{"..", "z", "a.pgn", "b.pgn", "c.epd"}));
}

TEST_F(file_dialog_test, sort_buttons_check_one_and_reorder)
{
    file_dialog* dlg = make(file_dialog_open);
    ASSERT_EQ(dlg->sort_buttons.count, 3);
    // Sorting by name is checked at the start.
    EXPECT_EQ(dlg->sort_buttons.data[0]->checked, 1);
    press(dlg->sort_buttons.data[1]);  // date: newest first
    EXPECT_EQ(dlg->sort_buttons.data[0]->checked, 0);
    EXPECT_EQ(dlg->sort_buttons.data[1]->checked, 1);
    EXPECT_EQ(dlg->sort_buttons.data[2]->checked, 0);
    // Folders stay first in every order; the files follow by age, c.epd newest.
    EXPECT_EQ(texts(dlg->files), (names{"..", "z", "c.epd", "b.pgn", "a.pgn"}));
    press(dlg->sort_buttons.data[2]);  // size: largest first, then by name
    // a.pgn is 20 bytes; b.pgn and c.epd tie at 10 and fall back to name order.
    EXPECT_EQ(texts(dlg->files), (names{"..", "z", "a.pgn", "b.pgn", "c.epd"}));
    EXPECT_EQ(dlg->sort_buttons.data[2]->checked, 1);
    EXPECT_EQ(dlg->sort_buttons.data[1]->checked, 0);
}

TEST_F(file_dialog_test, new_folder_prompt_creates_and_enters_a_new_folder_only)
{
    file_dialog* dlg = make(file_dialog_save);
    press(dlg->new_folder_button);
    window* prompt = open_window_named("new_folder");
    ASSERT_NE(prompt, nullptr);
    messagebox* box = box_of(prompt);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->edit_field, nullptr);
    // The prompt's edit field has the focus, so typed characters go to it.
    EXPECT_TRUE(box->edit_field->has_focus());
    // An existing name: nothing happens.
    box->edit_field->set_text(text_ref::literal("z"));
    press(box->buttons.data[0]);
    // Ok on an existing folder name neither creates nor enters anything.
    EXPECT_STREQ(dlg->files->dir.c_str(), path(string(folder.path().c_str())).c_str());
    // A new one, confirmed with Enter: made and entered.
    press(dlg->new_folder_button);
    box = box_of(open_window_named("new_folder"));
    ASSERT_NE(box, nullptr);
    backend.character('n');
    backend.character('u');
    // Characters from the backend reach the focused edit field of the prompt.
    EXPECT_STREQ(box->edit_field->text.c_str(), "nu");
    backend.character(13);  // Enter reaches an edit as a character
    frame();
    // The new folder exists, is entered, shows in the path line, and its prompt is closed.
    EXPECT_TRUE(is_directory(string(in_folder("nu").c_str())));
    EXPECT_STREQ(dlg->files->dir.c_str(), in_folder("nu").c_str());
    EXPECT_STREQ(dlg->path_line->text.c_str(), in_folder("nu").c_str());
    EXPECT_EQ(open_window_named("new_folder"), nullptr);

    // A folder that cannot be made (its parent is missing) is logged; the list stays.
    std::vector<std::string> logged;
    // The sink records each message as "level text".
    log_callback sink([&logged](int level, text_ref m) {
        logged.push_back(std::to_string(level) + " " + std::string(m.text, size_t(m.length)));
    });
    logger::instance()->add_callback(sink);
    // The relative name is resolved inside the current folder, nu.
    dlg->create_folder(string("missing/inner"));
    logger::instance()->remove_callback(sink);
    const std::string failed = in_folder("nu") + "/missing/inner";
    // Exactly one message, at level 5, naming the full path of the folder that failed.
    EXPECT_EQ(logged, names{"5 failed to create directory " + failed});
    EXPECT_STREQ(dlg->files->dir.c_str(), in_folder("nu").c_str());
}

TEST_F(file_dialog_test, places_open_their_folders_and_drive_roots_keep_their_slash)
{
    struct place_case {
        const char* folder;
        const char* opened;
    };
    // "C:" alone would be the current folder on drive C: the root keeps its '/'.
    const place_case cases[] = {{"C:/", "C:/"}, {"/", "/"}, {"/media/usb/", "/media/usb"}, {"d:/x/", "d:/x"},
                                {"/home/me", "/home/me"}};
    for (const place_case& c : cases)
        EXPECT_STREQ(file_dialog::place_folder(string(c.folder)).c_str(), c.opened) << c.folder;

    // Both place paths end in '/', so place_folder is needed before a folder opens.
    const std::string sub = folder.path("z") + "/";
    const std::string top = folder.path() + "/";
    file_dialog* dlg = make(file_dialog_open, "", delegate<void(array<folder_entry>&, array<folder_entry>&)>(
                                                    [sub, top](array<folder_entry>& drives, array<folder_entry>& specials) {
                                                        drives.push(folder_entry{string("T"), string(top.c_str())});
                                                        specials.push(folder_entry{string("Documents"), string(sub.c_str())});
                                                    }));
    // The places come in later from a job, so frames run until two rows appear or the limit
    // passes.
    for (int i = 0; i < 3000 && dlg->places->get_row_count() < 2; ++i) {  // 30 s and more
        thread::sleep(10);
        frame();
    }
    ASSERT_EQ(dlg->places->get_row_count(), 2);
    EXPECT_STREQ(dlg->places->row(0)->text.c_str(), "T");
    // Drive rows use font 1; special places carry the key "filelist_special".
    EXPECT_EQ(dlg->places->row(0)->text_font, 1);
    EXPECT_STREQ(dlg->places->row(1)->text.c_str(), "Documents");
    EXPECT_STREQ(dlg->places->row(1)->key.c_str(), "filelist_special");
    // A double click on a place opens its folder, clears the place selection and moves focus to
    // the file list.
    dlg->places->on_double_click(1);
    EXPECT_STREQ(dlg->files->dir.c_str(), path(string(folder.path("z").c_str())).c_str());
    EXPECT_EQ(dlg->places->selected_row(), -1);
    EXPECT_TRUE(dlg->files->has_focus());
    // Activating row 0 opens the drive's folder, shown in the path line.
    dlg->places->on_activate(0);
    EXPECT_STREQ(dlg->path_line->text.c_str(), path(string(folder.path().c_str())).c_str());
}

TEST_F(file_dialog_test, a_dialog_closed_before_its_places_job_ends_is_never_touched)
{
    event go;
    ASSERT_TRUE(go.create(false));
    std::atomic<int> listed{0};
    // The places source blocks on go, so the job is still running when the dialog closes.
    file_dialog* dlg = make(file_dialog_open, "", delegate<void(array<folder_entry>&, array<folder_entry>&)>(
                                                    [&go, &listed](array<folder_entry>& drives, array<folder_entry>&) {
                                                        go.wait(10000);
                                                        drives.push(folder_entry{string("/"), string("/")});
                                                        listed.store(1);
                                                    }));
    // The dialog window closes while the job waits.
    dlg->get_window()->send_close();
    frame();
    frame();  // the window and the dialog are released
    // Only now is the job let go, after the dialog is gone.
    go.signal();
    // Waits up to 6000 sleeps of 5 for the job to finish listing.
    for (int i = 0; i < 6000 && !listed.load(); ++i)
        thread::sleep(5);
    EXPECT_EQ(listed.load(), 1);
    // Whatever the job posted runs now (ASan watches the dialog's memory).
    for (int i = 0; i < 20; ++i) {
        thread::sleep(5);
        frame();
    }
}

}  // namespace

TEST_F(file_dialog_test, typed_names_are_absolute_relative_or_drive_paths)
{
    struct case_t {
        const char* folder;
        const char* name;
        const char* chosen;
    } const cases[] = {
        {"/home/u/games", "x.pgn", "/home/u/games/x.pgn"},
        {"/home/u/games", "sub/x.pgn", "/home/u/games/sub/x.pgn"},
        {"/home/u/games", "../x.pgn", "/home/u/x.pgn"},
        {"/home/u/games", "/tmp/x/game.pgn", "/tmp/x/game.pgn"},
        {"/home/u/games", "", "/home/u/games"},
        {"z:/tmp/games", "z:/tmp/x/game.pgn", "z:/tmp/x/game.pgn"},
        {"z:/tmp/games", "C:\\data\\x.pgn", "c:/data/x.pgn"},
        {"z:/tmp/games", "\\tmp\\x.pgn", "/tmp/x.pgn"},
        {"z:/tmp/games", "z:x.pgn", "z:/tmp/games/x.pgn"},
        {"z:/tmp/games", "d:x.pgn", "d:/x.pgn"},
        {"/home/u", "d:x.pgn", "d:/x.pgn"},
    };
    for (const case_t& c : cases)
        EXPECT_STREQ(file_dialog::chosen_path(path(c.folder), string(c.name)).c_str(), c.chosen)
            << c.folder << " + " << c.name;
}

TEST_F(file_dialog_test, enter_in_the_name_line_confirms_and_leaving_it_does_not)
{
    file_dialog* dlg = make(file_dialog_open);
    dlg->name_line->set_focus();
    const std::string typed = in_folder("z") + "/new.pgn";
    // Each character of the full path goes to the name line one at a time.
    for (char ch : typed)
        backend.character(ch);
    dlg->files->set_focus();  // leaving the line after a change
    // Moving focus away after a change calls nothing.
    EXPECT_TRUE(results.empty());
    dlg->name_line->set_focus();
    // Enter comes as key down, as a character and as key up; on_result runs once with the typed
    // path.
    backend.key(key_enter, true);
    backend.character(key_enter);
    backend.key(key_enter, false);
    EXPECT_EQ(results, names{typed});
}
