// Child processes on Linux. Every descriptor is opened close-on-exec, so a child
// inherits only the three pipe ends moved onto its standard streams. Children start
// with vfork and execv (never through a shell) in a process group of their own, from
// one long-lived "child spawner" thread: PR_SET_PDEATHSIG follows the thread that
// started the child, so a short-lived caller must not be the parent. The watcher is
// the only code that reaps; a kill checks under the registry lock that the child has
// not been reaped yet, so it can never hit a recycled process id.
#include "framework/core/child_process_os.h"

#include "framework/core/command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <type_traits>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessel::child_os {

struct process {
    pid_t pid = -1;
    int pidfd = -1;  // -1 where pidfd_open is missing; the watcher then waits by pid
    int input = -1;  // write end of the child's standard input
    int output[2] = {-1, -1};  // read ends of standard output and standard error
    int stop = -1;   // eventfd that wakes the readers
    bool reaped = false;       // under g_live_lock
    bool in_registry = false;  // under g_live_lock
    process* prev = nullptr;
    process* next = nullptr;
};

namespace {

constexpr int read_size = 64000;

// Live children that are killed when the job closes; also guards process::reaped.
pthread_mutex_t g_live_lock = PTHREAD_MUTEX_INITIALIZER;
process* g_live = nullptr;

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void ignore_sigpipe()
{
    // A write to an ended child must fail with EPIPE rather than end this program.
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void unlink_live(process* p)  // under g_live_lock
{
    if (!p->in_registry)
        return;
    if (p->prev)
        p->prev->next = p->next;
    else
        g_live = p->next;
    if (p->next)
        p->next->prev = p->prev;
    p->prev = p->next = nullptr;
    p->in_registry = false;
}

struct spawn_request {
    const char* executable;
    const char* working_folder;
    const char* command_line;
    bool use_job;
    process* result;
    start_failure failure;
    bool done;
};

// In the child between vfork and exec. It runs on this process's memory while the
// spawning thread waits, so it must change nothing there: async-signal-safe calls
// only, no allocation; a failure goes to the status pipe.
[[noreturn]] void run_child(const spawn_request& request, pid_t parent, const char* path,
                            char* const* argv, const int* fds, int status_fd)
{
    // Signals arrive blocked. The program's handlers must not run here (on the
    // borrowed memory) nor be what the new program starts with: each goes back to the
    // default, and so does SIGPIPE, which this program ignores for itself; other
    // ignored signals stay ignored, as exec keeps them. Only then is nothing blocked.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction old = {};
        if (s == SIGPIPE ||
            (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL))
            sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setpgid(0, 0);
    if (request.use_job) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)  // the parent died before the call above
            _exit(127);
    }
    for (int target = 0; target < 3; ++target) {
        if (fds[target] == target)
            fcntl(target, F_SETFD, 0);  // keep it across exec
        else if (dup2(fds[target], target) < 0)
            break;
    }
    // The failed call (0 chdir, 1 execv) and its errno, in one write.
    int report[2] = {0, 0};
    if (request.working_folder && request.working_folder[0] && chdir(request.working_folder) != 0)
        report[1] = errno;
    if (report[1] == 0) {
        execv(path, argv);
        report[0] = 1;
        report[1] = errno;
    }
    ssize_t ignored = ::write(status_fd, report, sizeof report);
    (void)ignored;
    _exit(127);
}

process* spawn_now(spawn_request& request)
{
    start_failure& failure = request.failure;
    std::vector<std::string> args = split_command_line(request.command_line);
    if (!request.executable || !request.executable[0] || args.empty()) {
        failure = {"reading the command line", EINVAL};
        return nullptr;
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // A relative program path is relative to this process's folder, not to the
    // child's working folder (as CreateProcess resolves it).
    std::string path = unquoted_executable(request.executable);
    if (path.empty()) {
        failure = {"reading the command line", EINVAL};
        return nullptr;
    }
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            failure = {"getcwd", errno};
            return nullptr;
        }
        path = std::string(cwd) + "/" + path;
    }

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
    process* p = new (std::nothrow) process;
    if (!p) {
        failure = {"new", ENOMEM};
        return nullptr;
    }
    p->stop = eventfd(0, EFD_CLOEXEC);
    if (p->stop < 0)
        failure = {"eventfd", errno};
    else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
             pipe2(status, O_CLOEXEC) != 0)
        failure = {"pipe2", errno};
    if (failure.call) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &status[0], &status[1]})
            close_fd(*fd);
        close_fd(p->stop);
        delete p;
        return nullptr;
    }

    const pid_t parent = getpid();
    const int child_fds[3] = {in[0], out[1], err[1]};
    const char* const path_text = path.c_str();
    char* const* const argv_data = argv.data();
    // vfork, not fork: the child borrows this process's memory until its exec while
    // this thread waits. A fork copies the page tables and leaves every private page
    // of the program copy-on-write, so each page any thread writes afterwards (a
    // window's picture buffer, caches, the heap) takes a fault of its own; with a
    // tournament starting engines every few hundred milliseconds that cost the main
    // window more than its painting. Every signal stays blocked until the child has
    // reset the handlers it inherits.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t pid = vfork();
    if (pid == 0)
        run_child(request, parent, path_text, argv_data, child_fds, status[1]);
    const int vfork_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    // The child's ends go at once: the parent then sees the end of each output pipe,
    // and writes to an ended child fail instead of blocking.
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(status[1]);
    int report[2] = {0, 0};
    ssize_t got = -1;
    if (pid > 0) {
        setpgid(pid, pid);  // also here, so a kill right after the start finds the group
        do
            got = ::read(status[0], report, sizeof report);
        while (got < 0 && errno == EINTR);
    }
    close_fd(status[0]);
    if (pid < 0)
        failure = {"vfork", vfork_error};
    else if (got > 0)
        failure = {report[0] == 0 ? "chdir" : "execv", report[1]};
    if (pid < 0 || got > 0) {  // vfork failed, or exec reported its error
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        close_fd(in[1]);
        close_fd(out[0]);
        close_fd(err[0]);
        close_fd(p->stop);
        delete p;
        return nullptr;
    }

    p->pid = pid;
    p->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (p->pidfd >= 0)
        fcntl(p->pidfd, F_SETFD, FD_CLOEXEC);
    p->input = in[1];
    p->output[0] = out[0];
    p->output[1] = err[0];
    if (request.use_job) {
        pthread_mutex_lock(&g_live_lock);
        p->next = g_live;
        if (g_live)
            g_live->prev = p;
        g_live = p;
        p->in_registry = true;
        pthread_mutex_unlock(&g_live_lock);
    }
    return p;
}

// The spawner thread takes one request at a time from g_request.
pthread_mutex_t g_spawn_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_spawn_changed = PTHREAD_COND_INITIALIZER;
spawn_request* g_request = nullptr;
int g_spawner_state = 0;  // 0 not started, 1 running, -1 could not be started

void* spawner_main(void*)
{
    pthread_setname_np(pthread_self(), "child spawner");
    pthread_mutex_lock(&g_spawn_lock);
    for (;;) {
        while (!g_request || g_request->done)
            pthread_cond_wait(&g_spawn_changed, &g_spawn_lock);
        spawn_request* request = g_request;
        pthread_mutex_unlock(&g_spawn_lock);
        process* p = spawn_now(*request);
        pthread_mutex_lock(&g_spawn_lock);
        request->result = p;
        request->done = true;
        pthread_cond_broadcast(&g_spawn_changed);
    }
    return nullptr;
}

// A forked copy of this process has no spawner thread and none of the children: it
// starts afresh.
void forget_spawner()
{
    g_live_lock = PTHREAD_MUTEX_INITIALIZER;
    g_live = nullptr;
    g_spawn_lock = PTHREAD_MUTEX_INITIALIZER;
    g_spawn_changed = PTHREAD_COND_INITIALIZER;
    g_request = nullptr;
    g_spawner_state = 0;
}

}  // namespace

process* spawn(const char* executable, const char* working_folder, const char* arguments,
               bool use_job, start_failure& failure)
{
    ignore_sigpipe();
    const std::string command_line = child_command_line(executable, arguments);
    spawn_request request = {executable, working_folder, command_line.c_str(), use_job, nullptr, {}, false};
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] { pthread_atfork(nullptr, nullptr, forget_spawner); });
    pthread_mutex_lock(&g_spawn_lock);
    if (g_spawner_state == 0) {
        pthread_t spawner;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        g_spawner_state = pthread_create(&spawner, &attributes, spawner_main, nullptr) == 0 ? 1 : -1;
        pthread_attr_destroy(&attributes);
    }
    if (g_spawner_state < 0) {
        pthread_mutex_unlock(&g_spawn_lock);
        process* p = spawn_now(request);
        failure = request.failure;
        return p;
    }
    while (g_request)
        pthread_cond_wait(&g_spawn_changed, &g_spawn_lock);
    g_request = &request;
    pthread_cond_broadcast(&g_spawn_changed);
    while (!request.done)
        pthread_cond_wait(&g_spawn_changed, &g_spawn_lock);
    g_request = nullptr;
    pthread_cond_broadcast(&g_spawn_changed);
    pthread_mutex_unlock(&g_spawn_lock);
    failure = request.failure;
    return request.result;
}

void error_text(int code, char* out, size_t size)
{
    // The XSI strerror_r writes into out; the GNU one may return a static text.
    const auto use = [&](auto result) {
        if constexpr (std::is_same_v<decltype(result), char*>) {
            if (result != out)
                std::snprintf(out, size, "%s", result);
        } else if (result != 0) {
            std::snprintf(out, size, "unknown error");
        }
    };
    out[0] = '\0';
    use(strerror_r(code, out, size));
}

bool read_pipe(process* p, int pipe, deliver_fn deliver, void* context)
{
    uint8_t buffer[read_size];
    pollfd fds[2] = {{p->output[pipe], POLLIN, 0}, {p->stop, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (fds[1].revents)
            return false;
        if (!fds[0].revents)
            continue;
        const ssize_t got = ::read(p->output[pipe], buffer, sizeof buffer);
        if (got > 0)
            deliver(context, buffer, int(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return true;
    }
}

void stop_readers(process* p)
{
    const uint64_t one = 1;
    ssize_t ignored = ::write(p->stop, &one, sizeof one);
    (void)ignored;
}

bool write_input(process* p, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        if (p->input < 0)
            return false;
        const ssize_t done = ::write(p->input, at, length);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += done;
        length -= size_t(done);
    }
    return true;
}

void close_input(process* p) { close_fd(p->input); }

int wait_ended(process* p)
{
    // Wait without reaping, then reap under the lock that kills take.
    siginfo_t info = {};
    int waited;
    do {
        waited = p->pidfd >= 0 ? waitid(idtype_t(3) /* P_PIDFD */, id_t(p->pidfd), &info, WEXITED | WNOWAIT)
                               : waitid(P_PID, id_t(p->pid), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    int status = 0;
    pthread_mutex_lock(&g_live_lock);
    pid_t reaped;
    do
        reaped = waitpid(p->pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    p->reaped = true;
    unlink_live(p);
    pthread_mutex_unlock(&g_live_lock);
    if (reaped != p->pid)  // reaped elsewhere (SIGCHLD ignored): the code is lost
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void terminate(process* p)
{
    pthread_mutex_lock(&g_live_lock);
    if (!p->reaped && kill(-p->pid, SIGKILL) != 0)
        kill(p->pid, SIGKILL);
    pthread_mutex_unlock(&g_live_lock);
}

int64_t private_bytes(process* p)
{
    // Private_Clean + Private_Dirty of /proc/PID/smaps_rollup: the pages only this
    // child maps, the nearest match of the private usage Windows reports.
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/smaps_rollup", int(p->pid));
    FILE* file = std::fopen(name, "re");
    if (!file)
        return -1;
    int64_t total = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        long long kb = 0;
        if (std::sscanf(line, "Private_Clean: %lld", &kb) == 1 ||
            std::sscanf(line, "Private_Dirty: %lld", &kb) == 1)
            total = (total < 0 ? 0 : total) + kb * 1024;
    }
    std::fclose(file);
    return total;
}

void destroy(process* p)
{
    if (!p)
        return;
    pthread_mutex_lock(&g_live_lock);
    unlink_live(p);
    pthread_mutex_unlock(&g_live_lock);
    close_fd(p->input);
    close_fd(p->output[0]);
    close_fd(p->output[1]);
    close_fd(p->stop);
    close_fd(p->pidfd);
    delete p;
}

void job_create() { ignore_sigpipe(); }

void job_close()
{
    pthread_mutex_lock(&g_live_lock);
    for (process* p = g_live; p; p = p->next)
        if (!p->reaped)
            kill(-p->pid, SIGKILL);
    pthread_mutex_unlock(&g_live_lock);
}

}  // namespace tessel::child_os
