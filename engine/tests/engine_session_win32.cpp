/*
 * Gives the same session as the POSIX one, built on Windows pipes and CreateProcessA, with the
 * child's standard error shared with the test's. Reading never blocks: session_wait_for peeks at
 * the pipe and sleeps a millisecond whenever nothing is waiting.
 */
#include <windows.h>

#include "engine/tests/engine_session.h"

struct engine_session {
    HANDLE process;
    HANDLE to_child, from_child;
    std::string text;
    size_t scanned;  // lines before this offset were already matched against
};

engine_session* session_start(const std::string& program) {
    // Both pipes are created inheritable, and the next two lines keep the parent's own ends out of
    // the child. A child holding a copy of in_write would never see its input end.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE in_read, in_write, out_read, out_write;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0) || !CreatePipe(&out_read, &out_write, &inherit, 0)) return nullptr;
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    // The program path is quoted so that a path containing spaces stays one argument.
    std::string command = "\"" + program + "\"";
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    // Closing the child's ends here lets the parent see the end of output once the child exits.
    CloseHandle(in_read);
    CloseHandle(out_write);
    return new engine_session{info.hProcess, in_write, out_read, "", 0};
}

void session_send(engine_session* s, const std::string& text) {
    DWORD written = 0;
    WriteFile(s->to_child, text.data(), (DWORD)text.size(), &written, nullptr);
}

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
    const ULONGLONG end = GetTickCount64() + (ULONGLONG)timeout_ms;
    for (;;) {
        if (find_line(s, prefix)) return 1;
        if (GetTickCount64() >= end) return 0;
        DWORD available = 0;
        // A failed peek means the pipe is closed or broken, so the text read so far gets one last
        // check.
        if (!PeekNamedPipe(s->from_child, nullptr, 0, nullptr, &available, nullptr)) return find_line(s, prefix);
        if (!available) {
            Sleep(1);
            continue;
        }
        char buffer[4096];
        DWORD n = 0;
        // Reading no more than the bytes available keeps ReadFile from blocking past the timeout.
        if (!ReadFile(s->from_child, buffer, available < sizeof(buffer) ? available : sizeof(buffer), &n, nullptr) || !n)
            return find_line(s, prefix);
        s->text.append(buffer, n);
    }
}

const std::string& session_text(const engine_session* s) { return s->text; }

int session_finish(engine_session* s) {
    CloseHandle(s->to_child);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(s->from_child, buffer, sizeof(buffer), &n, nullptr) && n) s->text.append(buffer, n);
    CloseHandle(s->from_child);
    WaitForSingleObject(s->process, INFINITE);
    // If GetExitCodeProcess fails, code stays (DWORD)-1, which the cast to int turns into -1.
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(s->process, &code);
    CloseHandle(s->process);
    delete s;
    return (int)code;
}
