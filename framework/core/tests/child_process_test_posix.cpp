// Linux only: a forked copy of the program (no exec) still starts children, although
// the thread that starts them in the parent does not exist in the copy; starting a
// child leaves the program's own memory as it was.
#include "framework/core/child_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(child_process, a_forked_copy_starts_children_of_its_own)
{
    {
        tessel::child_process warm_up(true);  // the parent's spawner thread exists now
        ASSERT_TRUE(warm_up.start(CHILD_ECHO_PATH, "", "--exit 0"));
        ASSERT_TRUE(warm_up.wait_exit(30000));
    }
    const pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        alarm(30);  // a copy stuck waiting for the parent's spawner fails the test
        tessel::child_process child(true);
        const bool ok = child.start(CHILD_ECHO_PATH, "", "--exit 3") && child.wait_exit(30000) &&
                        child.exit_code() == 3;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A fork would leave every page of the program copy-on-write, and each page written
// after a child's start would take a fault (a window repainting its picture buffer
// after every engine start paid more for that than for the painting).
TEST(child_process, starting_a_child_leaves_the_programs_pages_writable)
{
    if (dlsym(RTLD_DEFAULT, "__tsan_init"))
        GTEST_SKIP() << "the thread sanitizer starts children with fork";
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = 4096;
    void* block = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    madvise(block, pages * page, MADV_NOHUGEPAGE);  // a fault per page, not per 2 MiB
    std::memset(block, 1, pages * page);
    for (int round = 0; round < 2; ++round) {
        tessel::child_process child(true);
        ASSERT_TRUE(child.start(CHILD_ECHO_PATH, "", "--exit 0"));
        ASSERT_TRUE(child.wait_exit(30000));
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        volatile char* bytes = static_cast<char*>(block);
        for (size_t i = 0; i < pages; ++i)
            bytes[i * page] = char(round + 2);
        getrusage(RUSAGE_THREAD, &after);
        EXPECT_LT(after.ru_minflt - before.ru_minflt, long(pages / 4)) << "round " << round;
    }
    munmap(block, pages * page);
}
