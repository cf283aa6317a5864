// child_process: a console program started as a child with redirected standard
// streams. The parent writes to the child's standard input; two reader threads
// deliver what the child writes to standard output (pipe 0) and standard error
// (pipe 1), and a watcher thread notices when the child ends by itself. Users derive
// from it and override the callbacks (the engine host does).
//
// Callbacks run on the framework's threads: on_data and on_pipe_closed on the pipe's
// reader thread, on_exit on the watcher thread when the child ended by itself, else
// on the thread that killed, waited for or destroyed it. wait_exit, kill and start
// join those threads, so they must not be called from a callback of the same object.
#pragma once

#include "framework/core/base.h"
#include "framework/core/event.h"
#include "framework/core/mutex.h"

#include <atomic>

namespace tessel {

namespace child_os {
struct process;
}
class child_worker;

class child_process {
public:
    // use_job: put the child in the process-wide container that ends it with the
    // program (child_job_close).
    explicit child_process(bool use_job);
    // Kills a running child. The derived part is gone by then, so on_exit reaches
    // only this base class: derived classes kill in their own destructor.
    virtual ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Starts executable (UTF-8, '/' or '\' separators) in working_folder (empty: this
    // process's folder) with the argument text, split by the Windows C runtime's
    // rules on every platform. Kills a child this object still has first. False when
    // anything fails; no callback is raised then, and start_error tells why.
    bool start(const char* executable, const char* working_folder, const char* arguments);
    // Why the last start failed: the system call and its error code and text
    // ("CreateProcessW failed: error 2: ..."); empty after a start that worked.
    const char* start_error() const { return m_start_error; }

    // One synchronous write of all bytes (length -1: a zero-terminated text). False
    // without a child, after close_input, or when the child has ended.
    bool write(const void* bytes, int64_t length);
    // Ends the child's standard input: it reads to the end of it.
    void close_input();

    // Waits for the child to end (negative: without limit). False on time-out, with
    // nothing changed. Once it has ended, the rest of its output is delivered and the
    // object is closed; true (also at once without a child).
    bool wait_exit(int32_t milliseconds);
    // Ends the child and closes the object; on_exit is raised on this thread.
    void kill();

    bool is_running() const;
    bool has_process() const { return m_process.load() != nullptr; }
    // True while kill (or a restart or destruction) ends the child; callbacks that
    // arrive meanwhile are the dying child's.
    bool is_killing() const { return m_killing.load() != 0; }
    // The exit code of the last child that ended (a child ended by a signal on Linux
    // reports 128 plus the signal number); -1 before that.
    int exit_code() const { return m_exit_code.load(); }
    // The child's private memory in bytes; -1 without a child or when unknown.
    int64_t private_bytes() const;

protected:
    virtual void on_started() {}
    virtual void on_exit() {}
    // bytes are valid only during the call.
    virtual void on_data(const uint8_t* bytes, int count, int pipe) {}
    virtual void on_pipe_closed(int pipe) {}

private:
    friend class child_worker;

    void close();
    void run_reader(int pipe);
    void run_watcher();

    std::atomic<child_os::process*> m_process{nullptr};
    child_worker* m_readers[2] = {nullptr, nullptr};
    child_worker* m_watcher = nullptr;
    bool m_use_job;
    std::atomic<int> m_exit_raised{0};
    std::atomic<int> m_killing{0};
    std::atomic<int> m_reader_stop{0};
    std::atomic<int> m_exit_code{-1};
    char m_start_error[320] = {};
    event m_ended;            // manual reset: the watcher has reaped the child
    event m_reader_ended[2];  // manual reset: the reader saw the end of its pipe
    // Held around the standard-input calls and around freeing the pipes, so a write
    // never meets a closed pipe end.
    mutable mutex m_input_lock;
};

// The process-wide container of children started with use_job: core start-up makes
// it, core shutdown closes it, which ends every child still in it. On Windows a job
// object with kill-on-close; on Linux a registry of live children (which also carry
// PR_SET_PDEATHSIG). Making it also turns broken-pipe signals into write errors.
void child_job_create();
void child_job_close();

}  // namespace tessel
