/*
 * Tests that appearance_config's read_json clamps or rounds scales and counts into fixed ranges,
 * keeps a wrong-typed value at its default, and accepts a resource name only when that name is
 * installed. It also checks that to_json writes a fixed key order and that a float written as
 * double text reads back to the same float.
 */
#include "config_test_support.h"

#include "configuration/appearance_config.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

TEST(appearance, scales_counts_and_names)
{
    struct {
        const char* text;
        float ui_scale, piece_scale;
        int32_t boards, arrows;
    } cases[] = {
        {R"({"ui_scale": 2, "piece_scale": 1, "boards_per_row": 1, "multipv_arrows": 0})", 1.25f, 0.95f, 2, 1},
        {R"({"ui_scale": 0.9, "piece_scale": 0.2, "boards_per_row": 9, "multipv_arrows": 300})", 1.0f, 0.5f, 8, 256},
        {R"({"ui_scale": 1e300, "piece_scale": -1e300, "boards_per_row": 3.5, "multipv_arrows": 1e30})", 1.25f, 0.5f,
         4, 256},
        {R"({"ui_scale": 1.1, "piece_scale": "0.6", "boards_per_row": -2.5, "multipv_arrows": 7.5})", 1.1f, 0.95f, 2,
         8},
    };
    // Each case uses a fresh record, so a value that is not taken shows up as the default. For
    // example, the string "0.6" leaves piece_scale at 0.95.
    for (const auto& c : cases) {
        appearance_config* record = make_record<appearance_config>();
        record->read_json(json_of(c.text));
        EXPECT_EQ(record->ui_scale, c.ui_scale) << c.text;
        EXPECT_EQ(record->piece_scale, c.piece_scale) << c.text;
        // boards_per_row rounds half away from zero and then clamps to 2..8: 3.5 gives 4, and -2.5
        // gives -3, which clamps to 2. multipv_arrows clamps to 1..256, and 7.5 gives 8.
        EXPECT_EQ(record->boards_per_row, c.boards) << c.text;
        EXPECT_EQ(record->multipv_arrows, c.arrows) << c.text;
        appearance_config::release(record);
    }

    appearance_config* record = make_record<appearance_config>();
    ASSERT_EQ(record->ui_themes.count(), 2);
    EXPECT_TRUE(record->ui_themes[0].key == "light");
    EXPECT_TRUE(record->ui_themes[1].key == "dark");
    // None of these names is installed and board is not a string, so each falls back. A number is
    // not read as a bool, so board_frame keeps its default of true.
    record->read_json(json_of(R"({"ui_theme": "dark", "board": 7, "piece_set": "alpha", "board_texture": "wood",
        "language": "Deutsch", "piece_shadow": true, "board_frame": 0})"));
    EXPECT_TRUE(record->ui_theme == "dark");
    EXPECT_TRUE(record->board == "default");
    EXPECT_TRUE(record->piece_set == "meridian");
    EXPECT_TRUE(record->board_texture.is_empty());
    EXPECT_TRUE(record->language == "English");
    EXPECT_TRUE(record->piece_shadow);
    EXPECT_TRUE(record->board_frame);
    // An unknown UI theme leaves the current choice, "dark", in place.
    record->read_json(json_of(R"({"ui_theme": "missing", "language": "English"})"));
    EXPECT_TRUE(record->ui_theme == "dark");

    // Installed names are taken; a non-string name is the empty name, judged the same.
    record->piece_sets.find_or_insert(string("alpha"));
    record->board_textures.find_or_insert(string("wood"));
    record->read_json(json_of(R"({"piece_set": "alpha", "board_texture": "wood"})"));
    EXPECT_TRUE(record->piece_set == "alpha");
    EXPECT_TRUE(record->board_texture == "wood");
    // false is read as the empty name, which is accepted once an empty entry exists.
    record->board_textures.find_or_insert(string(""));
    record->read_json(json_of(R"({"board_texture": false})"));
    EXPECT_TRUE(record->board_texture.is_empty());
    appearance_config::release(record);
}

TEST(appearance, written_keys_and_float_widening)
{
    appearance_config* record = make_record<appearance_config>();
    // Writes a default record and parses the text back to check the key order.
    std::string text = json_text(record->to_json());
    json_value root = json_of(text);
    const char* order[] = {"ui_scale", "ui_theme", "board", "board_texture", "board_texture_downsample", "piece_set",
                           "piece_scale", "board_frame", "board_turn", "board_numbers", "board_round",
                           "piece_shadow", "board_arrows", "board_arrows_other", "board_arrows_players",
                           "multipv_arrows", "boards_per_row", "players_above_board", "white_engine_above",
                           "show_engine_logos", "simple_movelist", "bold_engine_name_font", "language"};
    ASSERT_EQ(root.members.count(), 23);
    for (int32_t i = 0; i < 23; ++i)
        EXPECT_TRUE(root.members[i].key == order[i]) << i;
    // 0.95f is widened exactly to double, and its full 20-digit expansion is written.
    EXPECT_NE(text.find("\"piece_scale\" : 0.94999998807907104492"), std::string::npos);

    record->ui_scale = 1.2f;
    record->piece_scale = 0.6f;
    record->boards_per_row = 6;
    record->simple_movelist = true;
    record->ui_theme = "dark";
    text = json_text(record->to_json());
    appearance_config* back = make_record<appearance_config>();
    back->read_json(json_of(text));
    // Exact equality holds because the double text parses back to the identical float.
    EXPECT_EQ(back->ui_scale, 1.2f);
    EXPECT_EQ(back->piece_scale, 0.6f);
    // Writing the read-back record gives the same text, so the format is stable across a round
    // trip.
    EXPECT_EQ(json_text(back->to_json()), text);
    appearance_config::release(record);
    appearance_config::release(back);
}
