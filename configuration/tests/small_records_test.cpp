// The analysis, general, paths and layout records.
#include "config_test_support.h"

#include "configuration/analysis_config.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

// Set 5 holds an entry before the read, to show that a present "engines" key empties every set.
TEST(analysis, engine_sets)
{
    analysis_config* record = make_record<analysis_config>();
    record->sets[5].push(string("kept?"));
    // An "engines" item that is not an array takes no set, so "x" is dropped and the next array
    // becomes set 0. The number 3 inside a set is skipped as well. A time per move of 0 reads as
    // 0.01.
    record->read_json(json_of(R"({"active_set": 15.6, "game_analysis_time_per_move": 0,
        "engines": ["x", ["a", 3, "b"], [], ["c"]]})"));
    EXPECT_EQ(record->active_set, 15);
    EXPECT_EQ(record->game_analysis_time_per_move, 0.01);
    ASSERT_EQ(record->sets[0].count, 2);
    EXPECT_TRUE(record->sets[0][1] == "b");
    EXPECT_EQ(record->sets[1].count, 0);
    EXPECT_TRUE(record->sets[2][0] == "c");
    EXPECT_EQ(record->sets[5].count, 0);  // every set is emptied first

    // Of the 20 arrays, only the first 16 find a set, so e15 lands in the last one. An active set
    // of -0.4 ends as 0, and a time of 100 is held to 60.
    std::string twenty = R"({"active_set": -0.4, "game_analysis_time_per_move": 100, "engines": [)";
    for (int i = 0; i < 20; ++i)
        twenty += std::string(i ? "," : "") + "[\"e" + std::to_string(i) + "\"]";
    record->read_json(json_of(twenty + "]}"));
    EXPECT_EQ(record->active_set, 0);
    EXPECT_EQ(record->game_analysis_time_per_move, 60);
    EXPECT_TRUE(record->sets[15][0] == "e15");

    record->read_json(json_of(R"({"engines": []})"));
    for (const array<string>& set : record->sets)
        EXPECT_EQ(set.count, 0);
    record->sets[3].push(string("Velkor"));
    // The writer gives the three keys in this order and always writes all 16 sets, empty ones
    // included.
    std::string text = json_text(record->to_json());
    json_value root = json_of(text);
    EXPECT_TRUE(root.members[0].key == "active_set");
    EXPECT_TRUE(root.members[1].key == "engines");
    EXPECT_TRUE(root.members[2].key == "game_analysis_time_per_move");
    EXPECT_EQ(root.members[1].value.items.count, 16);
    analysis_config* back = make_record<analysis_config>();
    back->read_json(root);
    EXPECT_EQ(json_text(back->to_json()), text);
    analysis_config::release(record);
    analysis_config::release(back);
}

TEST(general, ranges_and_order)
{
    // Each case makes a fresh record, so a value of the wrong type shows as the default: a text
    // timeout reads as 20 and a boolean volume as 100. Numbers are held to 10..60 seconds and to
    // 0..100 volume.
    struct {
        const char* text;
        int32_t timeout;
        double volume;
    } cases[] = {
        {R"({"engine_load_timeout_sec": 5, "sound_volume": -3})", 10, 0},
        {R"({"engine_load_timeout_sec": 9.5, "sound_volume": 250})", 10, 100},
        {R"({"engine_load_timeout_sec": 61, "sound_volume": 33.3})", 60, 33.3},
        {R"({"engine_load_timeout_sec": "30", "sound_volume": true})", 20, 100},
    };
    for (const auto& c : cases) {
        general_config* record = make_record<general_config>();
        record->read_json(json_of(c.text));
        EXPECT_EQ(record->engine_load_timeout_sec, c.timeout) << c.text;
        EXPECT_EQ(record->sound_volume, c.volume) << c.text;
        general_config::release(record);
    }
    general_config* record = make_record<general_config>();
    // A "sound" of 1 is not a boolean and leaves the default false.
    record->read_json(json_of(R"({"fast_move": true, "show_targets": false, "sound": 1})"));
    EXPECT_TRUE(record->fast_move);
    EXPECT_FALSE(record->show_targets);
    EXPECT_FALSE(record->sound);
    // The writer gives every key in a fixed order, and the keys not read with their defaults.
    EXPECT_EQ(json_text(record->to_json()),
              "{\n\t\"fast_move\" : true,\n\t\"white_pov\" : false,\n\t\"show_targets\" : false,\n"
              "\t\"sound\" : false,\n\t\"sound_volume\" : 100,\n\t\"material_info\" : true,\n"
              "\t\"engine_load_timeout_sec\" : 20,\n\t\"enable_decision_time\" : false\n}\n");
    general_config::release(record);
}

TEST(paths, texts_and_tournament_folder)
{
    path_config* record = make_record<path_config>();
    // A fresh record, with no tournament path read, answers "tournaments".
    EXPECT_TRUE(record->tournament_folder() == "tournaments");
    record->read_json(json_of(R"({"engine_path": "C:\\engines\\..\\x ", "syzygy_path": 5,
                                  "tournament_path": "out/t"})"));
    EXPECT_TRUE(record->engine_path == "C:\\engines\\..\\x ");  // taken as it is
    // A number where a text is expected leaves the path empty.
    EXPECT_TRUE(record->syzygy_path.is_empty());
    EXPECT_TRUE(record->tournament_folder() == "out/t");
    EXPECT_EQ(json_text(record->to_json()),
              "{\n\t\"engine_path\" : \"C:\\\\engines\\\\..\\\\x \",\n\t\"syzygy_path\" : \"\",\n"
              "\t\"tournament_path\" : \"out/t\"\n}\n");
    record->syzygy_changed();  // unbound: nothing happens
    path_config::release(record);
}

TEST(layout, layouts_and_top_level_keys)
{
    layout_config* record = make_record<layout_config>();
    EXPECT_EQ(record->layouts[0].analysis_layout_prop, 0.3499999940395355);
    // The top-level visibility and proportion keys reach layout 0 only. A proportion of 0 is
    // raised to the floor 0.000001.
    record->read_json(json_of(R"({"statusbar_visible": false, "board_layout_prop": 0})"));
    EXPECT_FALSE(record->layouts[0].statusbar_visible);
    EXPECT_TRUE(record->layouts[1].statusbar_visible);
    EXPECT_EQ(record->layouts[0].board_layout_prop, 0.000001);

    struct {
        const char* text;
        int32_t active;
    } actives[] = {{R"({"active_layout": 9})", 7}, {R"({"active_layout": -1})", 0}, {R"({"active_layout": "3"})", 0},
                   {R"({"active_layout": 2.5})", 3}};
    for (const auto& c : actives) {
        record->active_layout = 5;
        record->read_json(json_of(c.text));
        EXPECT_EQ(record->active_layout, c.active) << c.text;
    }

    // Unlike the analysis sets, an item that is not an object still takes its slot: "x" is layout
    // 1 and the third object fills layout 2. A tab_bar_visible of 0 is not a boolean and keeps the
    // default true. Layout 3, not in the array, keeps its graph proportion of 0.75.
    record->read_json(json_of(R"({"layouts": [{"nav_bar_visible": true, "board_layout_prop": 5},
        "x", {"graph_layout_prop": -1, "tab_bar_visible": 0}]})"));
    EXPECT_TRUE(record->layouts[0].nav_bar_visible);
    EXPECT_EQ(record->layouts[0].board_layout_prop, 5);
    EXPECT_FALSE(record->layouts[0].statusbar_visible);  // what the top level gave
    EXPECT_EQ(record->layouts[2].graph_layout_prop, 0.000001);
    EXPECT_TRUE(record->layouts[2].tab_bar_visible);
    EXPECT_EQ(record->layouts[3].graph_layout_prop, 0.75);

    // reset_proportions sets the proportions back, the board one to 1.0, and leaves the visibility
    // flags alone.
    record->layouts[0].reset_proportions();
    EXPECT_EQ(record->layouts[0].board_layout_prop, 1.0);
    EXPECT_TRUE(record->layouts[0].nav_bar_visible);

    // All 8 layouts are written with the same 20 keys in this order, and the text reads back
    // unchanged.
    std::string text = json_text(record->to_json());
    json_value root = json_of(text);
    const json_value& layouts = *root.member(text_ref::literal("layouts"));
    ASSERT_EQ(layouts.items.count, 8);
    const char* order[] = {"nav_bar_visible", "tab_bar_visible", "move_dock_visible", "move_dock_bar_visible",
                           "book_dock_visible", "book_dock_bar_visible", "graph_dock_visible",
                           "graph_dock_bar_visible", "analysis_dock_visible", "analysis_dock_bar_visible",
                           "statusbar_visible", "board_layout_prop", "info_layout_prop", "top_layout_prop",
                           "analysis_layout_prop", "graph_layout_prop", "result_layout_prop",
                           "moves_layout_prop", "tour_sched_layout_prop", "tour_cross_layout_prop"};
    for (const json_value& layout : layouts.items) {
        ASSERT_EQ(layout.members.count(), 20);
        for (int32_t i = 0; i < 20; ++i)
            EXPECT_TRUE(layout.members[i].key == order[i]) << i;
    }
    layout_config* back = make_record<layout_config>();
    back->read_json(root);
    EXPECT_EQ(json_text(back->to_json()), text);
    layout_config::release(record);
    layout_config::release(back);
}
