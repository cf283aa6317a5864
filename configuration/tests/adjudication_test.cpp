/*
 * Tests adjudication sets: their text summaries and names, how read_json bounds, rounds and
 * rejects values from the file, and how to_json orders keys and round-trips. It also checks the
 * floor of one on move counts, which the tournament options share.
 */
#include "config_test_support.h"

#include "configuration/adjudication_config.h"
#include "configuration/tournament_config.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

namespace {

// Runs the set's describe into a builder and returns the text for string comparison.
std::string describe(const adjudication_set& s)
{
    string_builder out;
    s.describe(out);
    return builder_text(out);
}

}  // namespace

TEST(adjudication, summaries)
{
    adjudication_set off;
    // A default set has every rule off, with one line per rule.
    EXPECT_EQ(describe(off), "no draw\nno tb\nno movecount draw\nno resign\n");

    adjudication_set on;
    on.draw_enabled = on.tb_enabled = on.movecount_enabled = on.resign_enabled = true;
    on.resign_both = true;
    // The numbers are each rule's defaults; resign_both selects "both" over "either".
    EXPECT_EQ(describe(on),
              "draw move# 40 moves 20 score 10\ntb max men 5\ncount draw move# 200 score 10\n"
              "resign moves 2 score 900 both\n");
    on.resign_both = false;
    on.tb_enabled = false;
    EXPECT_EQ(describe(on),
              "draw move# 40 moves 20 score 10\nno tb\ncount draw move# 200 score 10\n"
              "resign moves 2 score 900 either\n");

    string_builder name;
    off.append_name(name);
    // An empty name appends nothing.
    EXPECT_EQ(name.length(), 0);
    off.name = "fast";
    off.append_name(name);
    EXPECT_STREQ(name.c_str(), "fast");
}

TEST(adjudication, reading_sets)
{
    adjudication_config* record = make_record<adjudication_config>();
    record->sets[3].name = "old";
    record->sets[3].tb_enabled = true;
    // Holds eleven set objects: the three written out here and eight more, named "set 3" to "set
    // 10", appended by the loop.
    std::string eleven = R"({"active_set": 4.5, "adjudication": [
        {"name": "first", "adjudication": {"draw_enabled": true, "draw_threshold_cp": -15,
            "draw_move_count": -15, "resign_threshold_cp": 2000000, "resign_enabled": 1,
            "tb_max_men": -6.5, "movecount": 1e40, "movecount_threshold_cp": "9"}},
        {"name": "array rules", "adjudication": [1, 2]},
        {"adjudication": {"resign_both": true, "tb_enabled": true}})";
    for (int i = 3; i < 11; ++i)
        eleven += ", {\"name\": \"set " + std::to_string(i) + "\"}";
    eleven += "]}";
    record->read_json(json_of(eleven));
    // The fractional active index is rounded: 4.5 becomes 5.
    EXPECT_EQ(record->active_set, 5);

    const adjudication_set& first = record->sets[0];
    EXPECT_TRUE(first.draw_enabled);
    EXPECT_EQ(first.draw_threshold_cp, 15);  // thresholds take the absolute value
    EXPECT_EQ(first.draw_move_count, 0);     // counts do not
    // 2000000 is cut to the upper bound of 1000000.
    EXPECT_EQ(first.resign_threshold_cp, 1000000);
    EXPECT_FALSE(first.resign_enabled);      // a number is no bool
    // The men count of -6.5 comes out as 7.
    EXPECT_EQ(first.tb_max_men, 7);
    // 1e40 is cut to 1000000.
    EXPECT_EQ(first.movecount, 1000000);
    // The string "9" is not a number, so the default of 10 stays.
    EXPECT_EQ(first.movecount_threshold_cp, 10);

    const adjudication_set& second = record->sets[1];
    EXPECT_TRUE(second.name == "array rules");
    // An "adjudication" member that is an array rather than an object leaves every rule at its
    // default.
    EXPECT_EQ(describe(second), "no draw\nno tb\nno movecount draw\nno resign\n");

    EXPECT_TRUE(record->sets[2].resign_both);
    // A set object without "name" leaves the name empty.
    EXPECT_TRUE(record->sets[2].name.is_empty());
    EXPECT_FALSE(record->sets[3].tb_enabled);  // reset to the defaults before filling
    EXPECT_TRUE(record->sets[3].name == "set 3");
    EXPECT_TRUE(record->sets[9].name == "set 9");  // an eleventh object is ignored
    adjudication_config::release(record);
}

TEST(adjudication, written_sets_read_back)
{
    adjudication_config* record = make_record<adjudication_config>();
    record->active_set = 2;
    record->sets[2].name = "strict";
    record->sets[2].resign_enabled = true;
    record->sets[2].resign_threshold_cp = 700;
    record->sets[7].movecount = 150;
    std::string text = json_text(record->to_json());
    const json_value root = json_of(text);
    const json_value& sets = *root.member(text_ref::literal("adjudication"));
    ASSERT_EQ(sets.items.count, 10);
    // find returns -1 when the key is absent.
    EXPECT_EQ(sets.items[0].find(text_ref::literal("name")), -1);  // empty names are left out
    const json_value& rules = *sets.items[2].member(text_ref::literal("adjudication"));
    // The fixed key order of a written rules object; the loop checks each position.
    const char* order[] = {"draw_enabled", "draw_move_number", "draw_move_count", "draw_threshold_cp",
                           "resign_enabled", "resign_move_count", "resign_threshold_cp", "resign_both",
                           "tb_enabled", "tb_max_men", "movecount_enabled", "movecount",
                           "movecount_threshold_cp"};
    ASSERT_EQ(rules.members.count(), 13);
    for (int32_t i = 0; i < 13; ++i)
        EXPECT_TRUE(rules.members[i].key == order[i]) << i;
    EXPECT_TRUE(sets.items[2].members[0].key == "name");

    adjudication_config* back = make_record<adjudication_config>();
    back->read_json(root);
    // Reading the written text and writing it again gives the same bytes.
    EXPECT_EQ(json_text(back->to_json()), text);
    EXPECT_EQ(back->sets[7].movecount, 150);
    adjudication_config::release(record);
    adjudication_config::release(back);
}

// A resign count below one would give up every game at its first scored move: it reads
// as one; the unfair-opening count of the tournament options reads the same way.
TEST(adjudication, move_counts_below_one_read_as_one)
{
    struct count_case {
        const char* value;
        int32_t expected;
    } cases[] = {{"0", 1}, {"-5", 1}, {"0.4", 1}, {"3", 3}};
    // Zero, negative and fractional counts below one all read as 1; a valid 3 is kept.
    for (const count_case& c : cases) {
        adjudication_config* record = make_record<adjudication_config>();
        // Each case builds a one-set file in which only the resign count varies.
        record->read_json(json_of(std::string(R"({"adjudication":[{"adjudication":{"resign_enabled":true,"resign_move_count":)") +
                                  c.value + "}}]}"));
        EXPECT_EQ(record->sets[0].resign_move_count, c.expected) << c.value;
        adjudication_config::release(record);
        tournament_config* options = make_record<tournament_config>();
        // The same value passes through the tournament options' unfair-opening count, which is
        // expected to floor at one as well.
        options->read_json(json_of(std::string(R"({"unfair_opening":true,"unfair_opening_movecount":)") + c.value + "}"));
        EXPECT_EQ(options->unfair_opening_movecount, c.expected) << c.value;
        tournament_config::release(options);
    }
}
