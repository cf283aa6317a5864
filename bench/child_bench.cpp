// Round trip of one line through a child process: written to child-echo's standard
// input, echoed, read back by the reader thread and handed to the waiting caller.
#include "framework/core/child_process.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

class echo_child : public tessel::child_process {
public:
    echo_child() : child_process(true) {}
    ~echo_child() override { kill(); }

    // Waits until n more newlines have arrived.
    void wait_lines(int n)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_lines >= n; });
        m_lines -= n;
    }

protected:
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        int lines = 0;
        for (int i = 0; i < count; ++i)
            lines += bytes[i] == '\n';
        if (lines == 0)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines += lines;
        m_changed.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_lines = 0;
};

void child_line_round_trip(benchmark::State& state)
{
    echo_child child;
    if (!child.start(CHILD_ECHO_PATH, "", "--echo")) {
        state.SkipWithError("cannot start child-echo");
        return;
    }
    static const char line[] = "position startpos moves e2e4 e7e5 g1f3\n";
    for (auto _ : state) {
        child.write(line, sizeof line - 1);
        child.wait_lines(1);
    }
    child.close_input();
    child.wait_exit(5000);
}
BENCHMARK(child_line_round_trip)->UseRealTime();

}  // namespace
