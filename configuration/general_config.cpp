/*
 * Loads and saves the general switches as one JSON object in "config/general.json". read passes
 * the record and file name to config_read_record, read_json takes each key, and write stores
 * to_json's object through config_store with the label "general" and the shared file_state.
 */
#include "configuration/general_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

general_config::~general_config()
{
    // Unsaved changes are written when the record is destroyed, so they survive even if no save
    // tick came due.
    if (save_pending())
        write();
}

void general_config::read()
{
    config_read_record(*this, file_name);
}

void general_config::read_json(const json_value& root)
{
    config_read_bool(root, "fast_move", fast_move);
    config_read_bool(root, "white_pov", white_pov);
    config_read_bool(root, "show_targets", show_targets);
    config_read_bool(root, "sound", sound);
    config_read_bool(root, "material_info", material_info);
    config_read_bool(root, "enable_decision_time", enable_decision_time);
    // The limits passed here are 0 to 100 for the volume and 10 to 60 seconds for the timeout.
    config_read_double(root, "sound_volume", sound_volume, 0.0, 100.0);
    config_read_int(root, "engine_load_timeout_sec", engine_load_timeout_sec, 10, 60);
}

json_value general_config::to_json() const
{
    // Every member is written whatever its value, in an order that differs slightly from the one
    // read_json uses.
    json_value root = json_value::make_object();
    config_put_bool(root, "fast_move", fast_move);
    config_put_bool(root, "white_pov", white_pov);
    config_put_bool(root, "show_targets", show_targets);
    config_put_bool(root, "sound", sound);
    config_put_number(root, "sound_volume", sound_volume);
    config_put_bool(root, "material_info", material_info);
    config_put_number(root, "engine_load_timeout_sec", engine_load_timeout_sec);
    config_put_bool(root, "enable_decision_time", enable_decision_time);
    return root;
}

bool general_config::write()
{
    return config_store(to_json(), file_name, "general", file_state);
}

}  // namespace orvane
