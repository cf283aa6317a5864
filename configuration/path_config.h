// path_config: the default engine folder, the Syzygy tablebase path and the tournament
// output folder ("config/paths.json"). The reader takes the texts as they are; the
// paths page normalises what it stores.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace orvane {

struct path_config : config_record {
    static constexpr const char* file_name = "config/paths.json";

    tessel::string engine_path;
    tessel::string syzygy_path;
    tessel::string tournament_path;  // empty: "tournaments"
    // Run after the paths page changed syzygy_path; the main window binds it to its
    // tablebase re-initialisation.
    tessel::delegate<void()> syzygy_changed;

    static path_config* create() { return config_record_create<path_config>(); }
    static void release(path_config* record) { config_record_release(record); }
    ~path_config();

    // Where tournaments put their files when their own name is relative.
    tessel::string tournament_folder() const;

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
