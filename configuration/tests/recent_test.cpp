/*
 * Tests of the recent record: the recent file list, kept newest first and cut to 100 entries, the
 * remembered new game settings held to their ranges, and the EPD values. Each test makes its
 * record with make_record, reads JSON through json_of, writes through json_text and releases the
 * record at the end. Written text read into a fresh record writes back the same text.
 */
#include "config_test_support.h"

#include "configuration/recent_config.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

namespace {

// Copies the list into standard strings so that entries can be compared by index.
std::vector<std::string> names(const array<string>& list)
{
    std::vector<std::string> out;
    for (const string& s : list)
        out.emplace_back(s.c_str());
    return out;
}

}  // namespace

TEST(recent, recent_files)
{
    recent_config* record = make_record<recent_config>();
    // Adding from f99 down to f0 leaves f0 at the front, so the list reads f0, f1, ..., f99.
    for (int i = 99; i >= 0; --i)
        record->add_recent_file(string(("f" + std::to_string(i)).c_str()));
    ASSERT_EQ(record->recent_files.count, 100);
    // An entry already present moves to the front instead of being added twice. The list becomes
    // f5, f0, f1, f2, f3, f4, f6, so index 5 holds f4 and index 6 holds f6.
    record->add_recent_file(string("f5"));
    EXPECT_EQ(record->recent_files.count, 100);
    EXPECT_EQ(names(record->recent_files)[0], "f5");
    EXPECT_EQ(names(record->recent_files)[5], "f4");
    EXPECT_EQ(names(record->recent_files)[6], "f6");
    // A new entry at a full list pushes the last one, f99, off the end.
    record->add_recent_file(string("new"));
    EXPECT_EQ(record->recent_files.count, 100);
    EXPECT_EQ(names(record->recent_files)[99], "f98");  // the oldest went
    // Removing a name not in the list changes nothing. Removing f5 from new, f5, f0, ... moves f0
    // up to index 1.
    record->remove_recent_file(string("absent"));
    EXPECT_EQ(record->recent_files.count, 100);
    record->remove_recent_file(string("f5"));
    EXPECT_EQ(names(record->recent_files)[1], "f0");

    // A longer list is read in full and cut at the next add.
    std::string text = R"({"recent_files": [3)";
    // The leading number 3 is skipped, so the read list holds exactly the 150 strings, more than
    // the cap of 100.
    for (int i = 0; i < 150; ++i)
        text += ",\"r" + std::to_string(i) + "\"";
    record->read_json(json_of(text + "]}"));
    EXPECT_EQ(record->recent_files.count, 150);
    record->add_recent_file(string("r149"));
    EXPECT_EQ(record->recent_files.count, 100);
    EXPECT_EQ(names(record->recent_files)[0], "r149");
    recent_config::release(record);
}

TEST(recent, new_game_memory)
{
    recent_config* record = make_record<recent_config>();
    EXPECT_TRUE(record->new_game.human_name[1] == "Human");
    EXPECT_TRUE(record->new_game.engine_name[0] == "?");
    // tc_set, book_set and adjudication_set are each held to -1..19: 25 reads as 19, -7 as -1, 40
    // as 19 and -9 as -1. The third tc_set item finds no slot. The 1 in engine_player is not a
    // boolean and reads as false.
    record->read_json(json_of(R"({"new_game": {"human_name": ["Ann"], "tc_set": [25, -7, 3],
        "engine_player": [true, 1], "book_set": 40, "adjudication_set": -9, "fen": "8/8/8/8/8/8/8/K1k5 w - - 0 1"}})"));
    const new_game_settings& g = record->new_game;
    EXPECT_TRUE(g.human_name[0] == "Ann");
    EXPECT_TRUE(g.human_name[1].is_empty());   // a present array empties the slot it lacks
    EXPECT_TRUE(g.engine_name[1] == "?");      // a missing one keeps the defaults
    EXPECT_EQ(g.tc_set[0], 19);
    EXPECT_EQ(g.tc_set[1], -1);
    EXPECT_TRUE(g.engine_player[0]);
    EXPECT_FALSE(g.engine_player[1]);
    EXPECT_EQ(g.book_set, 19);
    EXPECT_EQ(g.adjudication_set, -1);
    // Only white is an engine, so white_name gives engine_name[0] and black_name gives the emptied
    // human_name[1].
    EXPECT_TRUE(g.human_vs_engine());
    EXPECT_TRUE(g.has_engine());
    EXPECT_FALSE(g.engines_only());
    EXPECT_TRUE(g.white_name() == "?");
    EXPECT_TRUE(g.black_name().is_empty());

    record->read_json(json_of(R"({"new_game": {"tc_set": [3]}})"));
    EXPECT_EQ(record->new_game.tc_set[0], 3);
    // The slot that the array lacks takes the default 0.
    EXPECT_EQ(record->new_game.tc_set[1], 0);
    EXPECT_TRUE(record->new_game.human_name[0] == "Human");  // a fresh record each time
    // A "new_game" that is not an object leaves the settings as they were.
    record->read_json(json_of(R"({"new_game": [1]})"));
    EXPECT_EQ(record->new_game.tc_set[0], 3);
    recent_config::release(record);
}

TEST(recent, epd_settings_and_round_trip)
{
    recent_config* record = make_record<recent_config>();
    record->read_json(json_of(R"({"run_epd_time": 0, "run_epd_init_delay": 75, "run_epd_init_delay_random": -1,
        "run_epd_hash_override": 0, "run_epd_threads_override": 1e9, "run_epd_multipv_override": 300,
        "run_epd_min_ply": -4, "last_tour_filter_index": -2, "last_settings_page": "sprt",
        "run_epd_hash_override_enable": true, "active_tours": ["a.tour", 1, "b.tour"]})"));
    // Each EPD value is held to its range. A time of 0 reads as 0.001, a delay of 75 as 60, and
    // zeros and negatives as the low bound. 1e9 threads read as 1000000 and 300 lines as 256. The
    // number 1 among the active tours is skipped.
    EXPECT_EQ(record->run_epd_time, 0.001);
    EXPECT_EQ(record->run_epd_init_delay, 60);
    EXPECT_EQ(record->run_epd_init_delay_random, 0);
    EXPECT_EQ(record->run_epd_hash_override, 1);
    EXPECT_EQ(record->run_epd_threads_override, 1000000);
    EXPECT_EQ(record->run_epd_multipv_override, 256);
    EXPECT_EQ(record->run_epd_min_ply, 1);
    EXPECT_EQ(record->last_tour_filter_index, 0);
    EXPECT_TRUE(record->run_epd_hash_override_enable);
    EXPECT_EQ(names(record->active_tours), (std::vector<std::string>{"a.tour", "b.tour"}));

    record->recent_files.push(string("games/\xc3\xa9t\xc3\xa9.pgn"));
    record->new_tour.participants.push(string("Velkor"));
    record->new_tour.cycles = 6;
    // The writer gives all 16 top-level keys in a fixed order, and the new game object with its 9
    // keys.
    std::string text = json_text(record->to_json());
    json_value root = json_of(text);
    const char* order[] = {"recent_files", "active_tours", "new_game", "new_tour", "last_settings_page",
                           "run_epd_time", "run_epd_init_delay", "run_epd_init_delay_random", "run_epd_min_ply",
                           "run_epd_hash_override", "run_epd_hash_override_enable", "run_epd_threads_override",
                           "run_epd_threads_override_enable", "run_epd_multipv_override",
                           "run_epd_multipv_override_enable", "last_tour_filter_index"};
    ASSERT_EQ(root.members.count(), 16);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(root.members[i].key == order[i]) << i;
    const char* game_order[] = {"human_name", "engine_name", "engine_player", "engine_ponder", "fen",
                                "start_from_actual", "tc_set", "book_set", "adjudication_set"};
    const json_value& game = root.members[2].value;
    ASSERT_EQ(game.members.count(), 9);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_TRUE(game.members[i].key == game_order[i]) << i;

    recent_config* back = make_record<recent_config>();
    back->read_json(root);
    EXPECT_EQ(json_text(back->to_json()), text);
    recent_config::release(record);
    recent_config::release(back);
}
