/*
 * Runs a program as a child process on two pipes, so a test can send it lines and wait for a line
 * with a given prefix. session_start comes first. session_finish closes the pipes, reaps the child
 * and frees the record, which must not be used afterwards.
 */
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "engine/tests/engine_session.h"

struct engine_session {
    pid_t child;
    int to_child, from_child;
    std::string text;
    size_t scanned;  // lines before this offset were already matched against
};

engine_session* session_start(const std::string& program) {
    // Ignoring SIGPIPE means a write to a child that has exited fails and ends session_send,
    // instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return nullptr;
    pid_t child = fork();
    if (child < 0) return nullptr;
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        // This runs only if execl fails; 127 then becomes the exit code that session_finish
        // reports.
        _exit(127);
    }
    // The parent drops the child's ends, so reading from_child sees the end of output once the
    // child exits.
    close(in[0]);
    close(out[1]);
    return new engine_session{child, in[1], out[0], "", 0};
}

void session_send(engine_session* s, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(s->to_child, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += (size_t)n;
    }
}

// Only complete lines from scanned onward are tested, and scanned moves past each one, so a line
// is matched at most once. With text "info\nbestmove e2e4\n" and prefix "bestmove", scanned goes
// from 0 to 5 and then to 19, and 1 is returned.
static int find_line(engine_session* s, const std::string& prefix) {
    for (;;) {
        size_t end = s->text.find('\n', s->scanned);
        if (end == std::string::npos) return 0;
        const bool match = s->text.compare(s->scanned, prefix.size(), prefix) == 0;
        s->scanned = end + 1;
        if (match) return 1;
    }
}

int session_wait_for(engine_session* s, const std::string& prefix, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (find_line(s, prefix)) return 1;
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{s->from_child, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(s->from_child, buffer, sizeof(buffer));
        if (n <= 0) return find_line(s, prefix);
        s->text.append(buffer, (size_t)n);
    }
}

const std::string& session_text(const engine_session* s) { return s->text; }

int session_finish(engine_session* s) {
    close(s->to_child);
    char buffer[4096];
    ssize_t n;
    while ((n = read(s->from_child, buffer, sizeof(buffer))) > 0) s->text.append(buffer, (size_t)n);
    close(s->from_child);
    int status = 0;
    waitpid(s->child, &status, 0);
    delete s;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
