// A search thread the system refuses ends the engine with its message and status 1,
// not with an abort: the engine's address space is capped just above what it uses,
// then a second thread is asked for.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/tests/run_program.h"

namespace {

// Reads from fd until the text holds what, or the output ends, or 20 s pass.
bool read_until(int fd, std::string& text, const std::string& what) {
    // The 20 s deadline is fixed once on entry, and each poll waits only for the time still left,
    // so slow output can't stretch the total.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find(what) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A poll that times out or is interrupted just loops back, and the deadline check at the
        // top ends the wait.
        if (poll(&p, 1, (int)left.count()) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        // End of file or a read error stops the reading, because no more output can arrive.
        if (n <= 0) return text.find(what) != std::string::npos;
        text.append(buffer, (size_t)n);
    }
    return true;
}

// /proc reports VmSize in kB; stol skips the tab before the number and stops at " kB". It gives -1
// if the line is absent.
long virtual_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

}  // namespace

TEST(threads, a_refused_thread_start_ends_the_engine_with_status_1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
#endif
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "one processor: a second search thread is never started";
    // With SIGPIPE ignored, a write to a pipe whose reader has died returns an error instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string program = own_folder() + program_name("velkor-sse42");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    // The parent closes the write end of the output pipe so that read sees end of file once the
    // child exits.
    close(in[0]);
    close(out[1]);
    std::string text;
    const std::string ready = "uci\nisready\n";
    ASSERT_EQ(write(in[1], ready.data(), ready.size()), (ssize_t)ready.size());
    EXPECT_TRUE(read_until(out[0], text, "readyok"));
    // The size is measured after readyok, so the engine's start-up allocations are already
    // counted.
    const long kb = virtual_kb(child);
    ASSERT_GT(kb, 0);
    // The cap is the current size plus 1024 kB, in bytes. For example, 50000 kB gives 51024 × 1024
    // bytes.
    const rlimit cap{(rlim_t)(kb + 1024) * 1024, (rlim_t)(kb + 1024) * 1024};
    ASSERT_EQ(prlimit(child, RLIMIT_AS, &cap, nullptr), 0);
    const std::string threads = "setoption name Threads value 2\nisready\n";
    ASSERT_EQ(write(in[1], threads.data(), threads.size()), (ssize_t)threads.size());
    // The marker is not expected, so reading goes on until the child closes its output or 20 s
    // pass.
    read_until(out[0], text, "\n\n\n");  // to the end of the output
    close(in[1]);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_NE(text.find("failed to create thread!"), std::string::npos) << text;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
