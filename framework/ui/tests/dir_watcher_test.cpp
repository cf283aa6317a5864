// The directory watcher against real folders: what is reported (with the path as it
// was added), what is not (subfolders), start and stop, restarts, and the refusals.
#include "framework/core/core_init.h"
#include "framework/core/mutex.h"
#include "framework/core/thread.h"
#include "framework/ui/dir_watcher.h"
#include "framework/ui/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tessel;

namespace {

class dir_watcher_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        core_init();
        ASSERT_TRUE(folder.ok());
        watcher.on_change = delegate<void(const string&)>([this](const string& p) {
            mutex::lock guard(lock);
            reports.push_back(p.c_str());
        });
    }
    void TearDown() override
    {
        watcher.destroy();
        core_shutdown();
    }

    std::vector<std::string> taken()
    {
        mutex::lock guard(lock);
        std::vector<std::string> r;
        r.swap(reports);
        return r;
    }
    // Waits up to 10 s for a report of the path; clears the reports.
    bool wait_for(const std::string& p)
    {
        for (int i = 0; i < 1000; ++i) {
            for (const std::string& r : taken())
                if (r == p)
                    return true;
            thread::sleep(10);
        }
        return false;
    }
    // Lets reports of earlier changes arrive, then drops them.
    void settle()
    {
        thread::sleep(300);
        taken();
    }

    ui_test::temp_folder folder{"watch"};
    dir_watcher watcher;
    mutex lock;
    std::vector<std::string> reports;
};

TEST_F(dir_watcher_test, reports_created_renamed_written_and_deleted_files_with_the_path_as_added)
{
    // Spelled with a trailing slash: reports give it back exactly so.
    const std::string spelled = folder.path() + "/";
    ASSERT_TRUE(watcher.add_path(string(spelled.c_str())));
    ASSERT_TRUE(watcher.start());
    namespace fs = std::filesystem;
    std::error_code ec;
    struct step {
        const char* what;
        void (*run)(const ui_test::temp_folder&);
    };
    const step steps[] = {
        {"create", [](const ui_test::temp_folder& f) { f.write("a.pgn", 10); }},
        {"write", [](const ui_test::temp_folder& f) {
             std::ofstream out(f.root / "a.pgn", std::ios::binary | std::ios::app);
             out << "more";
         }},
        {"rename", [](const ui_test::temp_folder& f) {
             std::error_code e;
             std::filesystem::rename(f.root / "a.pgn", f.root / "b.pgn", e);
         }},
        {"delete", [](const ui_test::temp_folder& f) {
             std::error_code e;
             std::filesystem::remove(f.root / "b.pgn", e);
         }},
    };
    for (const step& s : steps) {
        settle();
        s.run(folder);
        EXPECT_TRUE(wait_for(spelled)) << s.what;
    }
    (void)ec;
}

TEST_F(dir_watcher_test, changes_inside_a_subfolder_are_not_reported)
{
    folder.make_folder("sub");
    ASSERT_TRUE(watcher.add_path(string(folder.path().c_str())));
    ASSERT_TRUE(watcher.start());
    settle();
    folder.write("sub/inner.pgn", 5);
    thread::sleep(500);
    EXPECT_TRUE(taken().empty());
    // The watcher still works: a change in the folder itself is reported.
    folder.write("outer.pgn", 5);
    EXPECT_TRUE(wait_for(folder.path()));
}

TEST_F(dir_watcher_test, start_and_stop_are_idempotent_and_adding_a_path_restarts)
{
    EXPECT_TRUE(watcher.stop());  // stopped already
    ASSERT_TRUE(watcher.add_path(string(folder.path().c_str())));
    EXPECT_FALSE(watcher.is_running());
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.start());  // running already
    EXPECT_TRUE(watcher.is_running());
    // The same path again changes nothing.
    EXPECT_TRUE(watcher.add_path(string(folder.path().c_str())));
    EXPECT_EQ(watcher.paths.count, 1);
    EXPECT_TRUE(watcher.is_running());

    // A second path on a running watcher: both are watched afterwards.
    folder.make_folder("second");
    const std::string second = folder.path("second");
    ASSERT_TRUE(watcher.add_path(string(second.c_str())));
    EXPECT_TRUE(watcher.is_running());
    EXPECT_EQ(watcher.paths.count, 2);
    settle();
    folder.write("second/x.pgn", 3);
    EXPECT_TRUE(wait_for(second));
    folder.write("y.pgn", 3);
    EXPECT_TRUE(wait_for(folder.path()));

    EXPECT_TRUE(watcher.stop());
    EXPECT_TRUE(watcher.stop());
    EXPECT_FALSE(watcher.is_running());
    settle();
    folder.write("z.pgn", 3);
    thread::sleep(300);
    EXPECT_TRUE(taken().empty()) << "a stopped watcher reports nothing";
}

TEST_F(dir_watcher_test, refuses_missing_folders_and_more_than_63_paths)
{
    ASSERT_TRUE(watcher.add_path(string(folder.path().c_str())));
    ASSERT_TRUE(watcher.add_path(string(folder.path("missing").c_str())));
    EXPECT_FALSE(watcher.start());
    EXPECT_FALSE(watcher.is_running());
    // A failed start leaves the watcher usable.
    watcher.clear();
    ASSERT_TRUE(watcher.add_path(string(folder.path().c_str())));
    EXPECT_TRUE(watcher.start());
    watcher.clear();

    // Windows waits on at most 64 handles with the stop event among them: 64 folders
    // are refused on every platform instead of watching nothing in silence.
    for (int i = 0; i < dir_watcher::max_paths + 1; ++i) {
        const std::string name = "f" + std::to_string(i);
        folder.make_folder(name);
        watcher.add_path(string(folder.path(name).c_str()));
    }
    EXPECT_FALSE(watcher.start());
    EXPECT_FALSE(watcher.is_running());
    watcher.paths.pop();
    EXPECT_TRUE(watcher.start()) << "63 folders are served";
    settle();
    folder.write("f62/new.pgn", 1);
    EXPECT_TRUE(wait_for(folder.path("f62")));
}

}  // namespace
