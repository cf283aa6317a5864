// sprt_config: ten named parameter sets of the sequential probability ratio test that
// decides SPRT matches ("config/sprt.json"), and the index of the active one. The
// numbers are kept as the file gives them: the SPRT computation judges them.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/string.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct sprt_set {
    tessel::string name;
    double elo0 = 0.0;   // Elo difference of the null hypothesis
    double elo1 = 5.0;   // Elo difference of the alternative
    double alpha = 0.05; // probability of a false acceptance of the alternative
    double beta = 0.05;  // probability of a false acceptance of the null hypothesis

    // "elo0:0 elo1:5 a: 0.05 b: 0.05"
    void format(tessel::string_builder& out) const;
    // True when a test can decide on this set: alpha and beta inside (0, 1), their sum
    // below 1 and elo0 below elo1 (a NaN fails).
    bool is_usable() const;
};

struct sprt_config : config_record {
    static constexpr int32_t set_count = 10;
    static constexpr const char* file_name = "config/sprt.json";

    sprt_set sets[set_count];
    int32_t active_set = 0;

    static sprt_config* create() { return config_record_create<sprt_config>(); }
    static void release(sprt_config* record) { config_record_release(record); }
    ~sprt_config();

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
