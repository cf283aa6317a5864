/*
 * Reads and writes the twenty time-control sets of config/time_control.json and formats a set as
 * one line of text. Each set is read from its own JSON object after reset_for_read has emptied it.
 * Times are clamped by read_seconds to 0 .. max_seconds, and counts are clamped by the shared
 * config helpers. to_json writes every field back, with the margin in whole milliseconds. The
 * record reads through config_read_record, writes through config_store, and saves on destruction
 * or on a due tick when a save is pending.
 */
#include "configuration/time_control_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"

#include <cmath>

namespace orvane {

using namespace tessel;

namespace {

// The table is indexed by mode; to_json maps any mode other than 0 or 1 to "infinite".
const char* const mode_names[] = {"tournament", "fixed time", "infinite"};

double not_negative(double v)
{
    return v < 0 ? 0.0 : v;
}

// A time in seconds, stored in the key in units of `scale` seconds: negative values read
// as 0, values beyond the longest clock (the number 1e999 reads as infinity) as that
// clock, with a message that gives the limit in the key's own unit; NaN keeps the field.
void read_seconds(const json_value& object, text_ref key, double scale, const char* unit, double& out)
{
    // v != v is true only for NaN, so NaN, a missing key and a non-number all leave `out`
    // unchanged.
    const json_value* v = object.member(key);
    if (!v || v->type != json_number || v->number != v->number)
        return;
    // Example: margin_ms 2e10 with scale 0.001 is 2e7 seconds, which is above 1e7. The message
    // gives the limit as 1e10 milliseconds, and the field becomes 1e7 seconds.
    double seconds = v->number * scale;
    if (seconds > time_control_set::max_seconds) {
        const double limit = time_control_set::max_seconds / scale;
        log_printf_level(4, "time control: %.*s %g is beyond %g %s, read as %g", key.length, key.text, v->number,
                         limit, unit, limit);
        seconds = time_control_set::max_seconds;
    }
    // Negative values, including minus infinity, pass the upper check and end here as 0.
    out = not_negative(seconds);
}

void read_period(time_control_period& p, const json_value& object)
{
    if (const json_value* v = config_member(object, "moves", json_number))
        p.moves = config_round(v->number, 0, config_int_max);
    read_seconds(object, text_ref::literal("base"), 1, "seconds", p.base);
    read_seconds(object, text_ref::literal("increment"), 1, "seconds", p.increment);
    config_read_bool(object, "gui_base_minutes", p.gui_base_minutes);
}

}  // namespace

time_control_set::time_control_set()
{
    // Starts with one default period, so a set is usable before any read.
    periods.resize(1);
}

void time_control_set::resize_periods(int32_t n)
{
    periods.resize(n < 0 ? 0 : n);
}

void time_control_set::format(string_builder& out) const
{
    // Example: periods {40, 7200, 0} and {0, 1800, 30} give "40/7200, 1800+30". A zero move count
    // drops the "n/" prefix, and a zero increment drops the "+increment" part.
    if (mode == time_control_tournament) {
        for (int32_t i = 0; i < periods.count; ++i) {
            const time_control_period& p = periods[i];
            if (i > 0)
                out.append_cstr(", ");
            if (p.moves > 0)
                out.appendf("%d/", p.moves);
            out.appendf("%lg", p.base);
            if (p.increment > 0)
                out.appendf("%+lg", p.increment);
        }
    } else if (mode == time_control_fixed_time) {
        out.appendf("%lg/move", fixed_time);
    } else {
        out.append_cstr("infinite");
    }
    // Node and depth limits are appended after the text of any mode.
    if (nodes > 0)
        out.appendf(", %I64d nodes", (long long)nodes);
    if (depth > 0)
        out.appendf(", depth %d", depth);
}

void time_control_set::reset_for_read()
{
    // Empties periods because read_json appends to them, which would otherwise stack on the
    // default period. Mode is left alone, since read_json sets it only when the file has a "mode"
    // text.
    periods.resize(0);
    name.clear();
    fixed_time = 0;
    margin = 0;
    nodes = 0;
    depth = 0;
}

void time_control_set::read_json(const json_value& object)
{
    if (const json_value* list = config_member(object, "time_control", json_array)) {
        for (const json_value& element : list->items) {
            // Non-object entries are skipped, and periods past the fourth are read but dropped.
            if (element.type != json_object)
                continue;
            time_control_period p;
            read_period(p, element);
            if (periods.count < max_periods)
                periods.push(p);
        }
    }
    config_read_string(object, "name", name);
    if (config_member(object, "mode", json_string)) {
        // Any "mode" text first selects infinite. config_read_enum is given a count of 2, so only
        // the first two names can replace that; "infinite" and unknown texts both end as infinite.
        mode = time_control_infinite;
        config_read_enum(object, "mode", mode_names, 2, mode);
    }
    // The file stores the margin in milliseconds; the 0.001 scale turns it into seconds.
    read_seconds(object, text_ref::literal("margin_ms"), 0.001, "milliseconds", margin);
    read_seconds(object, text_ref::literal("fixed_time"), 1, "seconds", fixed_time);
    if (const json_value* v = config_member(object, "nodes", json_number))
        nodes = config_truncate64(v->number, 0, INT64_MAX);
    if (const json_value* v = config_member(object, "depth", json_number))
        depth = config_round(v->number, 0, config_int_max);
    // A set with no usable period still ends with one default period.
    if (periods.count == 0)
        periods.resize(1);
}

json_value time_control_set::to_json() const
{
    json_value object = json_value::make_object();
    json_value list = json_value::make_array();
    for (const time_control_period& p : periods) {
        json_value period = json_value::make_object();
        config_put_number(period, "moves", p.moves);
        config_put_number(period, "base", p.base);
        config_put_number(period, "increment", p.increment);
        config_put_bool(period, "gui_base_minutes", p.gui_base_minutes);
        list.append(static_cast<json_value&&>(period));
    }
    config_put(object, "time_control", static_cast<json_value&&>(list));
    if (!name.is_empty())
        config_put_string(object, "name", name);
    // Clamps the mode to a table index: 0 and 1 map to themselves and anything else maps to
    // "infinite".
    config_put(object, "mode", json_value::from_cstr(mode_names[mode == 0 ? 0 : mode == 1 ? 1 : 2]));
    config_put_number(object, "fixed_time", fixed_time);
    config_put_number(object, "nodes", double(nodes));
    config_put_number(object, "depth", depth);
    // Converts seconds back to whole milliseconds: the default 0.05 is written as 50, and anything
    // below 0.0005 seconds is written as 0.
    config_put_number(object, "margin_ms", std::round(margin * 1000.0));
    return object;
}

time_control_config::~time_control_config()
{
    // Writes on destruction only while a save is still pending.
    if (save_pending())
        write();
}

void time_control_config::read()
{
    config_read_record(*this, file_name);
}

void time_control_config::read_json(const json_value& root)
{
    // active_set is read against set_count. config_read_sets receives the "time_control" array
    // together with the reset step and the per-element read.
    config_read_active(root, "active_set", active_set, set_count);
    config_read_sets(
        config_member(root, "time_control", json_array), sets, set_count,
        [](time_control_set& s) { s.reset_for_read(); },
        [](time_control_set& s, const json_value& e) { s.read_json(e); });
}

json_value time_control_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_set", active_set);
    json_value list = json_value::make_array();
    for (const time_control_set& s : sets)
        list.append(s.to_json());
    config_put(root, "time_control", static_cast<json_value&&>(list));
    return root;
}

bool time_control_config::write()
{
    return config_store(to_json(), file_name, "time control", file_state);
}

}  // namespace orvane
