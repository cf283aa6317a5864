#include "tests/check/tests/run_check.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <windows.h>

namespace {

check_result run_through_cmd(const std::string& command)
{
    // Under Wine, _pclose now and then fails to collect the exit status of a command
    // that has ended (it returns -1), and under load cmd.exe now and then fails to start
    // the program at all (it returns 9009, "not recognized"). orvane-check never exits
    // with either code: run it again.
    check_result result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run_command_line(command);
        if (result.exit_code != -1 && result.exit_code != 9009)
            break;
    }
    return result;
}

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// Where a standard stream of the program goes, as the redirections of its command line
// say: left as this process has it, the pipe run_check reads, or a file.
struct target {
    enum kind { inherited, pipe, file } how = inherited;
    std::string path;
    bool append = false;
};

// ARGS split as cmd.exe reads them: the program's arguments, and the redirections
// the tests write ("< in", "> out", "2> err", "2>&1"), applied left to right. False
// for anything else cmd.exe would interpret (pipes, command separators, escapes,
// variables), which then goes to cmd.exe itself.
bool split_redirections(const std::string& args, std::string& arguments, target& in, target& out, target& err)
{
    out.how = target::pipe;
    bool quoted = false;
    size_t i = 0;
    auto word = [&]() {  // a file name after a redirection
        while (i < args.size() && args[i] == ' ')
            ++i;
        std::string name;
        bool q = false;
        while (i < args.size() && (q || (args[i] != ' ' && args[i] != '<' && args[i] != '>'))) {
            if (args[i] == '"')
                q = !q;
            else
                name += args[i];
            ++i;
        }
        return name;
    };
    // Points T at the file named next; false when no name follows.
    auto to_file = [&](target& t, bool append) {
        t = {target::file, word(), append};
        return !t.path.empty();
    };
    while (i < args.size()) {
        const char c = args[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted || (c != '<' && c != '>' && c != '|' && c != '&' && c != '^' && c != '%' && c != '(' &&
                       c != ')')) {
            // A lone 2 before '>' names standard error.
            const bool names_error = !quoted && c == '2' && i + 1 < args.size() && args[i + 1] == '>' &&
                                     (i == 0 || args[i - 1] == ' ');
            if (!names_error) {
                arguments += c;
                ++i;
                continue;
            }
            ++i;  // at the '>'
            if (args.compare(i, 3, ">&1") == 0) {
                err = out;
                i += 3;
                continue;
            }
            ++i;
            if (i < args.size() && (args[i] == '>' || args[i] == '&'))
                return false;
            if (!to_file(err, false))
                return false;
            continue;
        }
        if (c == '<') {
            ++i;
            if (!to_file(in, false))
                return false;
            continue;
        }
        if (c == '>') {
            ++i;
            bool append = false;
            if (i < args.size() && args[i] == '>') {
                append = true;
                ++i;
            }
            if (i < args.size() && args[i] == '&')
                return false;
            if (!to_file(out, append))
                return false;
            continue;
        }
        return false;
    }
    return !quoted;
}

// An inheritable handle for a stream: the file opened, a copy of this process's own
// handle, or the pipe's write end. Null where the stream has none.
HANDLE stream_handle(const target& t, HANDLE pipe_write, DWORD std_handle, bool reading, std::string& error)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (t.how == target::pipe) {
        HANDLE h = nullptr;
        DuplicateHandle(GetCurrentProcess(), pipe_write, GetCurrentProcess(), &h, 0, TRUE, DUPLICATE_SAME_ACCESS);
        return h;
    }
    if (t.how == target::file) {
        const DWORD access = reading ? GENERIC_READ : (t.append ? FILE_APPEND_DATA : GENERIC_WRITE);
        const DWORD creation = reading ? OPEN_EXISTING : (t.append ? OPEN_ALWAYS : CREATE_ALWAYS);
        HANDLE h = CreateFileW(wide(t.path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               &inheritable, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = "The system cannot open " + t.path + ".\n";
            return nullptr;
        }
        return h;
    }
    HANDLE own = GetStdHandle(std_handle), h = nullptr;
    if (own && own != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &h, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return h;
}

// orvane-check.exe, built beside this test program. The built-in folder name has no
// drive, and the tests change the current folder, under Wine to drive C: too.
const std::wstring& program_path()
{
    static const std::wstring path = [] {
        std::wstring own(32768, L'\0');
        own.resize(GetModuleFileNameW(nullptr, own.data(), DWORD(own.size())));
        return own.substr(0, own.find_last_of(L"\\/") + 1) + L"orvane-check.exe";
    }();
    return path;
}

// Starts orvane-check itself with the redirections made here: through cmd.exe each
// call would start two programs, and under Wine a program start costs a third of a
// second. The exit status is -1 when the program could not be started.
check_result run_directly(const std::string& arguments, const target& in, const target& out, const target& err)
{
    check_result result;
    // Children inherit every inheritable handle: two calls starting at once would each
    // hand their pipe's write end to the other's program, whose reader would then wait
    // for both programs to end.
    static std::mutex start_lock;
    HANDLE read_end = nullptr, write_end = nullptr;
    PROCESS_INFORMATION started{};
    {
        std::lock_guard<std::mutex> guard(start_lock);
        if (!CreatePipe(&read_end, &write_end, nullptr, 0))
            return result;
        std::string error;
        HANDLE h_in = stream_handle(in, write_end, STD_INPUT_HANDLE, true, error);
        HANDLE h_out = error.empty() ? stream_handle(out, write_end, STD_OUTPUT_HANDLE, false, error) : nullptr;
        HANDLE h_err = nullptr;
        if (error.empty()) {
            const bool same_file = err.how == target::file && out.how == target::file && err.path == out.path &&
                                   err.append == out.append;
            const HANDLE self = GetCurrentProcess();
            if (same_file)  // "> file 2>&1": one handle for both, as cmd.exe has it
                DuplicateHandle(self, h_out, self, &h_err, 0, TRUE, DUPLICATE_SAME_ACCESS);
            else
                h_err = stream_handle(err, write_end, STD_ERROR_HANDLE, false, error);
        }
        bool ok = false;
        if (error.empty()) {
            const std::wstring& program = program_path();
            std::wstring line = L"\"" + program + L"\" " + wide(arguments);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = h_in;
            startup.hStdOutput = h_out;
            startup.hStdError = h_err;
            // A start that fails under load is tried again, as cmd.exe's 9009 is.
            for (int attempt = 0; attempt < 3 && !ok; ++attempt)
                ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                    &startup, &started) != 0;
        }
        for (HANDLE h : {h_in, h_out, h_err})
            if (h)
                CloseHandle(h);
        CloseHandle(write_end);
        if (!ok) {
            CloseHandle(read_end);
            if (!error.empty()) {  // cmd.exe's answer to a redirection it cannot open
                std::fputs(error.c_str(), stderr);
                result.exit_code = 1;
            }
            return result;
        }
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.out.append(buffer, got);
    CloseHandle(read_end);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(started.hProcess, &code))
        result.exit_code = int(code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    return result;
}

}  // namespace

check_result run_command_line(const std::string& command)
{
    check_result result;
    FILE* pipe = _popen(command.c_str(), "rb");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    result.exit_code = _pclose(pipe);
    return result;
}

check_result run_check(const std::string& args)
{
    std::string arguments;
    target in, out, err;
    if (split_redirections(args, arguments, in, out, err))
        return run_directly(arguments, in, out, err);
    // cmd.exe strips the outer quotes of a /c line that starts with one.
    return run_through_cmd("\"\"" ORVANE_BIN_DIR "/orvane-check.exe\" " + args + "\"");
}
