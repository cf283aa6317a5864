// recent_config: what the user did last ("config/recent.json"): recently opened files,
// the tournaments that were running, the last choices of the new-game and
// new-tournament dialogs, the settings dialog's last page, the tournament filter of the
// main window and the settings of the EPD test-suite runner.
#pragma once

#include "configuration/config_record.h"
#include "configuration/new_game_settings.h"
#include "configuration/tournament_settings.h"
#include "framework/core/array.h"
#include "framework/core/string.h"

namespace orvane {

struct recent_config : config_record {
    static constexpr const char* file_name = "config/recent.json";
    // add_recent_file keeps at most this many entries (a longer file list is read in
    // full and cut at the next add).
    static constexpr int32_t recent_file_limit = 100;

    tessel::array<tessel::string> recent_files;  // normalised paths, most recent first
    tessel::array<tessel::string> active_tours;  // ".tour" paths of open, unfinished tournaments
    new_game_settings new_game;
    tournament_settings new_tour;
    tessel::string last_settings_page;
    double run_epd_time = 1.0;               // seconds per EPD position, at least 0.001
    double run_epd_init_delay = 0.0;         // seconds, 0 .. 60
    double run_epd_init_delay_random = 0.0;  // seconds, 0 .. 60
    int32_t run_epd_min_ply = 4;             // at least 1
    int32_t run_epd_hash_override = 256;     // MB, 1 .. 1048576
    int32_t run_epd_threads_override = 1;    // 1 .. 1000000
    int32_t run_epd_multipv_override = 1;    // 1 .. 256
    bool run_epd_hash_override_enable = false;
    bool run_epd_threads_override_enable = false;
    bool run_epd_multipv_override_enable = false;
    int32_t last_tour_filter_index = 0;  // 0: no filter

    static recent_config* create() { return config_record_create<recent_config>(); }
    static void release(recent_config* record) { config_record_release(record); }
    ~recent_config();

    // Moves the path (compared by bytes) to the front, or inserts it there, and keeps
    // the first 100 entries. The caller normalises the path and marks the record dirty.
    void add_recent_file(const tessel::string& path);
    // Removes the first entry equal to the path; nothing when there is none.
    void remove_recent_file(const tessel::string& path);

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
