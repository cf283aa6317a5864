// tournament_config: the options of tournaments ("config/tournament.json"): the
// crosstable's kind, order and compact column, which tournament files are written,
// anomalies, automatic loading, ratings in the tournament PGN and the unfair-opening
// rule.
#pragma once

#include "configuration/config_record.h"

namespace orvane {

enum : int32_t {
    crosstable_simple = 0,
    crosstable_compact = 1,
    crosstable_full = 2,
};
enum : int32_t {
    crosstable_compact_score = 0,
    crosstable_compact_points = 1,
    crosstable_compact_wld = 2,
};
enum : int32_t {
    crosstable_sort_winrate = 0,  // win rate, then Sonneborn-Berger
    crosstable_sort_points = 1,   // points, then win rate, then Sonneborn-Berger
};

struct tournament_config : config_record {
    static constexpr const char* file_name = "config/tournament.json";

    int32_t crosstable_type = crosstable_compact;
    int32_t crosstable_compact_type = crosstable_compact_score;
    int32_t crosstable_sort_type = crosstable_sort_winrate;
    bool save_crosstable = true;
    bool save_crosstable_html = false;
    bool show_anomalies = true;
    bool auto_load_tours = true;  // reopen the tournaments active at the last exit
    bool event_name_in_crosstable = true;
    bool unfair_opening = false;
    int32_t unfair_opening_movecount = 10;
    int32_t unfair_opening_threshold = 70;  // centipawns from which an opening is unfair
    bool save_pgn_elo = false;

    static tournament_config* create() { return config_record_create<tournament_config>(); }
    static void release(tournament_config* record) { config_record_release(record); }
    ~tournament_config();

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
