/*
 * Loads and stores the three folder paths of config/paths.json, and supplies a fallback name for
 * the tournament folder.
 */
#include "configuration/path_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

path_config::~path_config()
{
    // Writes a save that was requested but not yet carried out by save_tick, so changes made just
    // before release still reach the file.
    if (save_pending())
        write();
}

string path_config::tournament_folder() const
{
    // An unset path yields the relative folder name "tournaments".
    return tournament_path.is_empty() ? string("tournaments") : tournament_path;
}

void path_config::read()
{
    config_read_record(*this, file_name);
}

void path_config::read_json(const json_value& root)
{
    config_read_string(root, "engine_path", engine_path);
    config_read_string(root, "syzygy_path", syzygy_path);
    config_read_string(root, "tournament_path", tournament_path);
}

json_value path_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_string(root, "engine_path", engine_path);
    config_put_string(root, "syzygy_path", syzygy_path);
    config_put_string(root, "tournament_path", tournament_path);
    return root;
}

bool path_config::write()
{
    return config_store(to_json(), file_name, "path", file_state);
}

}  // namespace orvane
