/*
 * Tests the indexers that split PGN and EPD text into games and records. scan opens an in-memory
 * stream, or one that reports no size, and runs index() synchronously. It turns the extents into a
 * flat list of start offsets followed by the end of the last entry, which the table-driven tests
 * compare against, and it counts how often the progress and finished signals fire. Later tests
 * index files on disk through start_indexing, wait_indexing and cancel_and_wait, and through a
 * scheduler whose IO core budget decides whether the scan runs at all.
 */
#include "chess/indexed_file.h"

#include "framework/core/concurrency_config.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <vector>

using namespace orvane;

namespace {

struct scan_result {
    std::vector<int64_t> offsets;  // starts, then the end entry when there is one
    uint64_t count = 0;
    int32_t progress = 0;
    int progress_calls = 0;
    int finished_calls = 0;
};

// A stream that does not know its size.
class unsized_stream : public tessel::memory_stream {
public:
    using memory_stream::memory_stream;
    // Reporting -1 leaves the indexer no byte total to take a percentage from. The unknown-size
    // test then expects progress calls by game count instead.
    int64_t size() override { return -1; }
};

// F is pgn_file or epd_file. index() runs in this thread, so the count, extents and progress read
// below are final.
template <class F>
scan_result scan(const std::string& text, uint64_t maximum = UINT64_MAX, bool unsized = false)
{
    tessel::strong_ref<tessel::stream> source;
    if (unsized)
        source = tessel::make_ref<unsized_stream>(text.data(), int32_t(text.size()));
    else
        source = tessel::memory_stream::from_data(text.data(), int32_t(text.size()));
    tessel::strong_ref<F> f = tessel::make_ref<F>();
    scan_result r;
    f->on_progress.bind_lambda([&r] { ++r.progress_calls; });
    f->on_finished.bind_lambda([&r] { ++r.finished_calls; });
    f->open_stream(source.get(), maximum);
    EXPECT_TRUE(f->index());
    r.count = f->count();
    r.progress = f->progress();
    for (uint64_t i = 0; i < r.count; ++i) {
        file_extent e = f->extent(i);
        if (!e.valid) {
            r.offsets.push_back(-1);
            continue;
        }
        r.offsets.push_back(e.offset);
        if (i + 1 == r.count)
            r.offsets.push_back(e.offset + e.length);
    }
    // Unbound before returning, so neither signal keeps a lambda that holds a reference to the
    // local r.
    f->on_progress.reset();
    f->on_finished.reset();
    return r;
}

using offsets = std::vector<int64_t>;

TEST(pgn_file, offsets_of_games)
{
    struct row {
        std::string text;
        offsets expected;  // each start, then the end; -1 for an entry without extent
    };
    // The first game is 22 bytes: a 12-byte tag line, a blank line, the 7 bytes of 1. e4 * and two
    // line breaks. That makes the expected list {0, 22, size}.
    const std::string two = "[Event \"a\"]\n\n1. e4 *\n\n[Event \"b\"]\n1. d4 *\n";
    // Leading blanks and a byte order mark are skipped, and a % line is passed over. Brackets
    // inside {} comments, ; comments and tag strings never start a game: in the fourth row the
    // second game starts at 25, past both comment lines.
    const row rows[] = {
        {"", {}},
        {two, {0, 22, int64_t(two.size())}},
        {"  \n1. e4 e5 *\n", {3, 14}},
        {"1. e4 {[x]} ; [y\n\"[z\" e5\n[Event \"b\"]", {0, 25, 36}},
        {"[Event \"a[\"]\n[Site \"{\"]\n1. e4\n", {0, 30}},
        {"\xEF\xBB\xBF[Event \"a\"]\n1. e4 *", {3, 22}},
        {"% [escaped\n1. e4", {11, 16}},
    };
    for (const row& r : rows) {
        scan_result s = scan<pgn_file>(r.text);
        EXPECT_EQ(s.offsets, r.expected) << r.text;
        EXPECT_EQ(s.progress, 100) << r.text;
        EXPECT_EQ(s.finished_calls, 1);
        EXPECT_EQ(s.progress_calls, 1);
    }
}

TEST(pgn_file, chunk_boundaries_do_not_matter)
{
    // Tags, strings and comments that run across the 64 KB chunk border.
    for (int shift = -6; shift <= 6; ++shift) {
        // The text up to and including the opening brace is 19 bytes, so the closing brace falls
        // at offset 65536 + shift. As shift runs from -6 to 6, the brace moves back and forth
        // across the chunk border.
        std::string text = "[Event \"a\"]\n1. e4 {" + std::string(size_t(65536 - 19 + shift), 'x') + "} e5 *\n";
        int64_t second = int64_t(text.size());
        text += "[Event \"{b}\"]\n1. d4 ; [no\n*\n[Event \"c\"]\n";
        // The last tag line is 12 bytes, so the third game starts 12 bytes before the end. The {
        // inside the second tag string and the [ after ; must not start games.
        int64_t third = int64_t(text.size()) - 12;
        scan_result s = scan<pgn_file>(text);
        EXPECT_EQ(s.offsets, (offsets{0, second, third, int64_t(text.size())})) << shift;
    }
}

TEST(pgn_file, utf16_is_refused)
{
    // FF FE is a UTF-16 byte order mark. The text yields no games and progress stays at 0, yet
    // on_finished still fires once.
    scan_result s = scan<pgn_file>(std::string("\xFF\xFE[\0E\0", 6));
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.offsets, offsets{});
    EXPECT_EQ(s.finished_calls, 1);
}

TEST(pgn_file, maximum_stops_after_the_chunk)
{
    std::string text = "[E \"1\"]\n*\n[E \"2\"]\n*\n[E \"3\"]\n*\n";
    // With a limit of 2 the count still reaches 3, but the third game's end is never recorded.
    // scan therefore pushes -1 for it and adds no end entry. Each game here is 10 bytes.
    scan_result s = scan<pgn_file>(text, 2);
    EXPECT_EQ(s.count, 3u);
    // No closing entry: the last game has no extent.
    EXPECT_EQ(s.offsets, (offsets{0, 10, -1}));
}

TEST(pgn_file, progress_of_a_stream_of_unknown_size)
{
    std::string text;
    for (int i = 0; i < 2500; ++i)
        text += "[Event \"x\"]\n1. e4 *\n";
    scan_result s = scan<pgn_file>(text, UINT64_MAX, true);
    EXPECT_EQ(s.count, 2500u);
    EXPECT_EQ(s.progress, 100);
    EXPECT_EQ(s.progress_calls, 3);  // at 1000 and 2000 games, and at the end
}

TEST(pgn_file, background_indexing_of_a_file)
{
    // A file on disk, indexed by a job while the test waits for the end.
    std::string path = ::testing::TempDir() + "indexed_file_test.pgn";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Each game is 24 bytes, so game 1234 starts at 29616 and the last one ends at 72000.
    for (int i = 0; i < 3000; ++i)
        std::fputs("[Event \"x\"]\n1. e4 e5 *\n\n", out);
    std::fclose(out);
    tessel::strong_ref<pgn_file> f = tessel::make_ref<pgn_file>();
    ASSERT_TRUE(f->open(tessel::string(path.c_str()), UINT64_MAX));
    // Counted atomically because the callback may run on the indexing job's thread while this one
    // waits.
    std::atomic<int> progress_calls{0};
    f->on_progress.bind_lambda([&progress_calls] { ++progress_calls; });
    f->start_indexing();
    f->wait_indexing();
    EXPECT_EQ(f->game_count(), 3000u);
    EXPECT_EQ(f->progress(), 100);
    EXPECT_EQ(progress_calls.load(), 4);  // every 1000 games, and at the end
    EXPECT_EQ(f->game_extent(1234).offset, 1234 * 24);
    EXPECT_EQ(f->game_extent(2999).offset + f->game_extent(2999).length, 3000 * 24);
    f->on_progress.reset();

    // A scan cancelled at once keeps what it found, and the object indexes anew after
    // opening again.
    f->close();
    ASSERT_TRUE(f->open(tessel::string(path.c_str()), UINT64_MAX));
    f->start_indexing();
    // Cancelled straight after starting; the later open and a synchronous index() must still find
    // all 3000 games.
    f->cancel_and_wait();
    f->close();
    ASSERT_TRUE(f->open(tessel::string(path.c_str()), UINT64_MAX));
    ASSERT_TRUE(f->index());
    EXPECT_EQ(f->game_count(), 3000u);
    tessel::strong_ref<tessel::stream> clone = tessel::strong_ref<tessel::stream>::adopt(f->clone_stream());
    ASSERT_TRUE(clone);
    f->close();
    EXPECT_FALSE(f->open(tessel::string("/no/such/file.pgn"), UINT64_MAX));
    std::remove(path.c_str());
}

TEST(pgn_file, a_scheduler_admits_the_indexing_within_its_budget)
{
    // One IO core: the scan takes it while it runs and gives it back at its end; with
    // no IO core the task is refused and nothing is read.
    std::string path = ::testing::TempDir() + "indexed_file_budget.pgn";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 2000; ++i)
        std::fputs("[Event \"x\"]\n1. e4 e5 *\n\n", out);
    std::fclose(out);
    for (int io_cores : {1, 0}) {
        tessel::strong_ref<tessel::concurrency_config> limits = tessel::make_ref<tessel::concurrency_config>();
        limits->memory_budget.store(100);
        limits->core_budget.store(1);
        limits->io_core_budget.store(io_cores);
        tessel::scheduler s(limits.get());
        tessel::strong_ref<pgn_file> f = tessel::make_ref<pgn_file>();
        ASSERT_TRUE(f->open(tessel::string(path.c_str()), UINT64_MAX));
        // The request is compared as a whole. With io_core_budget 0 the scheduler cannot grant it,
        // so admit returns false.
        EXPECT_EQ(f->get_request(), (tessel::budget{1, 1, 1, 0}));
        const bool admitted = s.admit(f.get());
        EXPECT_EQ(admitted, io_cores == 1);
        // wait_indexing also returns when the scan was refused and never ran, which leaves 0
        // games.
        f->wait_indexing();
        EXPECT_EQ(f->game_count(), admitted ? 2000u : 0u) << io_cores;
        // In both cases the scheduler ends with nothing in use and no tasks, so an admitted scan
        // gives its budget back when it ends.
        EXPECT_EQ(s.used(), tessel::budget{}) << io_cores;
        EXPECT_EQ(s.task_count(), 0) << io_cores;
        s.shutdown();
    }
    std::remove(path.c_str());
}

TEST(epd_file, records_are_lines_with_content)
{
    struct row {
        std::string text;
        offsets expected;
    };
    // An empty line is skipped, but a line of blanks counts as a record. For example, a\n\nb\n
    // gives records at 0 and 3 with the last ending at 5. A leading byte order mark moves the
    // first record to offset 3.
    const row rows[] = {
        {"", {}},
        {"a\n\nb\n", {0, 3, 5}},
        {"a\r\n   \r\nb", {0, 3, 8, 9}},
        {"\"x\ny\" a\nb", {5, 8, 9}},
        {"\xEF\xBB\xBF" "a\nb\n", {3, 5, 7}},
    };
    for (const row& r : rows) {
        scan_result s = scan<epd_file>(r.text);
        EXPECT_EQ(s.offsets, r.expected) << r.text;
    }
}

}  // namespace
