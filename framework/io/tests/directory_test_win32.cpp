/*
 * Checks that opening a bare drive such as "C:" lists that drive's current folder, taking the
 * letter and colon from the current directory.
 */
#include "framework/io/directory.h"

#include "framework/io/file_system.h"

#include <gtest/gtest.h>

#include <string>

// A bare drive is that drive's current folder.
TEST(dir_iterator, a_bare_drive_opens_its_current_folder)
{
    const tessel::path cwd = tessel::get_current_directory();
    ASSERT_GE(cwd.length(), 2);
    ASSERT_EQ(cwd.c_str()[1], ':');
    const std::string drive(cwd.c_str(), 2);
    tessel::dir_iterator it;
    ASSERT_TRUE(it.open(tessel::path(drive.c_str()), 0));
    EXPECT_EQ(it.directory(), cwd);
}
