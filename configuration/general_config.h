// general_config: switches of move input, score display, sound, the material line and
// decision-time tracking, and the engine load timeout ("config/general.json").
#pragma once

#include "configuration/config_record.h"

namespace orvane {

struct general_config : config_record {
    static constexpr const char* file_name = "config/general.json";

    bool fast_move = false;      // a move is played once the input leaves only one
    bool white_pov = false;      // scores from white's point of view where possible
    bool show_targets = true;    // target squares shown during move input
    bool sound = false;          // sounds for moves
    bool material_info = true;   // material balance and 50-move counter below the board
    bool enable_decision_time = false;
    double sound_volume = 100.0;           // percent, 0 .. 100
    int32_t engine_load_timeout_sec = 20;  // 10 .. 60

    static general_config* create() { return config_record_create<general_config>(); }
    static void release(general_config* record) { config_record_release(record); }
    ~general_config();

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
