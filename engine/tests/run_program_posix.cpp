/*
 * POSIX versions of the helpers declared in run_program.h. The executable's folder comes from
 * /proc/self/exe. The program runs in a forked child whose standard input and output are
 * redirected to temporary files.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/tests/run_program.h"

std::string own_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "";
    std::string p(path, (size_t)n);
    return p.substr(0, p.rfind('/') + 1);
}

std::string program_name(const std::string& base) { return base; }

int run_program(const std::string& program, const std::string& input, std::string* output) {
    // Files are named by the process id, so test processes running at the same time do not share
    // them.
    const std::string stem = "/tmp/velkor_test_" + std::to_string(getpid());
    const std::string in_path = stem + ".in", out_path = stem + ".out";
    std::ofstream(in_path, std::ios::binary) << input;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 127 reports a child that could not open its files or start the program.
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream file(out_path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    *output = text.str();
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    // A child ended by a signal counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
