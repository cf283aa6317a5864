/*
 * Tests a book set's label and limit text, and book_config's clamping read, which writes every
 * set. For the concurrency budgets it checks the defaults derived from the hardware and the
 * clamping read against the hardware. It also checks the bound file's deferred save, which fires
 * after 10 seconds of ticks or at the record's last release.
 */
#include "config_test_support.h"

#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

namespace {

// Formats number's label into a builder and copies it out by its length; named, when given,
// receives format_label's result.
std::string label(const book_set& s, int32_t number, bool* named = nullptr)
{
    string_builder out;
    bool r = s.format_label(number, out);
    if (named)
        *named = r;
    text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}

book_set make_book(const char* file, int32_t plies, int32_t randomness)
{
    book_set s;
    s.filename = file;
    s.max_plies = plies;
    s.randomness = randomness;
    return s;
}

concurrency_hardware machine(int32_t logical, int32_t cores, uint64_t mb)
{
    concurrency_hardware hw;
    hw.logical = logical;
    hw.cores = cores;
    // The shift is done in 64 bits, so a value in MiB becomes bytes without overflow.
    hw.memory_bytes = mb << 20;
    return hw;
}

}  // namespace

TEST(book, labels)
{
    struct {
        book_set set;
        const char* text;
        bool named;
    } cases[] = {
        {make_book("books/main.bin", 16, 10), "2: main.bin (ply:16,rnd:10%)", true},
        {make_book("c:\\books\\x\\main.bin", 16, 0), "2: main.bin (ply:16)", true},
        {make_book("main.pgn", 0, -100), "2: main.pgn (rnd:-100%)", true},
        {make_book("main.epd", 0, 0), "2: main.epd", true},
        {make_book("", 16, 10), "2: [no book]", false},
    };
    for (const auto& c : cases) {
        bool named = false;
        EXPECT_EQ(label(c.set, 2, &named), c.text);
        EXPECT_EQ(named, c.named) << c.text;
    }
    string_builder limits;
    // append_limits writes the limits even when the set has no file.
    make_book("", 3, 4).append_limits(limits);
    EXPECT_STREQ(limits.c_str(), " (ply:3,rnd:4%)");
}

TEST(book, reading_and_writing)
{
    book_config* record = make_record<book_config>();
    record->read_json(json_of(R"({"active_set": 19.4, "books": [
        {"filename": "a.bin", "max_plies": 1000.4, "randomness": -250, "sequential": true},
        {"filename": 5, "max_plies": -3, "randomness": 100.6, "sequential": 1}]})"));
    // 19.4 truncates to 19. Randomness clamps to -100..100: -250 gives -100 and 100.6 gives 100. A
    // non-string file name reads as empty, and 1 is not taken as a bool.
    EXPECT_EQ(record->active_set, 19);
    EXPECT_TRUE(record->sets[0].filename == "a.bin");
    EXPECT_EQ(record->sets[0].max_plies, 1000);
    EXPECT_EQ(record->sets[0].randomness, -100);
    EXPECT_TRUE(record->sets[0].sequential);
    EXPECT_TRUE(record->sets[1].filename.is_empty());
    EXPECT_EQ(record->sets[1].max_plies, 0);
    EXPECT_EQ(record->sets[1].randomness, 100);
    EXPECT_FALSE(record->sets[1].sequential);

    std::string text = json_text(record->to_json());
    // Sets without a file are written all the same, "filename" empty.
    EXPECT_NE(text.find("\t\t{\n\t\t\t\"filename\" : \"\",\n\t\t\t\"max_plies\" : 0,\n\t\t\t\"randomness\" : 100,\n"
                        "\t\t\t\"sequential\" : false\n\t\t}"),
              std::string::npos);
    book_config* back = make_record<book_config>();
    back->read_json(json_of(text));
    EXPECT_EQ(json_text(back->to_json()), text);
    // Every one of the 20 sets is written, including the empty ones.
    EXPECT_EQ(json_of(text).member(text_ref::literal("books"))->items.count, 20);
    record->on_changed();  // unbound: nothing happens
    book_config::release(record);
    book_config::release(back);
}

TEST(concurrency, hardware_defaults)
{
    struct {
        concurrency_hardware hw;
        int32_t cores, memory, io;
    } cases[] = {
        {machine(16, 8, 32768), 8, 24576, 4},
        {machine(4, 4, 8192), 1, 6144, 4},
        {machine(2, 1, 1), 1, 1, 1},
        {machine(1, 1, 0), 1, 0, 1},  // unknown memory: that budget stays unfilled
        {machine(64, 32, 100001), 32, 75001, 4},
    };
    for (const auto& c : cases) {
        concurrency_config record;
        concurrency_apply_hardware_defaults(record, c.hw);
        EXPECT_EQ(record.core_budget.load(), c.cores) << c.hw.logical;
        EXPECT_EQ(record.memory_budget.load(), c.memory) << c.hw.logical;
        EXPECT_EQ(record.io_core_budget.load(), c.io) << c.hw.logical;
    }
    // Only budgets of 0 or less are filled.
    concurrency_config record;
    record.core_budget.store(3);
    record.memory_budget.store(-1);
    // Only budgets of 0 or less are replaced, so the core budget of 3 stays.
    concurrency_apply_hardware_defaults(record, machine(16, 8, 32768));
    EXPECT_EQ(record.core_budget.load(), 3);
    EXPECT_EQ(record.memory_budget.load(), 24576);

    // The core maximum is one below the logical count, but never below 1. The memory maximum is
    // the total MiB, or 1 when the memory is unknown.
    EXPECT_EQ(concurrency_core_range(machine(16, 8, 0)).max, 15);
    EXPECT_EQ(concurrency_core_range(machine(1, 1, 0)).max, 1);
    EXPECT_EQ(concurrency_memory_range(machine(1, 1, 0)).max, 1);
    EXPECT_EQ(concurrency_memory_range(machine(1, 1, 32768)).max, 32768);
}

TEST(concurrency, reading_truncates_and_clamps_to_the_hardware)
{
    struct {
        const char* text;
        int32_t cores, memory, io;
    } cases[] = {
        {R"({"core_budget": 64, "memory_budget": 100000, "io_core_budget": 99})", 15, 32768, 15},
        {R"({"core_budget": 3.9, "memory_budget": 0, "io_core_budget": -5})", 3, 1, 1},
        {R"({"core_budget": 1e30, "memory_budget": -1e30, "io_core_budget": "2"})", 15, 1, 4},
        {R"({})", 8, 24576, 4},
    };
    for (const auto& c : cases) {
        concurrency_config record;
        concurrency_hardware hw = machine(16, 8, 32768);
        concurrency_apply_hardware_defaults(record, hw);
        // Defaults are applied first, so keys that are absent or not numbers keep them: "2" leaves
        // io at 4. Values truncate toward zero and clamp to 1..15 cores and 1..32768 MiB, so 3.9
        // gives 3 and 0 gives 1.
        concurrency_read_json(record, json_of(c.text), hw);
        EXPECT_EQ(record.core_budget.load(), c.cores) << c.text;
        EXPECT_EQ(record.memory_budget.load(), c.memory) << c.text;
        EXPECT_EQ(record.io_core_budget.load(), c.io) << c.text;
    }
    concurrency_config record;
    record.core_budget.store(3);
    record.memory_budget.store(2048);
    record.io_core_budget.store(2);
    // The three budgets are written in this fixed order, one tab deep.
    EXPECT_EQ(json_text(concurrency_to_json(record)),
              "{\n\t\"core_budget\" : 3,\n\t\"memory_budget\" : 2048,\n\t\"io_core_budget\" : 2\n}\n");
}

TEST(concurrency, the_records_file_binding_writes_a_pending_save)
{
    config_test_env env;
    strong_ref<concurrency_config> record = make_ref<concurrency_config>();
    strong_ref<concurrency_file> file = make_ref<concurrency_file>();
    concurrency_bind_file(*record, file.get());
    record->core_budget.store(2);
    record->memory_budget.store(100);
    record->io_core_budget.store(1);
    record->mark_dirty();
    // The ticks add up: 9.5 s does not write, and another 0.5 s reaches 10 s and writes once.
    concurrency_save_tick(*record, 9.5f);
    EXPECT_EQ(file->state.write_count, 0);
    concurrency_save_tick(*record, 0.5f);
    EXPECT_EQ(file->state.write_count, 1);
    EXPECT_EQ(record->save_pending.load(), 0);
    // With nothing pending, even a long tick writes nothing.
    concurrency_save_tick(*record, 20.0f);
    EXPECT_EQ(file->state.write_count, 1);
    // A change just before exit is written by the record's last release.
    record->memory_budget.store(200);
    record->mark_dirty();
    // detach hands over the only reference, so this release is the last one, and it writes the
    // change that was still pending.
    concurrency_config::release(record.detach());
    EXPECT_EQ(file->state.write_count, 2);
    EXPECT_EQ(env.get("config/concurrency.json"),
              "{\n\t\"core_budget\" : 2,\n\t\"memory_budget\" : 200,\n\t\"io_core_budget\" : 1\n}\n");
    // A successful save logs nothing.
    EXPECT_EQ(env.log(), "");
}
