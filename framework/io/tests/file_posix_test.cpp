/*
 * Checks that when the system refuses a replacing write, the target keeps its content and the
 * temporary file is removed.
 */
#include "framework/io/file.h"

#include "framework/core/ref_counted.h"
#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

using namespace tessel;

// The system refuses a write (here: beyond the file-size limit): the replacement is
// dropped and the target keeps its content.
TEST(file, a_write_the_system_refuses_drops_the_replacement)
{
    io_test_folder dir("refused");
    dir.put("t", "old");
    strong_ref<file> f = make_ref<file>();
    ASSERT_TRUE(f->open_replace(string(dir.at("t").c_str()), 1));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of ending the process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(64, 'x');
    int32_t done = 0;
    bool wrote = f->write(data.data(), int32_t(data.size()), done);
    // The limit and the handler are restored before any expectation, so later code writes
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    // The write may fail outright or stop short of 64 bytes, and both count as refused.
    EXPECT_FALSE(wrote && done == int32_t(data.size()));
    EXPECT_FALSE(f->close());
    EXPECT_EQ(dir.get("t"), "old");
    EXPECT_EQ(dir.listing(), "t");
}
