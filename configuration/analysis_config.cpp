/*
 * Loads, serialises and stores the analysis record. read goes through config_read_record, which
 * feeds the parsed file to read_json; write builds the JSON with to_json and hands it to
 * config_store together with file_state. The destructor writes once more only while save_pending
 * reports an unsaved change.
 */
#include "configuration/analysis_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

analysis_config::~analysis_config()
{
    if (save_pending())
        write();
}

void analysis_config::read()
{
    config_read_record(*this, file_name);
}

void analysis_config::read_json(const json_value& root)
{
    config_read_int(root, "active_set", active_set, 0, set_count - 1);
    config_read_double(root, "game_analysis_time_per_move", game_analysis_time_per_move, 0.01, 60.0);
    // Without an engines array every set keeps its current list; with one, every set is emptied
    // first, so sets past the file's entries end up empty.
    const json_value* engines = config_member(root, "engines", json_array);
    if (!engines)
        return;
    for (array<string>& set : sets)
        set.resize(0);
    int32_t next = 0;
    // A non-array element is skipped without using a slot, so [["a"], 5, ["b"]] fills sets 0 and
    // 1; elements past set_count are ignored and names that are not strings are dropped.
    for (const json_value& element : engines->items) {
        if (next == set_count)
            break;
        if (element.type != json_array)
            continue;
        for (const json_value& name : element.items) {
            if (name.type == json_string)
                sets[next].push(name.text);
        }
        ++next;
    }
}

json_value analysis_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_set", active_set);
    json_value engines = json_value::make_array();
    for (const array<string>& set : sets) {
        json_value names = json_value::make_array();
        for (const string& name : set)
            names.append(json_value::from_string(name));
        engines.append(static_cast<json_value&&>(names));
    }
    config_put(root, "engines", static_cast<json_value&&>(engines));
    config_put_number(root, "game_analysis_time_per_move", game_analysis_time_per_move);
    return root;
}

bool analysis_config::write()
{
    return config_store(to_json(), file_name, "analysis", file_state);
}

}  // namespace orvane
