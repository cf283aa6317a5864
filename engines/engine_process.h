// engine_process: one running engine program, as the engine host sees it. It starts
// the program in a kill-on-close child process, cuts what the program prints on
// standard output and standard error into text lines, writes line-terminated
// commands to its standard input and reports when it has ended. It knows nothing of
// any protocol.
//
// Lines: a CR or LF ends a line, empty lines are never delivered, a line that is
// never ended is never delivered. The program is an outsider, so a line is capped at
// max_line_bytes: the first max_line_bytes bytes are delivered when the line ends,
// the rest is dropped and line_truncated is raised (once per process object).
//
// Threads: line_received and line_truncated run on the pipe's reader thread (the two
// pipes are not ordered against each other); exited runs once, on the watcher thread
// or on the thread inside wait_exit, under the read side of exit_lock, so an owner
// that rebinds it under the write side never races a running call. line_sent runs on
// the writing thread. Writes take no lock; each call reaches the pipe as one write.
// Killing or destroying the process raises nothing.
//
// Read stamps: each read is stamped as the reader hands its bytes over, before any
// line is cut from them, with the ticks of the read clock (the framework's clock
// when none is set). While line_received runs, read_ticks(pipe) is the stamp of the
// read that brought the end of that line, so that a handler knows when the line
// arrived however long the lines before it took.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/text_ref.h"

#include <atomic>
#include <string>

namespace tessel {
class string;
}

namespace orvane {

class engine_process_listener;
class think_clock;

class engine_process {
public:
    static constexpr int32_t max_line_bytes = 1 << 20;
    static constexpr int32_t inline_line_bytes = 1025;

    explicit engine_process(bool crlf);
    // Kills a running child without raising exited.
    ~engine_process();
    engine_process(const engine_process&) = delete;
    engine_process& operator=(const engine_process&) = delete;

    // Each line written, without its line end.
    tessel::delegate<void(tessel::text_ref)> line_sent;
    // Each non-empty line read, zero-terminated; the flag is set for standard error.
    tessel::delegate<void(tessel::text_ref, bool)> line_received;
    // Never raised: the end of an engine is reported through exited alone. Kept so
    // that owners can bind it like the other events.
    tessel::delegate<void(int)> pipe_error;
    // A line outgrew max_line_bytes (pipe index); raised once per process object.
    tessel::delegate<void(int)> line_truncated;
    tessel::rw_mutex exit_lock;
    tessel::delegate<void()> exited;

    // Starts command in working_folder with the arguments. A relative folder (the
    // empty one included) is taken against the current directory, a relative command
    // against the folder. Each argument is quoted where needed so that the program
    // receives it unchanged. A previous child is killed first. False when the program
    // did not start.
    bool start(const tessel::string& command, const tessel::string& working_folder,
               const tessel::array<tessel::string>& arguments);
    // The clock whose ticks stamp each read; set it before start (null: the
    // framework's clock). It must outlive the process object.
    void set_read_clock(const think_clock* clock) { m_read_clock = clock; }
    // The stamp of the read that brought the line being delivered on pipe; valid on
    // that pipe's reader thread while line_received runs.
    uint64_t read_ticks(int pipe) const { return m_read_ticks[pipe & 1]; }

    // The text that start hands to the child as its argument text.
    static std::string argument_text(const tessel::array<tessel::string>& arguments);
    // The program and folder that start uses for a command and a working folder.
    static void resolve(const tessel::string& command, const tessel::string& working_folder,
                        tessel::string& program, tessel::string& folder);

    // One line with its line end (CR LF when crlf), in one write. False without a
    // running child or when not every byte was written.
    bool write_line(tessel::text_ref line);
    // The non-empty lines, each with its line end, in one write; line_sent once per
    // written line.
    bool write_lines(const tessel::text_ref* lines, int32_t count);

    // Ends the child at once and forgets it; raises nothing.
    void kill();
    // True at once without a child; else waits for its end (negative: no limit) and
    // then raises exited (once) on this thread unless the watcher already did.
    bool wait_exit(int32_t milliseconds);
    bool is_running() const;
    // The child's exit code once it has ended (128 plus the signal number for a child
    // ended by a signal on Linux); -1 before that or without a child.
    int exit_code() const;
    // The child's private memory in bytes, -1 without a child or when unknown.
    int64_t memory_use() const;
    bool crlf() const { return m_crlf; }

    // The line splitter: what a reader thread hands over for pipe 0 (stdout) or 1.
    void split(const uint8_t* bytes, int32_t count, int pipe);

private:
    friend class engine_process_listener;

    struct line_buffer {
        tessel::inline_array<char, inline_line_bytes> bytes;
        bool truncated = false;
    };

    void append(line_buffer& buffer, const char* bytes, int32_t count);
    void deliver(line_buffer& buffer, int pipe);
    void on_exited();

    std::atomic<engine_process_listener*> m_listener{nullptr};
    bool m_crlf;
    std::atomic<int> m_truncation_reported{0};
    line_buffer m_lines[2];
    const think_clock* m_read_clock = nullptr;
    // Written and read on each pipe's reader thread only.
    uint64_t m_read_ticks[2] = {0, 0};
};

}  // namespace orvane
