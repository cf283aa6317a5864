// The signal side of the crash filter: a fault in a child process is reported on
// standard error and the child still dies by the signal.
#include "framework/core/crash_filter.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Runs body in a child with the filter installed; returns what it wrote to stderr and
// how it ended.
std::string run_crashing_child(void (*body)(), int& status)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        tessel::crash_filter_install();
        body();
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(pipe_fds[0]);
    waitpid(pid, &status, 0);
    return text;
}

// A page nobody may touch: the write faults in the processor, not in a sanitizer check.
void protected_write()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        _exit(5);
    *static_cast<volatile int*>(page) = 1;
}
void raise_illegal() { raise(SIGILL); }
void write_to_closed_pipe()
{
    int fds[2];
    if (pipe(fds) != 0)
        _exit(3);
    close(fds[0]);
    // With SIGPIPE ignored the write fails with an error and we carry on.
    _exit(write(fds[1], "x", 1) == -1 ? 7 : 4);
}

}  // namespace

TEST(crash_filter, reports_fault_and_dies_by_the_signal)
{
    struct crash_case {
        void (*body)();
        int signal_number;
        const char* code_text;
    };
    const crash_case cases[] = {
        {protected_write, SIGSEGV, "exception c0000005 near code ptr 0x"},
        {raise_illegal, SIGILL, "exception c000001d near code ptr 0x"},
    };
    for (const crash_case& c : cases) {
        int status = 0;
        std::string text = run_crashing_child(c.body, status);
        EXPECT_EQ(text.rfind("app crash:\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.code_text), std::string::npos) << text;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
}

TEST(crash_filter, broken_pipe_is_an_error_not_a_death)
{
    int status = 0;
    run_crashing_child(write_to_closed_pipe, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

namespace {

volatile int g_depth_limit = 1 << 30;

// Deeper than any stack; the limit only hides the endless recursion from the compiler.
int recurse_deeply(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth >= g_depth_limit)
        return frame[0];
    return recurse_deeply(depth + 1) + frame[0];
}

void overflow_on_a_framework_thread()
{
    tessel::thread t;
    t.run_callable = [](tessel::thread&) { recurse_deeply(0); };
    t.start();
    t.join();
}

}  // namespace

TEST(crash_filter, stack_overflow_on_a_framework_thread_is_reported)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer takes over stack overflows";
#endif
    int status = 0;
    std::string text = run_crashing_child(overflow_on_a_framework_thread, status);
    EXPECT_NE(text.find("exception c0000005 near code ptr 0x"), std::string::npos) << text;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}
