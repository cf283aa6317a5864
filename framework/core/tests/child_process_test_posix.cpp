// Linux only: a forked copy of the program (no exec) still starts children, although
// the thread that starts them in the parent does not exist in the copy.
#include "framework/core/child_process.h"

#include <gtest/gtest.h>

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
