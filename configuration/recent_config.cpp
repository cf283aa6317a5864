/*
 * Reads and writes config/recent.json: the recent-file and running-tournament lists, the embedded
 * new-game and new-tournament settings, and the EPD runner's numbers. read_json replaces each list
 * that is present and rebuilds each embedded object starting from its defaults. add_recent_file
 * and remove_recent_file edit the file list in memory only, and write or save_tick stores it
 * later.
 */
#include "configuration/recent_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

namespace {

void read_texts(const json_value& list, array<string>& out)
{
    // Clearing first means a present array replaces the list entirely; elements that are not
    // strings are dropped, so ["a", 3, "b"] reads as two entries.
    out.resize(0);
    for (const json_value& element : list.items) {
        if (element.type == json_string)
            out.push(element.text);
    }
}

json_value texts(const array<string>& list)
{
    json_value out = json_value::make_array();
    for (const string& text : list)
        out.append(json_value::from_string(text));
    return out;
}

}  // namespace

recent_config::~recent_config()
{
    if (save_pending())
        write();
}

void recent_config::add_recent_file(const string& path)
{
    int32_t found = -1;
    for (int32_t i = 0; i < recent_files.count; ++i) {
        if (recent_files[i].equals(path)) {
            found = i;
            break;
        }
    }
    // The path is already first, so nothing moves. Otherwise, for [a, b, c], adding c finds index
    // 2, removes it and inserts it at the front, giving [c, a, b].
    if (found == 0)
        return;
    if (found > 0)
        recent_files.remove_at(found);
    recent_files.insert_at(0, path);
    // Only the tail, which holds the oldest entries, is cut, so a list read longer than the limit
    // shrinks here.
    if (recent_files.count > recent_file_limit)
        recent_files.resize(recent_file_limit);
}

void recent_config::remove_recent_file(const string& path)
{
    // A list read from disk can hold duplicates; only the first match is removed.
    for (int32_t i = 0; i < recent_files.count; ++i) {
        if (recent_files[i].equals(path)) {
            recent_files.remove_at(i);
            return;
        }
    }
}

void recent_config::read()
{
    config_read_record(*this, file_name);
}

void recent_config::read_json(const json_value& root)
{
    if (const json_value* list = config_member(root, "recent_files", json_array))
        read_texts(*list, recent_files);
    if (const json_value* list = config_member(root, "active_tours", json_array))
        read_texts(*list, active_tours);
    if (const json_value* object = config_member(root, "new_game", json_object)) {
        // Reading into a freshly constructed object means keys absent from the file take the
        // defaults, not the values held before this read.
        new_game_settings fresh;
        fresh.read_json(*object);
        new_game = static_cast<new_game_settings&&>(fresh);
    }
    if (const json_value* object = config_member(root, "new_tour", json_object)) {
        tournament_settings fresh;
        fresh.read_json(*object);
        new_tour = static_cast<tournament_settings&&>(fresh);
    }
    config_read_string(root, "last_settings_page", last_settings_page);
    // With config_int_max as the ceiling, only the lower bound limits these values.
    config_read_int(root, "run_epd_min_ply", run_epd_min_ply, 1, config_int_max);
    // The time has a floor of 0.001 seconds and no ceiling; both delays stay within 0 to 60
    // seconds.
    config_read_double(root, "run_epd_time", run_epd_time, 0.001);
    config_read_double(root, "run_epd_init_delay", run_epd_init_delay, 0.0, 60.0);
    config_read_double(root, "run_epd_init_delay_random", run_epd_init_delay_random, 0.0, 60.0);
    config_read_int(root, "last_tour_filter_index", last_tour_filter_index, 0, config_int_max);
    // The override values are read and bounded whether or not their enable switches are set.
    config_read_int(root, "run_epd_hash_override", run_epd_hash_override, 1, 1048576);
    config_read_int(root, "run_epd_threads_override", run_epd_threads_override, 1, 1000000);
    config_read_int(root, "run_epd_multipv_override", run_epd_multipv_override, 1, 256);
    config_read_bool(root, "run_epd_hash_override_enable", run_epd_hash_override_enable);
    config_read_bool(root, "run_epd_threads_override_enable", run_epd_threads_override_enable);
    config_read_bool(root, "run_epd_multipv_override_enable", run_epd_multipv_override_enable);
}

json_value recent_config::to_json() const
{
    json_value root = json_value::make_object();
    // The key order here is the order in the written file; it differs from the read order, and
    // reading finds members by key, not by position.
    config_put(root, "recent_files", texts(recent_files));
    config_put(root, "active_tours", texts(active_tours));
    config_put(root, "new_game", new_game.to_json());
    config_put(root, "new_tour", new_tour.to_json());
    config_put_string(root, "last_settings_page", last_settings_page);
    config_put_number(root, "run_epd_time", run_epd_time);
    config_put_number(root, "run_epd_init_delay", run_epd_init_delay);
    config_put_number(root, "run_epd_init_delay_random", run_epd_init_delay_random);
    config_put_number(root, "run_epd_min_ply", run_epd_min_ply);
    config_put_number(root, "run_epd_hash_override", run_epd_hash_override);
    config_put_bool(root, "run_epd_hash_override_enable", run_epd_hash_override_enable);
    config_put_number(root, "run_epd_threads_override", run_epd_threads_override);
    config_put_bool(root, "run_epd_threads_override_enable", run_epd_threads_override_enable);
    config_put_number(root, "run_epd_multipv_override", run_epd_multipv_override);
    config_put_bool(root, "run_epd_multipv_override_enable", run_epd_multipv_override_enable);
    config_put_number(root, "last_tour_filter_index", last_tour_filter_index);
    return root;
}

bool recent_config::write()
{
    return config_store(to_json(), file_name, "recent", file_state);
}

}  // namespace orvane
