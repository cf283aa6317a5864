// analysis_config: sixteen analysis engine sets, each a list of engine list names in
// the user's order ("config/analysis.json"), the index of the active set, and the
// time per move of the whole-game analysis. Names are not checked against the engine
// list: a removed engine stays in its set until the user edits it.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/array.h"
#include "framework/core/string.h"

namespace orvane {

struct analysis_config : config_record {
    static constexpr int32_t set_count = 16;
    static constexpr const char* file_name = "config/analysis.json";

    tessel::array<tessel::string> sets[set_count];
    int32_t active_set = 0;
    double game_analysis_time_per_move = 1.0;  // seconds, 0.01 .. 60

    static analysis_config* create() { return config_record_create<analysis_config>(); }
    static void release(analysis_config* record) { config_record_release(record); }
    ~analysis_config();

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
