// The recent-files view: rows show file names, the label the selected row's whole
// path; deleting a row keeps every later row opening its own path.
#include "app_shell/recent_files_view.h"

#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

TEST(recent_files_view, rows_paths_delete_and_open)
{
    shell_test::temp_folder folder;
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    // Paired with release at the end, after the view has gone out of scope.
    config->add_ref();
    // Rows follow this push order, as the checks on rows 0 and 1 show.
    for (const char* p : {"games/a.pgn", "/data/b.epd", "c.tour", "d.pgn"})
        config->recent->recent_files.push(string(p));
    {
        strong_ref<ui_recent> view = make_ref<ui_recent>(config);
        std::vector<std::string> opened, deleted;
        // Both delegates record the full path they receive, so each call can be checked in order.
        view->on_open = delegate<void(const string&)>([&](const string& p) { opened.push_back(p.c_str()); });
        view->on_delete = delegate<void(const string&)>([&](const string& p) { deleted.push_back(p.c_str()); });
        // build makes the list and the path label; both are checked before use.
        view->build();
        ASSERT_TRUE(view->list && view->path_label);
        ASSERT_EQ(view->list->get_row_count(), 4);
        // A row shows only the file name: "games/a.pgn" becomes "a.pgn".
        EXPECT_STREQ(view->list->row(0)->text.c_str(), "a.pgn");
        EXPECT_STREQ(view->list->row(1)->text.c_str(), "b.epd");

        view->list->select(1);
        EXPECT_STREQ(view->path_label->text.c_str(), "/data/b.epd");
        // Deleting passes the row's whole path to on_delete and leaves the label empty.
        view->delete_selected();
        EXPECT_EQ(deleted, std::vector<std::string>{"/data/b.epd"});
        EXPECT_STREQ(view->path_label->text.c_str(), "");
        ASSERT_EQ(view->list->get_row_count(), 3);

        // The former third row is second now, and shows and opens its own path.
        EXPECT_STREQ(view->list->row(1)->text.c_str(), "c.tour");
        // "c.tour" has no folder part, so its label equals its row text.
        view->list->select(1);
        EXPECT_STREQ(view->path_label->text.c_str(), "c.tour");
        // open_row takes a row index and passes that row's path to on_open.
        view->open_row(1);
        EXPECT_EQ(opened, std::vector<std::string>{"c.tour"});
        view->list->select(1);
        view->delete_selected();
        EXPECT_EQ(deleted, (std::vector<std::string>{"/data/b.epd", "c.tour"}));
        // After c.tour is deleted, index 1 is d.pgn's row, so the path follows the row and not its
        // original position.
        view->open_row(1);
        EXPECT_EQ(opened, (std::vector<std::string>{"c.tour", "d.pgn"}));
        // Nothing selected or beyond the rows: nothing happens.
        view->list->clear_selection();
        // With no selection, delete does nothing; index 7 is past the two rows, so open does
        // nothing; both counts stay at 2.
        view->delete_selected();
        view->open_row(7);
        EXPECT_EQ(deleted.size(), 2u);
        EXPECT_EQ(opened.size(), 2u);
    }
    config_set::release(config);
}

TEST(recent_files_view, an_empty_list_builds_with_no_rows)
{
    shell_test::temp_folder folder;
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    config->add_ref();
    // The list is emptied before build, so the view starts with no rows.
    config->recent->recent_files.clear();
    {
        strong_ref<ui_recent> view = make_ref<ui_recent>(config);
        view->build();
        ASSERT_TRUE(view->list);
        EXPECT_EQ(view->list->get_row_count(), 0);
        // Deleting with no rows and no callbacks set must simply do nothing.
        view->delete_selected();
    }
    config_set::release(config);
}

TEST(recent_files_view, a_path_is_forgotten_only_when_its_file_is_gone)
{
    shell_test::temp_folder folder;
    folder.put("notes.txt", "x");
    folder.put("open.tour", "not a tournament");
    // A file that exists is kept even when it fails to open, as "open.tour" holding no tournament
    // shows; only a missing file returns true.
    EXPECT_FALSE(forget_recent_file_after_failed_open(string("notes.txt")));
    EXPECT_FALSE(forget_recent_file_after_failed_open(string("open.tour")));
    EXPECT_TRUE(forget_recent_file_after_failed_open(string("gone.pgn")));
}
