/*
 * Reads and writes adjudication rules as JSON. Each adjudication_set holds one named group of
 * draw, tablebase, move-count and resign rules. adjudication_config keeps the list of sets and the
 * active index; read loads them through config_read_record and write saves them through
 * config_store. A set's read_json changes only the fields whose keys are present with the right
 * JSON type, and the config hands config_read_sets one lambda that resets a set to defaults and
 * one that reads it. The destructor writes when save_pending reports unsaved changes.
 */
#include "configuration/adjudication_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/string_builder.h"

#include <cmath>

namespace orvane {

using namespace tessel;

namespace {

// A threshold takes the number's absolute value first, so a negative one reads as
// positive. A count of moves to examine starts at `lowest`.
template <size_t N>
void read_value(const json_value& object, const char (&key)[N], int32_t& out, bool absolute, int32_t lowest = 0)
{
    // The self-comparison is false only for NaN, so a NaN number leaves out as it was.
    // config_round gets lowest and value_max as its bounds; a draw_threshold_cp of -30 is read as
    // 30.
    const json_value* v = config_member(object, key, json_number);
    if (v && v->number == v->number)
        out = config_round(absolute ? std::fabs(v->number) : v->number, lowest, adjudication_set::value_max);
}

}  // namespace

void adjudication_set::append_name(string_builder& out) const
{
    // An empty name appends nothing.
    if (!name.is_empty())
        out.append(name);
}

void adjudication_set::describe(string_builder& out) const
{
    // Writes one line for each of the four rule groups, whether on or off. A draw rule of move 40,
    // 8 moves and 10 cp reads "draw move# 40 moves 8 score 10".
    if (draw_enabled)
        out.appendf("draw move# %d moves %d score %d\n", draw_move_number, draw_move_count, draw_threshold_cp);
    else
        out.append_cstr("no draw\n");
    if (tb_enabled)
        out.appendf("tb max men %d\n", tb_max_men);
    else
        out.append_cstr("no tb\n");
    if (movecount_enabled)
        out.appendf("count draw move# %d score %d\n", movecount, movecount_threshold_cp);
    else
        out.append_cstr("no movecount draw\n");
    if (resign_enabled)
        out.appendf("resign moves %d score %d %s\n", resign_move_count, resign_threshold_cp,
                    resign_both ? "both" : "either");
    else
        out.append_cstr("no resign\n");
}

void adjudication_set::read_json(const json_value& object)
{
    config_read_string(object, "name", name);
    const json_value* rules = config_member(object, "adjudication", json_object);
    // Without an "adjudication" object only the name is read, and every rule keeps its current
    // value.
    if (!rules)
        return;
    config_read_bool(*rules, "draw_enabled", draw_enabled);
    read_value(*rules, "draw_move_number", draw_move_number, false);
    read_value(*rules, "draw_move_count", draw_move_count, false);
    read_value(*rules, "draw_threshold_cp", draw_threshold_cp, true);
    config_read_bool(*rules, "resign_enabled", resign_enabled);
    // No moves to examine would give up every game at its first scored move.
    read_value(*rules, "resign_move_count", resign_move_count, false, 1);
    read_value(*rules, "resign_threshold_cp", resign_threshold_cp, true);
    config_read_bool(*rules, "resign_both", resign_both);
    config_read_bool(*rules, "tb_enabled", tb_enabled);
    read_value(*rules, "tb_max_men", tb_max_men, true);
    config_read_bool(*rules, "movecount_enabled", movecount_enabled);
    read_value(*rules, "movecount", movecount, false);
    read_value(*rules, "movecount_threshold_cp", movecount_threshold_cp, true);
}

json_value adjudication_set::to_json() const
{
    json_value object = json_value::make_object();
    // An empty name writes no key, so reading the result back leaves the name untouched.
    if (!name.is_empty())
        config_put_string(object, "name", name);
    json_value rules = json_value::make_object();
    config_put_bool(rules, "draw_enabled", draw_enabled);
    config_put_number(rules, "draw_move_number", draw_move_number);
    config_put_number(rules, "draw_move_count", draw_move_count);
    config_put_number(rules, "draw_threshold_cp", draw_threshold_cp);
    config_put_bool(rules, "resign_enabled", resign_enabled);
    config_put_number(rules, "resign_move_count", resign_move_count);
    config_put_number(rules, "resign_threshold_cp", resign_threshold_cp);
    config_put_bool(rules, "resign_both", resign_both);
    config_put_bool(rules, "tb_enabled", tb_enabled);
    config_put_number(rules, "tb_max_men", tb_max_men);
    config_put_bool(rules, "movecount_enabled", movecount_enabled);
    config_put_number(rules, "movecount", movecount);
    config_put_number(rules, "movecount_threshold_cp", movecount_threshold_cp);
    // Moves the rules object into place under "adjudication".
    config_put(object, "adjudication", static_cast<json_value&&>(rules));
    return object;
}

adjudication_config::~adjudication_config()
{
    // Unsaved changes reach the file when the config is destroyed.
    if (save_pending())
        write();
}

void adjudication_config::read()
{
    config_read_record(*this, file_name);
}

void adjudication_config::read_json(const json_value& root)
{
    config_read_active(root, "active_set", active_set, set_count);
    config_read_sets(
        config_member(root, "adjudication", json_array), sets, set_count,
        [](adjudication_set& s) { s = adjudication_set(); },
        [](adjudication_set& s, const json_value& e) { s.read_json(e); });
}

json_value adjudication_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_set", active_set);
    json_value list = json_value::make_array();
    for (const adjudication_set& s : sets)
        list.append(s.to_json());
    config_put(root, "adjudication", static_cast<json_value&&>(list));
    return root;
}

bool adjudication_config::write()
{
    // file_state goes to config_store together with the JSON, the file name and the "adjudication"
    // label.
    return config_store(to_json(), file_name, "adjudication", file_state);
}

}  // namespace orvane
