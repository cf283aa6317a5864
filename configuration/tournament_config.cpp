/*
 * Reads and writes the tournament options in config/tournament.json. The three enumerated options
 * are stored as names from the tables below, while the bools and the two unfair-opening numbers
 * are stored as JSON bools and numbers. read_json and to_json use the same tables and counts, so a
 * value read from a name is written back as that name. The record writes through config_store and
 * saves on destruction or on a due tick when a save is pending.
 */
#include "configuration/tournament_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

namespace {

// The tables are indexed by the enum values: crosstable_simple .. crosstable_full,
// crosstable_sort_winrate and crosstable_sort_points, and compact score, points, wld.
const char* const type_names[] = {"simple", "compact", "full"};
const char* const sort_names[] = {"winrate", "points"};
const char* const compact_names[] = {"score", "points", "wld"};

void put_enum(json_value& root, const char* key, const char* const* names, int32_t count, int32_t value)
{
    // Writes the key only when config_enum_name finds a name for `value`, so an out-of-range value
    // leaves the key out of the file.
    if (const char* name = config_enum_name(names, count, value))
        config_put(root, key, json_value::from_cstr(name));
}

}  // namespace

tournament_config::~tournament_config()
{
    // Writes on destruction only while a save is still pending.
    if (save_pending())
        write();
}

void tournament_config::read()
{
    config_read_record(*this, file_name);
}

void tournament_config::read_json(const json_value& root)
{
    // The counts 3, 2 and 3 must match the lengths of the tables.
    config_read_enum(root, "crosstable_type", type_names, 3, crosstable_type);
    config_read_enum(root, "crosstable_sort_type", sort_names, 2, crosstable_sort_type);
    config_read_enum(root, "crosstable_compact_type", compact_names, 3, crosstable_compact_type);
    config_read_bool(root, "save_crosstable", save_crosstable);
    config_read_bool(root, "save_crosstable_html", save_crosstable_html);
    config_read_bool(root, "show_anomalies", show_anomalies);
    config_read_bool(root, "auto_load_tours", auto_load_tours);
    config_read_bool(root, "event_name_in_crosstable", event_name_in_crosstable);
    config_read_bool(root, "save_pgn_elo", save_pgn_elo);
    config_read_bool(root, "unfair_opening", unfair_opening);
    // At least one move of each side is examined: none would call every opening unfair.
    config_read_int(root, "unfair_opening_movecount", unfair_opening_movecount, 1);
    // No minimum is passed here, unlike for the move count.
    config_read_int(root, "unfair_opening_threshold", unfair_opening_threshold);
}

json_value tournament_config::to_json() const
{
    json_value root = json_value::make_object();
    put_enum(root, "crosstable_type", type_names, 3, crosstable_type);
    put_enum(root, "crosstable_sort_type", sort_names, 2, crosstable_sort_type);
    put_enum(root, "crosstable_compact_type", compact_names, 3, crosstable_compact_type);
    config_put_bool(root, "save_crosstable", save_crosstable);
    config_put_bool(root, "save_crosstable_html", save_crosstable_html);
    config_put_bool(root, "show_anomalies", show_anomalies);
    config_put_bool(root, "auto_load_tours", auto_load_tours);
    config_put_bool(root, "event_name_in_crosstable", event_name_in_crosstable);
    config_put_bool(root, "save_pgn_elo", save_pgn_elo);
    config_put_bool(root, "unfair_opening", unfair_opening);
    config_put_number(root, "unfair_opening_movecount", unfair_opening_movecount);
    config_put_number(root, "unfair_opening_threshold", unfair_opening_threshold);
    return root;
}

bool tournament_config::write()
{
    return config_store(to_json(), file_name, "tournament", file_state);
}

}  // namespace orvane
