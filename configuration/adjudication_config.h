// adjudication_config: ten named sets of adjudication rules
// ("config/adjudication.json") and the index of the active one. A set says when an
// engine game may be ended by the program: a draw by low scores, a resignation by a
// hopeless score, a tablebase result, a draw by move count. Every rule is off by
// default; every integer lies in 0 .. 1000000.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/string.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct adjudication_set {
    static constexpr int32_t value_max = 1000000;

    bool draw_enabled = false;
    int32_t draw_move_number = 40;   // move number from which the draw rule may end the game
    int32_t draw_move_count = 20;    // consecutive moves whose scores stay within the threshold
    int32_t draw_threshold_cp = 10;  // largest absolute score that counts as drawn
    bool resign_enabled = false;
    int32_t resign_move_count = 2;      // consecutive moves with a losing score
    int32_t resign_threshold_cp = 900;  // score from which a side counts as lost
    bool resign_both = false;           // both engines' scores must agree
    bool tb_enabled = false;
    int32_t tb_max_men = 5;
    bool movecount_enabled = false;
    int32_t movecount = 200;               // move number from which the move-count rule applies
    int32_t movecount_threshold_cp = 10;   // largest absolute score for the move-count draw
    tessel::string name;

    // Appends the name when it is not empty.
    void append_name(tessel::string_builder& out) const;
    // Four lines, each ended by a newline: draw, tablebase, move count, resign.
    void describe(tessel::string_builder& out) const;

    void read_json(const tessel::json_value& object);
    tessel::json_value to_json() const;
};

struct adjudication_config : config_record {
    static constexpr int32_t set_count = 10;
    static constexpr const char* file_name = "config/adjudication.json";

    adjudication_set sets[set_count];
    int32_t active_set = 0;

    static adjudication_config* create() { return config_record_create<adjudication_config>(); }
    static void release(adjudication_config* record) { config_record_release(record); }
    ~adjudication_config();

    void read();
    void read_json(const tessel::json_value& root);
    tessel::json_value to_json() const;
    bool write();
    void save_tick(float dt)
    {
        if (tick_due(dt))
            write();
    }
};

}  // namespace orvane
