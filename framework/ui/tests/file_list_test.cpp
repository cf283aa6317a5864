// The file list on real folders: rows, sort orders, details, filters, type-ahead,
// entering and leaving folders, following changes on disk, and the refresh posted for
// a list that is gone.
#include "framework/core/thread.h"
#include "framework/io/path.h"
#include "framework/ui/file_list.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/tests/temp_folder.h"
#include "framework/ui/tests/widget_set_fixture.h"

#include <string>
#include <vector>

using namespace tessel;

namespace {

// Each test gets a temporary folder with the subfolder z and two .pgn files of different size and
// age; make opens the list in its own window and keeps it in list.
class file_list_test : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok());
        // z/, a.pgn of 20 bytes, an older b.pgn of 10 bytes.
        folder.make_folder("z");
        folder.write("a.pgn", 20);
        folder.write("b.pgn", 10);
        // b.pgn is aged further than a.pgn, so it counts as the older one.
        folder.age("b.pgn", -48);
        folder.age("a.pgn", -24);
    }

    // Listing files and keeping them sorted is the default.
    file_list* make(int32_t options = file_list_files | file_list_sorted)
    {
        file_list_params p;
        p.options = options;
        strong_ref<file_list> l = make_ref<file_list>(p);
        // The window opened next holds the list; list and main keep raw pointers to both.
        list = l.get();
        main = open(l.get(), 600, 400);
        return list;
    }

    // Row texts in display order, taken through the listed indices.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->listed_count(); ++i)
            out.push_back(list->row(list->listed.data[i])->text.c_str());
        return out;
    }

    // Frames until the list shows the name, for up to 10 s.
    bool wait_for_row(const char* name)
    {
        for (int i = 0; i < 1000; ++i) {
            frame();
            // find_row returns a negative index while the name is not listed.
            if (list->find_row(text_ref::from_chars(name, -1)) >= 0)
                return true;
            thread::sleep(10);
        }
        return false;
    }

    ui_test::temp_folder folder{"list"};
    file_list* list = nullptr;
    window* main = nullptr;
};

using names = std::vector<std::string>;

TEST_F(file_list_test, sort_orders_keep_folders_by_name_before_files)
{
    make();
    struct order_case {
        int32_t mode;
        names rows;
    };
    // b.pgn is older and smaller: every order gives the same rows.
    for (const order_case& c : {order_case{file_sort_name, {"..", "z", "a.pgn", "b.pgn"}},
                                order_case{file_sort_date, {"..", "z", "a.pgn", "b.pgn"}},
                                order_case{file_sort_size, {"..", "z", "a.pgn", "b.pgn"}}}) {
        // The mode is set before set_directory, so the listing itself uses it.
        list->set_sort_mode(c.mode);
        ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
        EXPECT_EQ(texts(), c.rows) << "mode " << c.mode;
    }
    // Now b.pgn is the larger and the newer, with a second folder "y".
    folder.write("b.pgn", 30);
    folder.age("b.pgn", -1);
    folder.make_folder("y");
    for (const order_case& c : {order_case{file_sort_name, {"..", "y", "z", "a.pgn", "b.pgn"}},
                                order_case{file_sort_date, {"..", "y", "z", "b.pgn", "a.pgn"}},
                                order_case{file_sort_size, {"..", "y", "z", "b.pgn", "a.pgn"}}}) {
        list->set_sort_mode(c.mode);
        // refresh reads the same folder again under the new mode.
        ASSERT_TRUE(list->refresh());
        EXPECT_EQ(texts(), c.rows) << "mode " << c.mode;
    }
    // Tags and fonts: the parent row and folders bold, files plain.
    const listbox_row* parent = list->row(0);
    // Row 0 is the parent row.
    EXPECT_EQ(parent->tag, file_entry_parent);
    EXPECT_EQ(parent->text_font, 1);
    EXPECT_EQ(list->row(1)->tag, file_entry_folder);
    EXPECT_EQ(list->row(3)->tag, file_entry_file);
    EXPECT_EQ(list->row(3)->text_font, 0);
    // A file row also carries the key "filelist_file".
    EXPECT_STREQ(list->row(3)->key.c_str(), "filelist_file");
}

TEST_F(file_list_test, detail_texts_group_sizes_and_give_utc_dates)
{
    struct detail_case {
        int32_t kind;
        int64_t size;
        int64_t time;
        const char* detail;
    };
    const detail_case cases[] = {
        {file_entry_file, 1234, 0, "1 234    1970-01-01 00:00"},
        {file_entry_file, 999, 86400 * 365 + 3600 * 13 + 60 * 7, "999    1971-01-01 13:07"},
        {file_entry_file, 1234567, 1700000000, "1 234 567    2023-11-14 22:13"},
        {file_entry_folder, 4096, 1700000000, "<dir>    2023-11-14 22:13"},
        {file_entry_parent, 0, 1700000000, ""},
        // Before 1970 there is no date to show: the size alone, or "<dir>" alone.
        {file_entry_file, 20, -1, "20"},
        {file_entry_folder, 0, -86400 * 3650, "<dir>"},
    };
    for (const detail_case& c : cases) {
        file_list_entry e;
        e.kind = c.kind;
        e.size = c.size;
        e.time = c.time;
        EXPECT_STREQ(file_list::detail_text(e).c_str(), c.detail);
    }
}

TEST_F(file_list_test, filters_trim_patterns_and_star_lists_everything)
{
    folder.write("c.epd", 5);
    folder.write("GAME.PGN", 5);
    folder.write("notes.txt", 5);
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    struct filter_case {
        const char* text;
        bool case_sensitive;
        names rows;
    };
    const filter_case cases[] = {
        {"*.pgn; *.epd", true, {"..", "z", "a.pgn", "b.pgn", "c.epd"}},
        {"*.pgn; *.epd", false, {"..", "z", "a.pgn", "b.pgn", "c.epd", "GAME.PGN"}},
        {"*.pgn;*", true, {"..", "z", "a.pgn", "b.pgn", "c.epd", "GAME.PGN", "notes.txt"}},
        {" *.* ;*.pgn", true, {"..", "z", "a.pgn", "b.pgn", "c.epd", "GAME.PGN", "notes.txt"}},
        {"", true, {"..", "z", "a.pgn", "b.pgn", "c.epd", "GAME.PGN", "notes.txt"}},
        {"?.pgn", false, {"..", "z", "a.pgn", "b.pgn"}},
        {"*.bin", true, {"..", "z"}},
    };
    for (const filter_case& c : cases) {
        list->set_filter(string(c.text), c.case_sensitive);
        EXPECT_EQ(texts(), c.rows) << "\"" << c.text << "\" case " << c.case_sensitive;
    }
}

TEST_F(file_list_test, without_the_files_option_only_the_parent_and_folders_are_listed)
{
    make(file_list_sorted);
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    // Folders are still listed without the files option.
    EXPECT_EQ(texts(), (names{"..", "z"}));
}

TEST_F(file_list_test, a_root_has_no_parent_row)
{
    make();
    path root(string(folder.path().c_str()));
    // Walks up with parent() until the path stops getting shorter or comes back empty, at most 64
    // steps.
    for (int i = 0; i < 64; ++i) {
        path up = root.parent();
        if (up.length() >= root.length() || up.is_empty())
            break;
        root = up;
    }
    ASSERT_TRUE(list->set_directory(root.str()));
    ASSERT_GT(list->get_row_count(), 0);
    EXPECT_STRNE(list->row(0)->text.c_str(), "..");
}

TEST_F(file_list_test, typing_selects_rows_and_backspace_goes_up)
{
    folder.write("game1.pgn", 1);
    folder.write("Game2.pgn", 1);
    folder.make_folder("games");
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    // Folders come first; files follow in name order that ignores case, so game1.pgn precedes
    // Game2.pgn.
    ASSERT_EQ(texts(), (names{"..", "games", "z", "a.pgn", "b.pgn", "game1.pgn", "Game2.pgn"}));
    list->set_focus();
    backend.character('g');
    EXPECT_EQ(list->selected_row(), 1) << "the first row after row 0 beginning with g";
    backend.character('a');
    backend.character('m');
    backend.character('e');
    EXPECT_EQ(list->selected_row(), 1) << "\"game\" still begins the selected row";
    // "game2" no longer matches row 1, so the search moves on to row 6.
    backend.character('2');
    EXPECT_EQ(list->selected_row(), 6) << "case is ignored: Game2.pgn";
    // Backspace shortens the search text to "game".
    backend.character(8);
    EXPECT_EQ(list->selected_row(), 6) << "Backspace searches back from the selected row, which still matches";
    EXPECT_STREQ(list->search_text.c_str(), "game");

    // A navigation key starts a new search.
    backend.key(key_up, true);
    backend.key(key_up, false);
    EXPECT_TRUE(list->search_text.is_empty());

    // Backspace with nothing typed goes up, with row 0 selected.
    ASSERT_TRUE(list->set_directory(string(folder.path("z").c_str())));
    const std::string z_dir = list->dir.c_str();
    // With an empty search text, Backspace opens the parent folder and selects row 0.
    backend.character(8);
    EXPECT_STREQ(list->dir.c_str(), path(string(folder.path().c_str())).c_str());
    EXPECT_EQ(list->selected_row(), 0);
    EXPECT_NE(list->dir.c_str(), z_dir);
}

TEST_F(file_list_test, enter_enters_folders_silently_and_reports_files)
{
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    int selects = 0;
    std::vector<int32_t> activated;
    std::vector<std::string> folders;
    // Each callback records what it receives, so the test sees which ones fired and with what.
    list->on_select_changed = delegate<void()>([&selects] { ++selects; });
    list->on_file_activated = delegate<void(int32_t)>([&activated](int32_t r) { activated.push_back(r); });
    list->on_folder_changed = delegate<void(const string&)>([&folders](const string& f) { folders.push_back(f.c_str()); });
    list->set_focus();
    // select_silent selects without calling on_select_changed.
    list->select_silent(1);  // z
    backend.key(key_enter, true);
    backend.key(key_enter, false);
    // Enter on a folder enters it and selects row 0, the parent row; on_folder_changed fires once
    // and on_select_changed not at all.
    EXPECT_STREQ(list->dir.c_str(), path(string(folder.path("z").c_str())).c_str());
    EXPECT_EQ(list->selected_row(), 0);
    EXPECT_EQ(selects, 0);
    ASSERT_EQ(folders.size(), 1u);
    // ".." leads back; then Enter on a file reports its row.
    backend.key(key_enter, true);
    backend.key(key_enter, false);
    EXPECT_STREQ(list->dir.c_str(), path(string(folder.path().c_str())).c_str());
    list->select_silent(2);  // a.pgn
    backend.key(key_enter, true);
    backend.key(key_enter, false);
    // Enter on a file enters nothing and reports its row.
    EXPECT_EQ(activated, std::vector<int32_t>{2});
}

TEST_F(file_list_test, a_double_click_enters_a_folder_and_reports_a_file)
{
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    // A frame lays the list out so the rows have rectangles.
    frame();
    std::vector<int32_t> activated;
    list->on_file_activated = delegate<void(int32_t)>([&activated](int32_t r) { activated.push_back(r); });
    auto double_click = [this](int32_t row) {
        // The row's rectangle, in window coordinates; a row with no width fails the test instead
        // of clicking the wrong place.
        rect r = list->rect_to_window(list->part_rect(row));
        ASSERT_LT(r.x0, r.x1);
        double x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
        click(main, x, y);
        move(main, x, y);
        // The click before it is the first press; this press, passed 2, is the second of a double
        // click.
        press(main, 2);
        release(main);
        frame();
    };
    double_click(2);  // a.pgn
    EXPECT_EQ(activated, std::vector<int32_t>{2});
    double_click(1);  // z
    EXPECT_STREQ(list->dir.c_str(), path(string(folder.path("z").c_str())).c_str());
    EXPECT_EQ(list->selected_row(), 0);
}

TEST_F(file_list_test, a_missing_folder_keeps_the_previous_one)
{
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    const names before = texts();
    const std::string dir = list->dir.c_str();
    int changes = 0;
    list->on_folder_changed = delegate<void(const string&)>([&changes](const string&) { ++changes; });
    // Setting a folder that does not exist fails and changes neither the rows nor dir, and
    // on_folder_changed is not called.
    EXPECT_FALSE(list->set_directory(string(folder.path("no such folder").c_str())));
    EXPECT_EQ(texts(), before);
    EXPECT_EQ(std::string(list->dir.c_str()), dir);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(list->watcher.is_running()) << "the old folder stays watched";
}

TEST_F(file_list_test, follows_files_created_and_removed_on_disk)
{
    make();
    ASSERT_TRUE(list->set_directory(string(folder.path().c_str())));
    list->select_silent(2);  // a.pgn stays selected across refreshes
    folder.write("new.pgn", 3);
    // The watcher picks up the new file; the selected row still shows a.pgn afterwards.
    EXPECT_TRUE(wait_for_row("new.pgn"));
    EXPECT_STREQ(list->row(list->selected_row())->text.c_str(), "a.pgn");
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing.
    std::filesystem::remove(folder.root / "b.pgn", ec);
    bool gone = false;
    // Up to 1000 frames, each followed by 10 of sleep, for the row to disappear.
    for (int i = 0; i < 1000 && !gone; ++i) {
        frame();
        gone = list->find_row(text_ref::literal("b.pgn")) < 0;
        thread::sleep(10);
    }
    EXPECT_TRUE(gone);
}

TEST_F(file_list_test, a_refresh_posted_for_a_list_that_is_gone_does_nothing)
{
    // The list outside any window, released while its refresh waits in the queue.
    file_list_params p;
    p.options = file_list_files | file_list_sorted;
    strong_ref<file_list> l = make_ref<file_list>(p);
    ASSERT_TRUE(l->set_directory(string(folder.path().c_str())));
    // Called on the test thread, the watcher's on_change posts a refresh just as a change on disk
    // would.
    l->watcher.on_change(string(folder.path().c_str()));  // as the watcher thread does
    // The list is released while the posted refresh still waits.
    l.reset();
    frame();  // runs the posted refresh: it finds no list (ASan watches the memory)
    frame();
    // The test passes by getting here.
    SUCCEED();
}

}  // namespace
