/*
 * Runs a child program through child_os and reports on it from three threads of its own. One
 * reader per output pipe passes bytes to on_data. A watcher waits for the child to end, stores its
 * exit code, signals m_ended, waits briefly for the readers to drain and then calls on_exit.
 * on_exit runs at most once per run, by whichever of the watcher and close first claims
 * m_exit_raised. m_input_lock keeps write, close_input and private_bytes off the child's handle
 * while close destroys it.
 */
#include "framework/core/child_process.h"

#include "framework/core/child_process_os.h"
#include "framework/core/ref_counted.h"
#include "framework/core/thread.h"

#include <cstdio>
#include <cstring>

namespace tessel {

namespace {

// After the child has ended, how long its output may take to drain. A grandchild
// that inherited the output pipe can keep it open for ever; then the rest of the
// output is dropped when the object closes.
constexpr uint32_t drain_milliseconds = 2000;

}  // namespace

// One reader (pipe 0 or 1) or the watcher (role 2) of a child_process.
class child_worker : public thread {
public:
    child_worker(child_process* owner, int role) : m_owner(owner), m_role(role)
    {
        // Indexed by role, so role must be 0, 1 or 2.
        static const char* const names[3] = {"child stdout", "child stderr", "child watcher"};
        set_name(names[role]);
    }

    // A new started worker, or null; stop_and_destroy joins and frees it.
    static child_worker* launch(child_process* owner, int role)
    {
        // detach hands the reference over as a raw pointer; a failed start gives it back with
        // release.
        child_worker* worker = make_ref<child_worker>(owner, role).detach();
        if (worker && !worker->start()) {
            worker->release();
            worker = nullptr;
        }
        return worker;
    }

    void run() override
    {
        if (m_role == 2)
            m_owner->run_watcher();
        else
            m_owner->run_reader(m_role);
    }

private:
    child_process* m_owner;
    int m_role;
};

child_process::child_process(bool use_job) : m_use_job(use_job)
{
    m_ended.create(false);
    m_reader_ended[0].create(false);
    m_reader_ended[1].create(false);
}

child_process::~child_process() { kill(); }

bool child_process::start(const char* executable, const char* working_folder, const char* arguments)
{
    // A child still held is killed first, so one object runs one child at a time.
    if (m_process.load())
        kill();
    m_start_error[0] = '\0';
    if (!executable || !executable[0]) {
        std::snprintf(m_start_error, sizeof m_start_error, "no program given");
        return false;
    }
    if (!m_ended.is_created() || !m_reader_ended[0].is_created() || !m_reader_ended[1].is_created()) {
        std::snprintf(m_start_error, sizeof m_start_error, "its events could not be made");
        return false;
    }
    child_os::start_failure failure;
    child_os::process* p = child_os::spawn(executable, working_folder, arguments, m_use_job, failure);
    if (!p) {
        char text[200];
        child_os::error_text(failure.code, text, sizeof text);
        std::snprintf(m_start_error, sizeof m_start_error, "%s failed: error %d: %s",
                      failure.call ? failure.call : "the start", failure.code, text);
        return false;
    }

    // Events and flags are reset before the workers start, since each worker reads them as soon as
    // it runs.
    m_ended.reset();
    m_reader_ended[0].reset();
    m_reader_ended[1].reset();
    m_reader_stop.store(0);
    m_exit_raised.store(0);
    m_exit_code.store(-1);
    {
        mutex::lock guard(m_input_lock);
        // Set before the threads start, because the readers and the watcher take the process from
        // m_process.
        m_process.store(p);
    }
    bool started = true;
    for (int pipe = 0; pipe < 2 && started; ++pipe)
        started = (m_readers[pipe] = child_worker::launch(this, pipe)) != nullptr;
    if (started)
        started = (m_watcher = child_worker::launch(this, 2)) != nullptr;
    if (!started) {
        std::snprintf(m_start_error, sizeof m_start_error, "its reader or watcher thread could not be started");
        // No callbacks for a child that never properly started.
        m_killing.store(1);
        m_exit_raised.store(1);
        m_reader_stop.store(1);
        child_os::stop_readers(p);
        child_os::terminate(p);
        // The watcher is never running here: reap the child on this thread.
        m_exit_code.store(child_os::wait_ended(p));
        m_ended.signal();
        // close joins whichever readers did start; with m_exit_raised already 1 it raises no
        // on_exit.
        close();
        m_killing.store(0);
        return false;
    }
    on_started();
    return true;
}

bool child_process::write(const void* bytes, int64_t length)
{
    if (!bytes)
        return false;
    // A negative length means bytes is a NUL-terminated string, measured with strlen.
    const size_t count = length < 0 ? std::strlen(static_cast<const char*>(bytes)) : size_t(length);
    // Held across the write so close cannot destroy the process under it.
    mutex::lock guard(m_input_lock);
    child_os::process* p = m_process.load();
    return p && child_os::write_input(p, bytes, count);
}

void child_process::close_input()
{
    mutex::lock guard(m_input_lock);
    if (child_os::process* p = m_process.load())
        child_os::close_input(p);
}

bool child_process::wait_exit(int32_t milliseconds)
{
    if (!m_process.load())
        return true;
    if (!m_ended.wait(milliseconds < 0 ? wait_forever : uint32_t(milliseconds)))
        return false;
    // The readers get up to drain_milliseconds each to deliver the last output before close stops
    // them.
    m_reader_ended[0].wait(drain_milliseconds);
    m_reader_ended[1].wait(drain_milliseconds);
    close();
    return true;
}

void child_process::kill()
{
    child_os::process* p = m_process.load();
    if (!p)
        return;
    // m_killing keeps the watcher from calling on_exit, leaving that to close below; m_reader_stop
    // silences on_data at once.
    m_killing.store(1);
    m_reader_stop.store(1);
    child_os::stop_readers(p);
    child_os::terminate(p);
    // Waits without limit for the watcher to see the terminated child end.
    m_ended.wait(wait_forever);
    close();
    m_killing.store(0);
}

bool child_process::is_running() const
{
    // A zero wait only polls the event; the const_cast is there because waiting is not const.
    return m_process.load() && !const_cast<event&>(m_ended).wait(0);
}

int64_t child_process::private_bytes() const
{
    mutex::lock guard(m_input_lock);
    child_os::process* p = m_process.load();
    return p ? child_os::private_bytes(p) : -1;
}

void child_process::close()
{
    child_os::process* p = m_process.load();
    if (p) {
        m_reader_stop.store(1);
        child_os::stop_readers(p);
        for (child_worker*& reader : m_readers) {
            thread::stop_and_destroy(reader);
            reader = nullptr;
        }
        // Every caller has seen the child end, so the watcher is returning.
        thread::stop_and_destroy(m_watcher);
        m_watcher = nullptr;
        {
            mutex::lock guard(m_input_lock);
            m_process.store(nullptr);
            child_os::destroy(p);
        }
        int expected = 0;
        // Raises on_exit only if the watcher has not already, as after kill, where m_killing held
        // the watcher back.
        if (m_exit_raised.compare_exchange_strong(expected, 1))
            on_exit();
    }
    m_exit_raised.store(0);
}

void child_process::run_reader(int pipe)
{
    // The captureless lambda converts to a plain function pointer, so the object and the pipe
    // travel through this struct as the context pointer.
    struct target {
        child_process* self;
        int pipe;
    } to = {this, pipe};
    const bool ended = child_os::read_pipe(
        m_process.load(), pipe,
        [](void* context, const uint8_t* bytes, int count) {
            auto* t = static_cast<target*>(context);
            if (!t->self->m_reader_stop.load())
                t->self->on_data(bytes, count, t->pipe);
        },
        &to);
    // on_pipe_closed is raised only when read_pipe reports the pipe ended and the readers were not
    // told to stop.
    if (ended && !m_reader_stop.load())
        on_pipe_closed(pipe);
    // Signalled on every return, so the watcher and wait_exit stop waiting as soon as this pipe is
    // done.
    m_reader_ended[pipe].signal();
}

void child_process::run_watcher()
{
    m_exit_code.store(child_os::wait_ended(m_process.load()));
    // Signalled before the drain, so wait_exit and kill stop waiting as soon as the child ends.
    m_ended.signal();
    // Deliver the child's last output before telling that it ended.
    m_reader_ended[0].wait(drain_milliseconds);
    m_reader_ended[1].wait(drain_milliseconds);
    int expected = 0;
    // Skipped while kill runs; close raises it then.
    if (!m_killing.load() && m_exit_raised.compare_exchange_strong(expected, 1))
        on_exit();
}

void child_job_create() { child_os::job_create(); }

void child_job_close() { child_os::job_close(); }

}  // namespace tessel
