#include "framework/io/file_lock.h"

#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessel;

// One holder at a time, in this process as between processes; a release frees the
// name and takes its file away.
TEST(file_lock, one_holder_at_a_time_and_a_release_frees_the_name)
{
    io_test_folder dir("lock");
    const string name(dir.at("t.tour.lock").c_str());
    file_lock first, second;
    ASSERT_EQ(first.acquire(name), file_lock::locked);
    EXPECT_TRUE(first.is_held());
    EXPECT_TRUE(dir.exists("t.tour.lock"));
    EXPECT_EQ(second.acquire(name), file_lock::in_use);
    EXPECT_FALSE(second.is_held());
    // Another name in the same folder is free.
    EXPECT_EQ(second.acquire(string(dir.at("u.tour.lock").c_str())), file_lock::locked);
    second.release();

    first.release();
    EXPECT_FALSE(dir.exists("t.tour.lock"));
    EXPECT_EQ(second.acquire(name), file_lock::locked);
    EXPECT_EQ(first.acquire(name), file_lock::in_use);
    // A lock file left behind (its holder was killed) is simply locked again.
    second.release();
    dir.put("t.tour.lock", "");
    EXPECT_EQ(first.acquire(name), file_lock::locked);
}

// A lock file that cannot be made (its folder is missing, or a folder has its name)
// fails with the system's reason; that is no other holder.
TEST(file_lock, a_lock_file_that_cannot_be_made_fails)
{
    io_test_folder dir("lock_missing");
    std::filesystem::create_directory(dir.at("t.tour.lock"));
    for (const char* name : {"gone/t.tour.lock", "t.tour.lock"}) {
        SCOPED_TRACE(name);
        file_lock lock;
        EXPECT_EQ(lock.acquire(string(dir.at(name).c_str())), file_lock::failed);
        EXPECT_FALSE(lock.is_held());
        EXPECT_FALSE(lock.failure().is_empty());
    }
    EXPECT_TRUE(dir.exists("t.tour.lock"));
    file_lock lock;
    ASSERT_EQ(lock.acquire(string(dir.at("u.tour.lock").c_str())), file_lock::locked);
    EXPECT_TRUE(lock.failure().is_empty());
}
