// Linux only: a parent killed with SIGKILL runs no shutdown code, so only
// PR_SET_PDEATHSIG can end its children.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// True while the process exists and is not a zombie.
bool alive(long pid)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(name, "re");
    if (!file)
        return false;
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* state = got ? std::strrchr(line, ')') : nullptr;
    return state && state[1] == ' ' && state[2] != 'Z' && state[2] != 'X';
}

double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

TEST(orvane_check_child, children_die_with_a_killed_parent)
{
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        dup2(out[1], 1);
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        execl(ORVANE_BIN_DIR "/orvane-check", "orvane-check", "child", "--", CHILD_ECHO_PATH, "--pid",
              "--wait", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);

    // The first line is the grandchild's process id: "out: PID".
    std::string line;
    pollfd wait_for = {out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&wait_for, 1, 30000) > 0) {
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    close(out[0]);
    ASSERT_EQ(line.compare(0, 5, "out: "), 0) << line;
    const long child = std::strtol(line.c_str() + 5, nullptr, 10);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(alive(child));

    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    // A generous bound: the loop ends as soon as the child is gone.
    const double deadline = now_seconds() + 30.0;
    while (alive(child) && now_seconds() < deadline)
        usleep(5000);
    EXPECT_FALSE(alive(child));
    if (alive(child))
        kill(pid_t(child), SIGKILL);
}
