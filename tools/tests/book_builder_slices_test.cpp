// The book builder counting on jobs, as its window drives it: pump() once a "frame",
// the games counted and the book sorted and written by jobs. The book and the failures
// reported equal those of a build in one go, and a build cancelled while its games are
// counted or its book is written reports nothing afterwards.
#include "tools/book_builder.h"

#include "framework/core/concurrency_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

struct slices_fixture : ::testing::Test {
    callable_queue queue;
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    scheduler* sched = nullptr;

    void SetUp() override
    {
        bind_main_thread_queue(&queue);
        limits->core_budget.store(4);
        limits->memory_budget.store(1024);
        limits->io_core_budget.store(2);
        sched = new scheduler(limits.get());
    }
    void TearDown() override
    {
        queue.flush();
        sched->shutdown();
        delete sched;
        reset_queue_hooks();
    }

    // Builds IN into OUT; slice 0 in one go, else pumped like a window's frames.
    // The result: 1 written, 0 failed, -1 no end within 30 s. The user messages are
    // appended to messages.
    int build(const std::string& out, double slice, int32_t minimum, int32_t plies, int* pumps = nullptr,
              std::vector<std::string>* messages = nullptr)
    {
        strong_ref<book_builder> b = make_ref<book_builder>(sched);
        b->slice_seconds = slice;
        int result = -1;
        b->finished.bind_lambda([&result](bool ok) { result = ok ? 1 : 0; });
        if (messages)
            b->user_message.bind_lambda([messages](int32_t, text_ref t) {
                messages->emplace_back(t.text ? t.text : "", size_t(t.length));
            });
        if (!b->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), minimum, plies))
            return 0;
        for (int i = 0; i < 30000 && result < 0; ++i) {
            queue.flush();
            b->pump();
            if (pumps)
                ++*pumps;
            thread_platform::sleep(1);
        }
        EXPECT_FALSE(b->running());
        return result;
    }

    static std::string read_all(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST_F(slices_fixture, pumped_build_writes_the_same_book_as_one_go)
{
    struct settings {
        int32_t minimum, plies;
    };
    for (const settings s : {settings{0, 0}, settings{2, 0}, settings{0, 8}}) {
        const std::string whole = ::testing::TempDir() + "tools_slices_whole.bin";
        const std::string sliced = ::testing::TempDir() + "tools_slices_sliced.bin";
        std::remove(whole.c_str());
        std::remove(sliced.c_str());
        std::vector<std::string> whole_messages, sliced_messages;
        ASSERT_EQ(build(whole, 0, s.minimum, s.plies, nullptr, &whole_messages), 1);
        // A counting job too short for a single game still counts one.
        ASSERT_EQ(build(sliced, 1e-9, s.minimum, s.plies, nullptr, &sliced_messages), 1);
        EXPECT_FALSE(read_all(whole).empty());
        EXPECT_EQ(read_all(whole), read_all(sliced)) << s.minimum << " " << s.plies;
        // The corrupt game's report comes from the job's build too, once.
        ASSERT_EQ(whole_messages.size(), 1u);
        EXPECT_EQ(whole_messages, sliced_messages);
    }
}

TEST_F(slices_fixture, a_build_cancelled_while_counting_reports_nothing_and_the_next_is_whole)
{
    const std::string whole = ::testing::TempDir() + "tools_slices_count_whole.bin";
    const std::string out = ::testing::TempDir() + "tools_slices_count_cancel.bin";
    std::remove(whole.c_str());
    std::remove(out.c_str());
    ASSERT_EQ(build(whole, 0, 0, 0), 1);
    strong_ref<book_builder> b = make_ref<book_builder>(sched);
    b->slice_seconds = 1e-9;  // one game a job, so the counting spans many pumps
    int reports = 0;
    b->finished.bind_lambda([&reports](bool) { ++reports; });
    ASSERT_TRUE(b->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 0));
    for (int i = 0; i < 30000 && b->games_counted() < 3; ++i) {
        queue.flush();
        b->pump();
        thread_platform::sleep(1);
    }
    ASSERT_GE(b->games_counted(), 3);
    ASSERT_TRUE(b->running());
    b->cancel();
    EXPECT_FALSE(b->running());
    for (int i = 0; i < 50; ++i) {
        queue.flush();
        b->pump();
        thread_platform::sleep(1);
    }
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(std::ifstream(out).good()) << "no book from the cancelled build";
    // The same builder starts afresh: its table holds nothing of the cancelled count.
    int result = -1;
    b->finished.bind_lambda([&result](bool ok) { result = ok ? 1 : 0; });
    ASSERT_TRUE(b->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 0));
    for (int i = 0; i < 30000 && result < 0; ++i) {
        queue.flush();
        b->pump();
        thread_platform::sleep(1);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(b->games_counted(), 19);
    EXPECT_EQ(read_all(whole), read_all(out));
}

TEST_F(slices_fixture, a_build_cancelled_while_writing_reports_nothing)
{
    const std::string out = ::testing::TempDir() + "tools_slices_cancel.bin";
    std::remove(out.c_str());
    strong_ref<book_builder> b = make_ref<book_builder>(sched);
    b->slice_seconds = 1;
    int reports = 0;
    b->finished.bind_lambda([&reports](bool) { ++reports; });
    std::string status;
    b->status_changed.bind_lambda([&status](text_ref t) { status.assign(t.text ? t.text : "", size_t(t.length)); });
    ASSERT_TRUE(b->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 0));
    // Pump until the write job has been started ("building"), then cancel at once.
    for (int i = 0; i < 30000 && status != "building"; ++i) {
        queue.flush();
        b->pump();
        thread_platform::sleep(1);
    }
    ASSERT_EQ(status, "building");
    EXPECT_TRUE(b->running());
    b->cancel();
    EXPECT_FALSE(b->running());
    for (int i = 0; i < 50; ++i) {
        queue.flush();
        thread_platform::sleep(1);
    }
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(status, "building");
}
