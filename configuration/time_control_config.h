// time_control_config: twenty named time controls ("config/time_control.json") and the
// index of the active one. A time control runs clocks over up to four periods, gives a
// fixed time per move, or lets the engine think without a clock; node and depth limits
// and a timeout margin apply on top. Games and tournaments pick a set by index.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/array.h"
#include "framework/core/string.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct time_control_period {
    int32_t moves = 0;     // moves of the period; 0: all remaining moves
    double base = 120.0;   // seconds for the period
    double increment = 1.0;  // seconds added per move
    bool gui_base_minutes = false;  // the editor shows the base in minutes (stored in seconds)
};

enum : int32_t {
    time_control_tournament = 0,
    time_control_fixed_time = 1,
    time_control_infinite = 2,
};

struct time_control_set {
    static constexpr int32_t max_periods = 4;
    // The longest time a file may give (base, increment, fixed time, margin): 10,000,000
    // seconds, about 115 days, far beyond any game and far inside the engines' clocks.
    static constexpr double max_seconds = 1e7;

    tessel::array<time_control_period> periods;  // mode 0, in playing order
    tessel::string name;
    double fixed_time = 1.0;  // seconds per move in mode 1
    double margin = 0.05;     // seconds an engine may overrun before it loses on time
    int64_t nodes = 0;        // node limit per search; 0: off
    int32_t depth = 0;        // depth limit per search; 0: off
    int32_t mode = time_control_tournament;

    // One period of 120 seconds with 1 second increment.
    time_control_set();

    // Period operations: new periods take the defaults; a negative count is 0.
    void resize_periods(int32_t n);
    void clear_periods() { periods.resize(0); }

    // The one-line text: "40/7200, 1800+30", "0.5/move", "infinite, depth 20".
    void format(tessel::string_builder& out) const;

    // The state a set is reset to before a file's sets are read: no period, empty
    // name, no limits; the mode stays.
    void reset_for_read();
    void read_json(const tessel::json_value& object);
    tessel::json_value to_json() const;
};

struct time_control_config : config_record {
    static constexpr int32_t set_count = 20;
    static constexpr const char* file_name = "config/time_control.json";

    time_control_set sets[set_count];
    int32_t active_set = 0;

    static time_control_config* create() { return config_record_create<time_control_config>(); }
    static void release(time_control_config* record) { config_record_release(record); }
    ~time_control_config();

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
