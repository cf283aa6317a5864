/*
 * Tests of the time control record. They cover the one-line text of a set, how sets and their
 * periods are read and held to range, and very long times read as the longest clock with a log
 * message. They also check that written sets read back to the same text. Each test makes its
 * record with make_record, feeds JSON through json_of and releases the record at the end.
 */
#include "config_test_support.h"

#include "configuration/config_read.h"
#include "configuration/time_control_config.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

namespace {

std::string text_of(const time_control_set& s)
{
    string_builder out;
    s.format(out);
    return builder_text(out);
}

// Builds a period from its three numbers and leaves its other members at their defaults.
time_control_period period(int32_t moves, double base, double increment)
{
    time_control_period p;
    p.moves = moves;
    p.base = base;
    p.increment = increment;
    return p;
}

}  // namespace

TEST(time_control, one_line_texts)
{
    time_control_set standard;
    // A default set holds one period of 120 seconds with an increment of 1.
    EXPECT_EQ(text_of(standard), "120+1");

    time_control_set classic;
    classic.clear_periods();
    // A period with a move count formats as moves/base. The last period, with none, formats as
    // base+increment, and an increment of 0 is left out.
    classic.periods.push(period(40, 7200, 0));
    classic.periods.push(period(0, 1800, 30));
    EXPECT_EQ(text_of(classic), "40/7200, 1800+30");

    time_control_set fixed;
    fixed.mode = time_control_fixed_time;
    fixed.fixed_time = 0.5;
    EXPECT_EQ(text_of(fixed), "0.5/move");

    time_control_set infinite;
    infinite.mode = time_control_infinite;
    infinite.depth = 20;
    EXPECT_EQ(text_of(infinite), "infinite, depth 20");

    time_control_set nodes;
    nodes.periods[0] = period(0, 60, 0);
    nodes.nodes = 1000000;
    // The nodes and depth limits follow the periods, each after a comma.
    EXPECT_EQ(text_of(nodes), "60, 1000000 nodes");

    time_control_set odd;
    // A mode with no meaning of its own formats as infinite.
    odd.mode = 7;
    odd.nodes = 5000000000LL;
    odd.depth = 3;
    EXPECT_EQ(text_of(odd), "infinite, 5000000000 nodes, depth 3");

    time_control_set empty;
    empty.clear_periods();
    EXPECT_EQ(text_of(empty), "");
    // A negative count resizes to no periods, and growing adds default 120+1 periods.
    empty.resize_periods(-2);
    EXPECT_EQ(empty.periods.count, 0);
    empty.resize_periods(2);
    EXPECT_EQ(text_of(empty), "120+1, 120+1");
}

TEST(time_control, reading_sets)
{
    time_control_config* record = make_record<time_control_config>();
    for (time_control_set& s : record->sets)
        s.mode = time_control_fixed_time;
    // Every set is first given fixed_time mode, to show which members a read resets and which it
    // keeps.
    record->read_json(json_of(R"({
        "active_set": 25,
        "time_control": [
            {"time_control": [{"moves": 40, "base": 7200}, {"moves": -3, "base": -5, "increment": 30},
                              {}, 4, {"base": 1}, {"base": 2}],
             "name": "five", "mode": "tournament", "margin_ms": 50, "nodes": 1e12, "depth": 7.5},
            {"mode": "Tournament", "fixed_time": -2, "margin_ms": -40, "nodes": -1, "depth": 1e30},
            {"mode": "fixed time", "fixed_time": 0.25, "nodes": 1e30, "time_control": "x"}
        ]})"));
    // 25 is held to 19, the last of the 20 sets.
    EXPECT_EQ(record->active_set, 19);

    const time_control_set& first = record->sets[0];
    // The number 4 takes no slot, so the objects fill periods 0 to 3 and {"base": 2} falls beyond
    // the limit of four. A missing increment reads as 1 and a missing base as 120. Negative moves
    // and base read as 0.
    ASSERT_EQ(first.periods.count, 4);  // a fifth and sixth period are dropped
    EXPECT_EQ(first.periods[0].moves, 40);
    EXPECT_EQ(first.periods[0].base, 7200);
    EXPECT_EQ(first.periods[0].increment, 1);
    EXPECT_EQ(first.periods[1].moves, 0);
    EXPECT_EQ(first.periods[1].base, 0);
    EXPECT_EQ(first.periods[1].increment, 30);
    EXPECT_EQ(first.periods[2].base, 120);
    EXPECT_EQ(first.periods[3].base, 1);
    EXPECT_TRUE(first.name == "five");
    EXPECT_EQ(first.mode, time_control_tournament);
    // margin_ms is read in milliseconds and the set keeps seconds, so 50 becomes 0.05. A depth of
    // 7.5 gives 8.
    EXPECT_DOUBLE_EQ(first.margin, 0.05);
    EXPECT_EQ(first.nodes, 1000000000000LL);
    EXPECT_EQ(first.depth, 8);
    EXPECT_EQ(first.fixed_time, 0);  // no "fixed_time": the reset state, not 1.0

    const time_control_set& second = record->sets[1];
    EXPECT_EQ(second.mode, time_control_infinite);  // "Tournament" is no mode's text
    ASSERT_EQ(second.periods.count, 1);             // no period: one default period
    EXPECT_EQ(second.periods[0].base, 120);
    EXPECT_EQ(second.periods[0].increment, 1);
    // Negative limits read as 0, and a depth of 1e30 reads as config_int_max.
    EXPECT_EQ(second.fixed_time, 0);
    EXPECT_EQ(second.margin, 0);
    EXPECT_EQ(second.nodes, 0);
    EXPECT_EQ(second.depth, config_int_max);

    EXPECT_EQ(record->sets[2].mode, time_control_fixed_time);
    EXPECT_EQ(record->sets[2].fixed_time, 0.25);
    // 1e30 nodes are held to 9223372036854774784, the largest double below 2^63, which fits an
    // int64.
    EXPECT_EQ(record->sets[2].nodes, INT64_C(9223372036854774784));

    // Sets after the last object: no period, empty name, zero limits, their mode kept.
    for (int32_t i = 3; i < time_control_config::set_count; ++i) {
        const time_control_set& s = record->sets[i];
        EXPECT_EQ(s.periods.count, 0) << i;
        EXPECT_TRUE(s.name.is_empty());
        EXPECT_EQ(s.fixed_time, 0);
        EXPECT_EQ(s.margin, 0);
        EXPECT_EQ(s.mode, time_control_fixed_time);
    }
    time_control_config::release(record);
}

// Times beyond the longest clock, infinity among them (1e999), read as that clock: an
// engine told "wtime 9223372036854775807" never ends its game.
TEST(time_control, times_beyond_the_longest_clock_read_as_it)
{
    // config_test_env collects the log messages that the read provokes.
    config_test_env env;
    time_control_config* record = make_record<time_control_config>();
    record->read_json(json_of(R"({"time_control": [
        {"time_control": [{"base": 1e999, "increment": 1e999}], "fixed_time": 1e999, "margin_ms": 1e999},
        {"time_control": [{"base": 1e300, "increment": 2e7}], "fixed_time": 3e7, "margin_ms": 2e10},
        {"time_control": [{"base": 9999999, "increment": 5}], "fixed_time": 0.5, "margin_ms": 20}]})"));
    // Each message gives the limit in the key's own unit.
    const std::string log = env.log();
    // The margin limit of 1e10 milliseconds equals the 1e7-second limit, so every value clamped in
    // the first two sets, infinity included, ends as max_seconds.
    EXPECT_NE(log.find("4 time control: base 1e+300 is beyond 1e+07 seconds, read as 1e+07\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("4 time control: margin_ms 2e+10 is beyond 1e+10 milliseconds, read as 1e+10\n"),
              std::string::npos)
        << log;
    const double most = time_control_set::max_seconds;
    const struct {
        double base, increment, fixed_time, margin;
    } expected[] = {{most, most, most, most}, {most, most, most, most}, {9999999, 5, 0.5, 0.02}};
    for (int32_t i = 0; i < 3; ++i) {
        const time_control_set& s = record->sets[i];
        ASSERT_EQ(s.periods.count, 1) << i;
        EXPECT_EQ(s.periods[0].base, expected[i].base) << i;
        EXPECT_EQ(s.periods[0].increment, expected[i].increment) << i;
        EXPECT_EQ(s.fixed_time, expected[i].fixed_time) << i;
        EXPECT_DOUBLE_EQ(s.margin, expected[i].margin) << i;
    }
    time_control_config::release(record);
}

TEST(time_control, written_sets_read_back)
{
    time_control_config* record = make_record<time_control_config>();
    record->active_set = 3;
    time_control_set& s = record->sets[3];
    s.clear_periods();
    s.periods.push(period(40, 7200, 0));
    s.periods.push(period(0, 1800, 30));
    // A flag on the second period checks that each period's own members survive the round trip.
    s.periods[1].gui_base_minutes = true;
    s.name = "classic \xc3\xa9";
    s.margin = 0.0004;
    s.nodes = 123456789012LL;
    s.depth = 12;
    record->sets[4].mode = time_control_fixed_time;
    record->sets[4].fixed_time = 0.5;
    record->sets[4].margin = 0.05;
    record->sets[5].mode = 9;
    json_value root = record->to_json();
    std::string text = json_text(root);

    // Set 3, and the member order of a set object; a margin of 0.4 ms is written as 0,
    // 50 ms as 50, an empty name not at all.
    EXPECT_NE(text.find("\t\t{\n\t\t\t\"time_control\" : [\n\t\t\t\t{\n\t\t\t\t\t\"moves\" : 40,\n"
                        "\t\t\t\t\t\"base\" : 7200,\n\t\t\t\t\t\"increment\" : 0,\n"
                        "\t\t\t\t\t\"gui_base_minutes\" : false\n"),
              std::string::npos);
    // The writer gives all 20 sets, each with its keys in this order; set 3 has all seven.
    const json_value& sets = *root.member(text_ref::literal("time_control"));
    ASSERT_EQ(sets.items.count, 20);
    const json_value& third = sets.items[3];
    const char* order[] = {"time_control", "name", "mode", "fixed_time", "nodes", "depth", "margin_ms"};
    ASSERT_EQ(third.members.count(), 7);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(third.members[i].key == order[i]) << i;
    EXPECT_EQ(third.member(text_ref::literal("margin_ms"))->number, 0);
    EXPECT_EQ(sets.items[4].member(text_ref::literal("margin_ms"))->number, 50);
    EXPECT_EQ(sets.items[0].find(text_ref::literal("name")), -1);
    // Mode 9 has no text of its own and is written as "infinite".
    EXPECT_TRUE(sets.items[5].member(text_ref::literal("mode"))->text == "infinite");

    time_control_config* back = make_record<time_control_config>();
    // Reading the written text gives the same text again. Set 3's margin is now 0, the period flag
    // is kept, and mode 9 has become infinite.
    back->read_json(json_of(text));
    EXPECT_EQ(json_text(back->to_json()), text);
    EXPECT_EQ(back->sets[3].margin, 0);
    EXPECT_TRUE(back->sets[3].periods[1].gui_base_minutes);
    EXPECT_EQ(back->sets[5].mode, time_control_infinite);
    time_control_config::release(record);
    time_control_config::release(back);
}
