// The operating-system half of child_process: pipes, starting and ending the child,
// and the blocking calls its reader and watcher threads make. child_process.cpp owns
// the behaviour (callbacks, flags, threads); child_process_posix.cpp and
// child_process_win32.cpp only talk to the system.
#pragma once

#include "framework/core/base.h"

namespace tessel::child_os {

struct process;  // the pipes and the process of one child

// Why a start failed: the system call that failed and its error code (errno on
// Linux, GetLastError on Windows).
struct start_failure {
    const char* call = nullptr;
    int code = 0;
};

// The system's text for an error code, cut to fit out (size at least 1).
void error_text(int code, char* out, size_t size);

// Called by read_pipe for every piece of output, in the order the child wrote it.
using deliver_fn = void (*)(void* context, const uint8_t* bytes, int count);

// Makes the pipes and starts the child with the command line child_command_line
// builds from the executable and the arguments. The parent keeps only its own ends: the child's ends are
// closed right after the start, so the parent sees the end of each output pipe and a
// write fails once the child is gone. Null on any failure, with everything closed and
// the failed call in failure.
process* spawn(const char* executable, const char* working_folder, const char* arguments,
               bool use_job, start_failure& failure);

// Reader thread body for pipe 0 (standard output) or 1 (standard error): delivers
// output until the pipe ends (true) or stop_readers is called (false).
bool read_pipe(process* p, int pipe, deliver_fn deliver, void* context);

// Makes both read_pipe calls return promptly; output not yet delivered is dropped.
void stop_readers(process* p);

// One synchronous write of all bytes to the child's standard input.
bool write_input(process* p, const void* bytes, size_t length);

// Closes the parent's end of the standard-input pipe: the child reads its end.
void close_input(process* p);

// Watcher thread body: blocks until the child has ended, reaps it (exactly once) and
// returns its exit code.
int wait_ended(process* p);

// Ends the child (and on Linux its process group) at once; wait_ended then returns.
void terminate(process* p);

// The child's private memory in bytes, -1 when it cannot be read.
int64_t private_bytes(process* p);

// Frees everything; the readers and the watcher must have returned.
void destroy(process* p);

// The process-wide container that takes every use_job child with it when closed.
void job_create();
void job_close();

}  // namespace tessel::child_os
