/*
 * Drives book_builder through whole builds on a real scheduler. start or start_stream begins the
 * work, and the fixture flushes the main-thread queue until finished fires. The tests then check
 * the result, the status and message, the games counted, the entries written and the file. They
 * cover a good collection, count and ply limits, an unreadable stream, refused starts, an
 * oversized game, output naming and an unwritable output.
 */
#include "tools/book_builder.h"

#include "chess/board.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/memory_stream.h"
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

// A scheduler with room for the indexing task and a main-thread queue pumped by run().
struct builder_fixture : ::testing::Test {
    callable_queue queue;
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    scheduler* sched = nullptr;
    strong_ref<book_builder> builder;
    std::vector<std::string> messages;
    // This is -1 until finished reports, then 1 for success and 0 for failure.
    int result = -1;

    void SetUp() override
    {
        bind_main_thread_queue(&queue);
        limits->core_budget.store(4);
        limits->memory_budget.store(1024);
        limits->io_core_budget.store(2);
        sched = new scheduler(limits.get());
        builder = make_ref<book_builder>(sched);
        builder->user_message.bind_lambda(
            [this](int32_t level, text_ref text) { messages.push_back(std::string(text.text, size_t(text.length))); });
        builder->finished.bind_lambda([this](bool ok) { result = ok ? 1 : 0; });
    }
    void TearDown() override
    {
        // The builder, which was made with sched, is released before the queue is drained and the
        // scheduler is shut down and deleted.
        builder = nullptr;
        queue.flush();
        sched->shutdown();
        delete sched;
        reset_queue_hooks();
    }
    // Pumps the queue until the build ends (at most 30 s).
    bool run()
    {
        // The loop sleeps only when the flush ran nothing, so queued work is handled without
        // delay; 30000 short waits bound the run at about 30 s.
        for (int i = 0; i < 30000 && result < 0; ++i)
            if (!queue.flush())
                thread_platform::sleep(1);
        return result >= 0;
    }
    static std::string temp_path(const char* name)
    {
        return ::testing::TempDir() + name;
    }
    static std::string read_all(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(builder_fixture, counts_games_skips_a_corrupt_one_and_writes_the_book)
{
    const std::string out = temp_path("tools_twenty.bin");
    std::remove(out.c_str());
    ASSERT_TRUE(builder->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 0));
    EXPECT_TRUE(builder->running());
    ASSERT_TRUE(run());
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(builder->running());
    EXPECT_STREQ(builder->status().c_str(), "done!");
    EXPECT_EQ(builder->games_counted(), 19);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("error in game 17: ", 0), 0u) << messages[0];
    // Distinct (position, move) pairs of the three lines: 6 + 4 + 4 - the shared 1. e4
    // and the shared 2. Nf3 after 1. e4 e5 / 1. e4 c5 are different positions.
    const std::string book = read_all(out);
    // Each entry is 16 bytes, so the file size must be exactly entries_written times 16.
    EXPECT_EQ(book.size(), size_t(builder->entries_written()) * 16);
    EXPECT_EQ(builder->entries_written(), 13);
    // The first entry of the start position: 1. e4 played 13 times.
    polyglot_book reader;
    ASSERT_TRUE(reader.open(out.c_str(), 0, 0));
    board start;
    start.set_start_position();
    array<weighted_move> moves;
    ASSERT_TRUE(reader.probe(start, moves));
    ASSERT_EQ(moves.count, 2);
    // The 19 counted games split into 13 with 1. e4 and 6 with 1. d4, the two moves of the start
    // position.
    EXPECT_EQ(moves[0].weight, 13);
    EXPECT_EQ(moves[1].weight, 6);
    reader.close();
    std::remove(out.c_str());
}

TEST_F(builder_fixture, minimum_count_and_ply_limit)
{
    const std::string out = temp_path("tools_limits.bin");
    struct {
        int32_t minimum, plies;
        int64_t entries;
    } cases[] = {
        {0, 1, 2},   // e4, d4
        {7, 0, 6},   // the six moves of the line played 7 times (1. e4 itself 13 times)
        {14, 0, 0},  // nothing played 14 times: an empty book, still "done!"
    };
    for (const auto& c : cases) {
        // run stops once result is set, so result is cleared before each build; the same builder
        // runs every case.
        result = -1;
        ASSERT_TRUE(builder->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), c.minimum, c.plies));
        ASSERT_TRUE(run());
        EXPECT_EQ(result, 1);
        EXPECT_EQ(builder->entries_written(), c.entries) << c.minimum << " " << c.plies;
        EXPECT_EQ(read_all(out).size(), size_t(c.entries) * 16);
    }
    std::remove(out.c_str());
}

// A stream whose reads fail: the index cannot be completed.
class failing_stream final : public memory_stream {
public:
    failing_stream() : memory_stream("[Event \"x\"]\n\n1. e4 *\n", 22) {}
    // Every read fails with nothing read, so indexing can never complete.
    bool read(void*, int32_t, int32_t& done) override
    {
        done = 0;
        return false;
    }
    stream* clone() override { return nullptr; }
};

TEST_F(builder_fixture, failed_index_read_ends_the_build_without_a_book)
{
    const std::string out = temp_path("tools_failed.bin");
    std::remove(out.c_str());
    strong_ref<failing_stream> input = make_ref<failing_stream>();
    ASSERT_TRUE(builder->start_stream(input.get(), string(out.c_str()), 0, 0));
    ASSERT_TRUE(run()) << "the build never ended";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(builder->running());
    EXPECT_STREQ(builder->message().c_str(), "failed to read input pgn");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "failed to read input pgn");
    // read_all of a missing file yields an empty string, so the fopen check below is what proves
    // no file was created.
    EXPECT_TRUE(read_all(out).empty());
    std::FILE* f = std::fopen(out.c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "no book may be written";
    if (f)
        std::fclose(f);
    // The builder can start again afterwards.
    result = -1;
    // A second start after the failure must succeed, so a failed build leaves nothing that blocks
    // the next one.
    ASSERT_TRUE(builder->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 1));
    ASSERT_TRUE(run());
    EXPECT_EQ(result, 1);
    std::remove(out.c_str());
}

TEST_F(builder_fixture, start_failures_leave_the_builder_idle)
{
    // A missing input fails inside start itself, so its message can be read at once without
    // running the queue.
    EXPECT_FALSE(builder->start(string(ORVANE_TEST_DATA "/no_such_file.pgn"), string("x.bin"), 0, 0));
    EXPECT_STREQ(builder->message().c_str(), "failed to open input file");
    EXPECT_FALSE(builder->running());
    // No IO core left for the indexing task.
    limits->io_core_budget.store(0);
    // With the IO budget at zero and the scheduler told of it, start refuses, because the indexing
    // task cannot be run.
    sched->update_limits();
    EXPECT_FALSE(builder->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string("x.bin"), 0, 0));
    EXPECT_STREQ(builder->message().c_str(), "unable to run book builder => out of scheduler buget");
    EXPECT_FALSE(builder->running());
}

TEST_F(builder_fixture, an_oversized_game_is_reported_and_skipped)
{
    const std::string game = "[Event \"x\"]\n\n1. e4 e5 1/2-1/2\n\n";
    // The middle game carries a comment of 17 << 20 bytes (17 MB), over the 16 MB limit, so only
    // game 2 is reported, and games 1 and 3 are counted.
    const std::string text = game + "[Event \"huge\"]\n\n1. d4 {" + std::string(size_t(17) << 20, 'x') + "} d5 1/2-1/2\n\n" + game;
    strong_ref<memory_stream> input = make_ref<memory_stream>();
    int32_t done = 0;
    input->write(text.data(), int32_t(text.size()), done);
    // The write left the stream position at the end, and the builder must read from the start.
    input->seek(0, stream::from_start);
    const std::string out = temp_path("tools_oversized.bin");
    ASSERT_TRUE(builder->start_stream(input.get(), string(out.c_str()), 0, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(builder->games_counted(), 2);
    // Both small games play 1. e4 e5, which gives two distinct position-move pairs: e4 from the
    // start and e5 after it.
    EXPECT_EQ(builder->entries_written(), 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "error in game 2: game text over 16 MB");
    std::remove(out.c_str());
}

TEST(book_builder_paths, output_beside_the_input)
{
    // Only the last extension is replaced ("x.y.pgn" keeps "x.y"), backslashes become slashes, and
    // a name without an extension gets ".bin" added.
    EXPECT_STREQ(book_builder::output_path_for(string("games/big.pgn")).c_str(), "games/big.bin");
    EXPECT_STREQ(book_builder::output_path_for(string("c:\\games\\x.y.pgn")).c_str(), "c:/games/x.y.bin");
    EXPECT_STREQ(book_builder::output_path_for(string("noext")).c_str(), "noext.bin");
}

TEST_F(builder_fixture, unwritable_output_is_reported)
{
    const std::string out = std::string(ORVANE_TEST_DATA) + "/no_such_folder/book.bin";
    // start succeeds because the output is created only when the book is written; the failure
    // arrives later through finished.
    ASSERT_TRUE(builder->start(string(ORVANE_TEST_DATA "/twenty_games.pgn"), string(out.c_str()), 0, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(builder->message().c_str(), "failed to create/write output");
}

}  // namespace
