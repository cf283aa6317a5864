#include "framework/core/logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

struct recorder {
    std::vector<std::pair<int, std::string>> messages;
    void receive(int level, text_ref message) { messages.emplace_back(level, std::string(message.text, size_t(message.length))); }
};

log_callback callback_of(recorder& r)
{
    log_callback c;
    c.bind_method<&recorder::receive>(&r);
    return c;
}

}  // namespace

TEST(logger, callbacks_receive_messages_in_registration_order)
{
    logger log;
    log.printf("nobody listens %d", 1);  // formatted and discarded

    std::vector<std::string> order;
    recorder first, second;
    log.add_callback(callback_of(first));
    log.add_callback(callback_of(second));
    log.add_callback(callback_of(first));  // the same callback again: still once
    log.add_callback([&order](int, text_ref) { order.push_back("lambda"); });
    EXPECT_EQ(log.callback_count(), 3);

    log.printf("vfs: failed to open %s", "x.zip");
    log.printf_level(5, "size %I64d", int64_t(1) << 40);
    log.write("protocol line", 4);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "vfs: failed to open x.zip"}, {5, "size 1099511627776"}, {4, "protocol line"}};
    EXPECT_EQ(first.messages, expected);
    EXPECT_EQ(second.messages, expected);
    EXPECT_EQ(order.size(), 3u);
}

TEST(logger, removing_callbacks)
{
    logger log;
    recorder a, b, c;
    log.add_callback(callback_of(a));
    log.add_callback(callback_of(b));
    log.add_callback(callback_of(c));
    EXPECT_TRUE(log.remove_callback(callback_of(b)));
    EXPECT_EQ(log.callback_count(), 2);
    log.printf("after");
    EXPECT_TRUE(b.messages.empty());

    // Removing one that is not there fails and says so to the remaining callbacks.
    EXPECT_FALSE(log.remove_callback(callback_of(b)));
    ASSERT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[1], (std::pair<int, std::string>{0, "failed to remove log callback!"}));
    ASSERT_EQ(c.messages.size(), 2u);  // order kept: c still follows a
}

TEST(logger, long_messages_are_cut)
{
    logger log;
    recorder r;
    log.add_callback(callback_of(r));
    std::string big(70000, 'x');
    log.printf("%s", big.c_str());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].second.size(), 63999u);
}

TEST(logger, process_wide_instance)
{
    log_printf("no logger yet");  // does nothing
    logger::create();
    recorder r;
    logger::instance()->add_callback(callback_of(r));
    log_printf_level(4, "warning %d", 7);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], (std::pair<int, std::string>{4, "warning 7"}));
    logger::destroy();
    EXPECT_EQ(logger::instance(), nullptr);
}

// Threads log without pause while a callback is removed: once removal returns no call
// of it is running or starts, so its object may go at once. Run under ThreadSanitizer,
// a call that outlived the removal shows as a race on `value` or a use after free.
TEST(logger, removal_waits_for_running_callbacks)
{
    struct slow_sink {
        int value = 1;  // plain on purpose: written after the removal
        std::atomic<int> inside{0};
        std::atomic<int> calls{0};
        void receive(int, text_ref message)
        {
            inside.fetch_add(1);
            int sum = value;
            for (int32_t i = 0; i < message.length; ++i)
                sum += message.text[i];
            calls.fetch_add(sum != 0 ? 1 : 0);
            inside.fetch_sub(1);
        }
    };
    logger log;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, &stop, t] {
            while (!stop.load())
                log.printf_level(t, "message from thread %d", t);
        });
    for (int round = 0; round < 50; ++round) {
        auto* sink = new slow_sink;
        log_callback c;
        c.bind_method<&slow_sink::receive>(sink);
        log.add_callback(c);
        while (sink->calls.load() < 20)
            std::this_thread::yield();
        ASSERT_TRUE(log.remove_callback(c));
        EXPECT_EQ(sink->inside.load(), 0);
        sink->value = 0;
        delete sink;
    }
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(log.callback_count(), 0);
}
