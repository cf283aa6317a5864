// Child processes on Windows: an anonymous pipe for standard input, overlapped
// named pipes for standard output and standard error, read with ReadFileEx
// completion routines in alertable waits, and a kill-on-close job object. The named
// pipes are byte pipes: in message mode Wine drops the last message a child writes
// just before it exits, and the readers deliver a byte stream either way.
// Every child starts under one lock with its three ends the only inheritable handles
// this code makes, and those ends are closed right after the start: the parent then
// sees the end of each output pipe, and writes to an ended child fail.
#include "framework/core/child_process_os.h"

#include "framework/core/command_line.h"
#include "framework/core/entropy.h"
#include "framework/core/text_encoding.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace tessel::child_os {

struct process {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    HANDLE input = nullptr;                  // write end of the child's standard input
    HANDLE output[2] = {nullptr, nullptr};  // server (read) ends of stdout and stderr
    HANDLE stop = nullptr;                   // manual-reset event that ends the readers' waits
};

namespace {

constexpr DWORD pipe_buffer_size = 64000;

HANDLE g_job = nullptr;
std::atomic<uint32_t> g_pipe_counter{0};
SRWLOCK g_spawn_lock = SRWLOCK_INIT;

// A value of this process alone for the names of its pipes. The process id is not
// enough: a dead process's id goes to a new process (under Wine within a test run)
// while the dead one's children may still hold its pipes, and a new pipe of the same
// name would then fail to start a child.
uint64_t pipe_name_nonce()
{
    static const uint64_t nonce = [] {
        uint64_t value = 0;
        if (!system_random_bytes(reinterpret_cast<uint8_t*>(&value), int32_t(sizeof value))) {
            LARGE_INTEGER ticks;
            QueryPerformanceCounter(&ticks);
            value = uint64_t(ticks.QuadPart) ^ (uint64_t(GetTickCount64()) << 20);
        }
        return value;
    }();
    return nonce;
}

void close_handle(HANDLE& h)
{
    if (h && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}

std::wstring to_wide(const char* text)
{
    std::wstring wide;
    const int32_t length = int32_t(std::strlen(text));
    const int32_t units = encoding_to_utf16(text, length, nullptr, 0, encoding_utf8);
    wide.resize(size_t(units));
    if (units > 0)
        encoding_to_utf16(text, length, reinterpret_cast<char16_t*>(wide.data()), units, encoding_utf8);
    return wide;
}

std::string backslashed(const char* path)
{
    std::string copy = path;
    for (char& c : copy)
        if (c == '/')
            c = '\\';
    return copy;
}

// One reader: its OVERLAPPED record first, so a completion routine finds the rest.
struct reader {
    OVERLAPPED overlapped;
    HANDLE pipe;
    deliver_fn deliver;
    void* context;
    bool pending;  // a read is outstanding
    bool ended;    // the pipe broke or a read could not be issued
    bool stopping;
    uint8_t buffer[pipe_buffer_size];
};

void CALLBACK read_done(DWORD error, DWORD transferred, OVERLAPPED* overlapped);

void issue_read(reader* r)
{
    std::memset(&r->overlapped, 0, sizeof r->overlapped);
    r->pending = ReadFileEx(r->pipe, r->buffer, pipe_buffer_size, &r->overlapped, read_done) != 0;
    if (!r->pending)
        r->ended = true;
}

void CALLBACK read_done(DWORD error, DWORD transferred, OVERLAPPED* overlapped)
{
    reader* r = reinterpret_cast<reader*>(overlapped);
    r->pending = false;
    if (r->stopping)
        return;
    if (transferred > 0)
        r->deliver(r->context, r->buffer, int(transferred));
    if (error != 0 && error != ERROR_MORE_DATA) {
        r->ended = true;
        return;
    }
    issue_read(r);
}

}  // namespace

process* spawn(const char* executable, const char* working_folder, const char* arguments,
               bool use_job, start_failure& failure)
{
    // Notes the first failed call with its error code; false, for chaining.
    const auto failed = [&failure](const char* call) {
        if (!failure.call)
            failure = {call, int(GetLastError())};
        return false;
    };
    process* p = new (std::nothrow) process;
    if (!p) {
        failure = {"new", int(ERROR_NOT_ENOUGH_MEMORY)};
        return nullptr;
    }
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE client[2] = {nullptr, nullptr};
    bool ok = (p->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr)) != nullptr || failed("CreateEventW");

    AcquireSRWLockExclusive(&g_spawn_lock);
    for (int pipe = 0; pipe < 2 && ok; ++pipe) {
        char name[256];
        // A name taken already (which the unique part should rule out) is skipped.
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::snprintf(name, sizeof name, "\\\\.\\pipe\\tmp_%p_%016llx_%08x",
                          reinterpret_cast<void*>(uintptr_t(GetCurrentProcessId())),
                          static_cast<unsigned long long>(pipe_name_nonce()),
                          unsigned(g_pipe_counter.fetch_add(1) + 1));
            p->output[pipe] = CreateNamedPipeA(
                name, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1, pipe_buffer_size, pipe_buffer_size, 1000,
                nullptr);
            const DWORD error = GetLastError();
            if (p->output[pipe] != INVALID_HANDLE_VALUE ||
                (error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY && error != ERROR_ALREADY_EXISTS))
                break;
        }
        if (p->output[pipe] == INVALID_HANDLE_VALUE) {
            p->output[pipe] = nullptr;
            ok = failed("CreateNamedPipeA");
            break;
        }
        client[pipe] = CreateFileA(name, FILE_WRITE_DATA, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
        if (client[pipe] == INVALID_HANDLE_VALUE) {
            client[pipe] = nullptr;
            ok = failed("CreateFileA (pipe)");
        }
    }
    ok = ok && (CreatePipe(&input_read, &p->input, &inheritable, pipe_buffer_size) || failed("CreatePipe")) &&
         (SetHandleInformation(p->input, HANDLE_FLAG_INHERIT, 0) || failed("SetHandleInformation"));

    if (ok) {
        std::wstring application = to_wide(backslashed(unquoted_executable(executable).c_str()).c_str());
        std::wstring line = to_wide(child_command_line(backslashed(executable).c_str(), arguments).c_str());
        std::wstring folder = working_folder ? to_wide(working_folder) : std::wstring();

        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input_read;
        startup.hStdOutput = client[0];
        startup.hStdError = client[1];
        PROCESS_INFORMATION info = {};
        // Suspended until it is in the job, so nothing it starts escapes the job.
        ok = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info) != 0 ||
             failed("CreateProcessW");
        if (ok) {
            if (use_job && g_job)
                AssignProcessToJobObject(g_job, info.hProcess);  // a refusal leaves it outside
            p->process = info.hProcess;
            p->thread = info.hThread;
            // A child left suspended would never answer: end it instead.
            if (ResumeThread(info.hThread) == DWORD(-1)) {
                ok = failed("ResumeThread");
                TerminateProcess(info.hProcess, 1);
            }
        }
    }
    close_handle(input_read);
    close_handle(client[0]);
    close_handle(client[1]);
    ReleaseSRWLockExclusive(&g_spawn_lock);

    if (!ok) {
        destroy(p);
        return nullptr;
    }
    return p;
}

void error_text(int code, char* out, size_t size)
{
    wchar_t wide[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0,
                             wide, DWORD(sizeof wide / sizeof wide[0]), nullptr);
    while (n > 0 && (wide[n - 1] == L'\n' || wide[n - 1] == L'\r' || wide[n - 1] == L' ' || wide[n - 1] == L'.'))
        --n;
    int bytes = n > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, int(n), out, int(size) - 1, nullptr, nullptr) : 0;
    if (bytes <= 0)
        bytes = std::snprintf(out, size, "unknown error");
    else
        out[bytes] = '\0';
}

bool read_pipe(process* p, int pipe, deliver_fn deliver, void* context)
{
    reader* r = new (std::nothrow) reader;
    if (!r)
        return true;
    r->pipe = p->output[pipe];
    r->deliver = deliver;
    r->context = context;
    r->pending = false;
    r->ended = false;
    r->stopping = false;
    issue_read(r);
    bool stopped = false;
    while (!r->ended) {
        if (WaitForSingleObjectEx(p->stop, INFINITE, TRUE) != WAIT_IO_COMPLETION) {
            stopped = true;
            break;
        }
    }
    if (r->pending) {
        // The buffer must outlive the read: cancel it and let its routine run.
        r->stopping = true;
        CancelIo(r->pipe);
        while (r->pending)
            SleepEx(INFINITE, TRUE);
    }
    delete r;
    return !stopped;
}

void stop_readers(process* p) { SetEvent(p->stop); }

bool write_input(process* p, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        if (!p->input)
            return false;
        const DWORD chunk = length > 0x40000000 ? 0x40000000 : DWORD(length);
        DWORD written = 0;
        if (!WriteFile(p->input, at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
        length -= written;
    }
    return true;
}

void close_input(process* p) { close_handle(p->input); }

int wait_ended(process* p)
{
    WaitForSingleObject(p->process, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(p->process, &code))
        return -1;
    return int(code);
}

void terminate(process* p) { TerminateProcess(p->process, 0); }

int64_t private_bytes(process* p)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(p->process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters))
        return -1;
    return int64_t(counters.PrivateUsage);
}

void destroy(process* p)
{
    if (!p)
        return;
    close_handle(p->input);
    close_handle(p->output[0]);
    close_handle(p->output[1]);
    close_handle(p->thread);
    close_handle(p->process);
    close_handle(p->stop);
    delete p;
}

void job_create()
{
    if (g_job)
        return;
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    g_job = job;
}

void job_close() { close_handle(g_job); }

}  // namespace tessel::child_os
