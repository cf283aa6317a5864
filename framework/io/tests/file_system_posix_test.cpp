/*
 * Posix-only file-system tests: a move between two file systems, and a dangling link that counts
 * as an existing name.
 */
#include "framework/io/file_system.h"

#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessel;

TEST(file_system, a_move_across_file_systems_copies_and_removes_the_source)
{
    io_test_folder dir("cross_device");
    struct stat shm, tmp;
    // Different st_dev values mean /dev/shm and the test folder lie on different file systems, so
    // a plain rename cannot move the file between them.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.dir().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process id keeps concurrent runs from sharing the source name.
    std::string source = "/dev/shm/orvane_move_" + std::to_string(getpid());
    FILE* f = std::fopen(source.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("across", f);
    std::fclose(f);
    dir.put("target", "old");
    EXPECT_TRUE(move_path(string(source.c_str()), string(dir.at("target").c_str())));
    EXPECT_EQ(dir.get("target"), "across");
    EXPECT_FALSE(file_exists(string(source.c_str())));
    unlink(source.c_str());
}

TEST(file_system, a_dangling_link_is_no_free_temporary_name)
{
    io_test_folder dir("dangling");
    ASSERT_EQ(symlink(dir.at("elsewhere").c_str(), dir.at("t_#temp_0").c_str()), 0);
    // file_exists reports the link itself even though its target is missing, so such a name is not
    // taken as free.
    EXPECT_TRUE(file_exists(string(dir.at("t_#temp_0").c_str())));
}
