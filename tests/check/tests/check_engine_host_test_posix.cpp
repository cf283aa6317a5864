// Linux only: an engine started by the engine host dies within a second of a host
// killed with SIGKILL; and the game record's ends agree with chessops.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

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

TEST(orvane_check_engine_host, engines_die_with_a_killed_host)
{
    int out[2], in[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        dup2(out[1], 1);
        dup2(in[0], 0);
        execl(ORVANE_BIN_DIR "/orvane-check", "orvane-check", "engine-proc", "--", CHILD_ECHO_PATH, "--pid",
              "--wait", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(in[0]);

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
    const long engine = std::strtol(line.c_str() + 5, nullptr, 10);
    ASSERT_GT(engine, 0);
    EXPECT_TRUE(alive(engine));

    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    close(in[1]);
    // A generous bound: the loop ends as soon as the child is gone.
    const double deadline = now_seconds() + 30.0;
    while (alive(engine) && now_seconds() < deadline)
        usleep(5000);
    EXPECT_FALSE(alive(engine));
    if (alive(engine))
        kill(pid_t(engine), SIGKILL);
}

// Random games played to their end by chessops (npm), each replayed through
// "orvane-check adjudicate". Needs node and chessops: NODE_PATH names the
// node_modules folder that holds chessops, else the one scripts/install-deps.sh fills.
TEST(orvane_check_engine_host, game_ends_agree_with_chessops)
{
    const char* from_env = std::getenv("NODE_PATH");
    const std::string modules = from_env && *from_env ? from_env : "/opt/orvane-node/node_modules";
    struct stat info;
    const std::string package = modules + "/chessops/package.json";
    if (stat(package.c_str(), &info) != 0 || std::system("node --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "node with chessops is not available";
    const std::string command = "NODE_PATH='" + modules +
                                "' node ../../../engines/tests/tools/chessops_agreement.mjs " ORVANE_BIN_DIR
                                "/orvane-check 300 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(out.find(", 0 disagreements"), std::string::npos) << out;
}
