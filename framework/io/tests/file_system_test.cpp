/*
 * Tests changing the current directory and setting it back, folder creation, moving and removal,
 * known folders and drives, the program's own path, and mapping a file into memory.
 */
#include "framework/io/file_system.h"

#include "framework/core/ref_counted.h"
#include "io_test_folder.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(file_system, current_directory_round_trip)
{
    io_test_folder dir("cwd");
    path before = get_current_directory();
    ASSERT_FALSE(before.is_empty());
    EXPECT_TRUE(before.is_absolute());
    ASSERT_TRUE(set_current_directory(path(dir.dir().c_str())));
    path inside = get_current_directory();
    EXPECT_STREQ(inside.file_name().c_str(), path(dir.dir().c_str()).file_name().c_str());
    EXPECT_TRUE(set_current_directory(before));
    // A failed change leaves the current directory as it was, which the next line checks.
    EXPECT_FALSE(set_current_directory(path(dir.at("missing").c_str())));
    EXPECT_TRUE(get_current_directory() == before);

    // A drive root keeps its '/' ("c:/" on Windows, "/" elsewhere).
    array<folder_entry> drives = drive_list();
    ASSERT_GT(drives.count, 0);
    ASSERT_TRUE(set_current_directory(path(drives[0].path)));
    EXPECT_STREQ(get_current_directory().c_str(), path(drives[0].path).c_str());
    // Even as the current directory, a drive root keeps its trailing slash.
    EXPECT_TRUE(get_current_directory().str().ends_with_char('/'));
    EXPECT_TRUE(set_current_directory(before));
}

TEST(file_system, folders_moves_and_removal)
{
    io_test_folder dir("fs");
    // create_directory makes no missing parent folders, and it returns false for a folder that
    // already exists.
    EXPECT_FALSE(create_directory(string(dir.at("a/b/c").c_str())));
    EXPECT_TRUE(create_directory(string(dir.at("a").c_str())));
    EXPECT_FALSE(create_directory(string(dir.at("a").c_str())));
    EXPECT_TRUE(file_exists(string(dir.at("a").c_str())));
    EXPECT_TRUE(is_directory(string(dir.at("a").c_str())));

    dir.put("from", "new");
    dir.put("to", "old");
    // move_path replaces an existing target.
    EXPECT_TRUE(move_path(string(dir.at("from").c_str()), string(dir.at("to").c_str())));
    EXPECT_EQ(dir.get("to"), "new");
    EXPECT_FALSE(file_exists(string(dir.at("from").c_str())));
    EXPECT_FALSE(move_path(string(dir.at("from").c_str()), string(dir.at("to").c_str())));
    EXPECT_TRUE(remove_file(string(dir.at("to").c_str())));
    EXPECT_FALSE(remove_file(string(dir.at("to").c_str())));
    // An empty name never exists.
    EXPECT_FALSE(file_exists(string()));
}

TEST(file_system, known_folders_drives_and_the_program)
{
    // Id 4 and a negative id both give an empty path.
    EXPECT_TRUE(get_known_folder(4).is_empty());
    EXPECT_TRUE(get_known_folder(-1).is_empty());
    for (const folder_entry& f : special_folders()) {
        EXPECT_FALSE(f.path.is_empty());
        // find_char returns a negative index when the character is absent, so every special folder
        // must be written with '/' separators only.
        EXPECT_LT(f.path.find_char('\\'), 0);
    }
    array<folder_entry> drives = drive_list();
    ASSERT_GT(drives.count, 0);
    EXPECT_TRUE(path(drives[0].path).is_absolute());
    string program = executable_file_name();
    EXPECT_TRUE(path(program).is_absolute()) << program.c_str();
    EXPECT_TRUE(file_exists(program));
}

TEST(file_system, mapping_a_file)
{
    io_test_folder dir("map");
    dir.put("data", "mapped bytes");
    dir.put("empty", "");
    strong_ref<file_mapping> m = make_ref<file_mapping>();
    const uint8_t* view = m->open(string(dir.at("data").c_str()));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m->size(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 12), "mapped bytes");
    // An empty file gives no view and resets the size to 0, and a missing file gives no view
    // either.
    EXPECT_EQ(m->open(string(dir.at("empty").c_str())), nullptr);
    EXPECT_EQ(m->size(), 0);
    EXPECT_EQ(m->open(string(dir.at("missing").c_str())), nullptr);
    m->close();
}
