/*
 * Tests of three records: SPRT sets, whose numbers are taken as read; render settings, held to
 * their ranges; and tournament options, whose enumerated values are read and written as texts.
 * Each test checks the values read from JSON text and that the text written reads back to the same
 * text.
 */
#include "config_test_support.h"

#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/tournament_config.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace tessel;

TEST(sprt, texts_and_numbers_taken_unchanged)
{
    sprt_set standard;
    string_builder out;
    standard.format(out);
    // A default set formats the elo bounds as whole numbers and alpha and beta with two decimals.
    EXPECT_STREQ(out.c_str(), "elo0:0 elo1:5 a: 0.05 b: 0.05");

    sprt_config* record = make_record<sprt_config>();
    record->sets[5].name = "old";
    // A present "sprt" array resets every set before reading, so set 5 loses its name and gets the
    // default elo1 of 5. An active_set of -3 is held to 0, and the text "1" for elo0 leaves 0.
    record->read_json(json_of(R"({"active_set": -3, "sprt": [
        {"name": "a", "elo0": -3.6, "elo1": 2.5, "alpha": 0.001, "beta": -7},
        {"elo0": "1", "alpha": 1e300}]})"));
    EXPECT_EQ(record->active_set, 0);
    EXPECT_EQ(record->sets[0].elo0, -3.6);
    EXPECT_EQ(record->sets[0].alpha, 0.001);
    EXPECT_EQ(record->sets[0].beta, -7);  // an unusable beta is the SPRT computation's business
    EXPECT_EQ(record->sets[1].elo0, 0);
    EXPECT_EQ(record->sets[1].alpha, 1e300);
    EXPECT_TRUE(record->sets[5].name.is_empty());
    EXPECT_EQ(record->sets[5].elo1, 5);
    out.clear();
    record->sets[0].format(out);
    // The format shows -3.6 as -4, 2.5 as 2 and 0.001 as 0.00.
    EXPECT_STREQ(out.c_str(), "elo0:-4 elo1:2 a: 0.00 b: -7.00");

    std::string text = json_text(record->to_json());
    // Numbers are written with enough digits that 0.001 reads back exactly. A set without a name
    // is written with an empty one.
    EXPECT_NE(text.find("\"alpha\" : 0.0010000000000000000208"), std::string::npos);
    EXPECT_NE(text.find("\t\t{\n\t\t\t\"name\" : \"\",\n\t\t\t\"elo0\" : 0,"), std::string::npos);
    sprt_config* back = make_record<sprt_config>();
    back->read_json(json_of(text));
    EXPECT_EQ(back->sets[0].alpha, 0.001);
    EXPECT_EQ(json_text(back->to_json()), text);

    // A file without "sprt" keeps all ten sets.
    back->read_json(json_of(R"({"active_set": 9})"));
    EXPECT_EQ(back->sets[0].alpha, 0.001);
    EXPECT_EQ(back->active_set, 9);
    sprt_config::release(record);
    sprt_config::release(back);
}

TEST(render, quality_and_subpixel_order)
{
    struct {
        const char* text;
        int32_t subpixel, quality;
    } cases[] = {
        {R"({"render_quality": 1})", 0, 2},    {R"({"render_quality": 0})", 0, 2},
        {R"({"render_quality": 40})", 0, 16},  {R"({"render_quality": 7.5})", 0, 8},
        {R"({"font_subpixel_aa": "RGB"})", 0, 16}, {R"({"font_subpixel_aa": "bgr"})", 1, 16},
        {R"({"font_subpixel_aa": "none", "render_quality": "4"})", 2, 16},
    };
    for (const auto& c : cases) {
        render_config* record = make_record<render_config>();
        record->read_json(json_of(c.text));
        EXPECT_EQ(record->font_subpixel_aa, c.subpixel) << c.text;
        EXPECT_EQ(record->render_quality, c.quality) << c.text;
        render_config::release(record);
    }
    render_config* record = make_record<render_config>();
    // A subpixel value that has no text is left out of the written object.
    record->font_subpixel_aa = 5;
    EXPECT_EQ(json_text(record->to_json()), "{\n\t\"render_quality\" : 16\n}\n");
    render_config::release(record);
}

TEST(tournament_options, reading_and_writing)
{
    tournament_config* record = make_record<tournament_config>();
    EXPECT_EQ(json_text(record->to_json()),
              "{\n\t\"crosstable_type\" : \"compact\",\n\t\"crosstable_sort_type\" : \"winrate\",\n"
              "\t\"crosstable_compact_type\" : \"score\",\n\t\"save_crosstable\" : true,\n"
              "\t\"save_crosstable_html\" : false,\n\t\"show_anomalies\" : true,\n\t\"auto_load_tours\" : true,\n"
              "\t\"event_name_in_crosstable\" : true,\n\t\"save_pgn_elo\" : false,\n\t\"unfair_opening\" : false,\n"
              "\t\"unfair_opening_movecount\" : 10,\n\t\"unfair_opening_threshold\" : 70\n}\n");
    // A text that matches no value, such as "Points", keeps the default. A show_anomalies of 0 is
    // not a boolean and also keeps the default. A movecount of 1e20 is held to the largest 32-bit
    // int, while the negative threshold is kept.
    record->read_json(json_of(R"({"crosstable_type": "full", "crosstable_sort_type": "Points",
        "crosstable_compact_type": "wld", "save_crosstable": false, "show_anomalies": 0,
        "unfair_opening": true, "unfair_opening_threshold": -20, "unfair_opening_movecount": 1e20})"));
    EXPECT_EQ(record->crosstable_type, crosstable_full);
    EXPECT_EQ(record->crosstable_sort_type, crosstable_sort_winrate);
    EXPECT_EQ(record->crosstable_compact_type, crosstable_compact_wld);
    EXPECT_FALSE(record->save_crosstable);
    EXPECT_TRUE(record->show_anomalies);
    EXPECT_TRUE(record->unfair_opening);
    EXPECT_EQ(record->unfair_opening_threshold, -20);
    EXPECT_EQ(record->unfair_opening_movecount, 2147483647);

    std::string text = json_text(record->to_json());
    tournament_config* back = make_record<tournament_config>();
    back->read_json(json_of(text));
    EXPECT_EQ(json_text(back->to_json()), text);
    // A value without a text is left out, and the reader keeps its default.
    record->crosstable_type = 3;
    EXPECT_EQ(json_text(record->to_json()).find("crosstable_type\""), std::string::npos);
    tournament_config::release(record);
    tournament_config::release(back);
}
