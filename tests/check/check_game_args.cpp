/*
 * Turns the command-line texts of the game-playing checks into engine settings. parse_time_control
 * clears a time_control_set, splits the text on commas and sorts each part into infinite mode, a
 * depth, a node count, a fixed time per move or a time period; a later part that sets the mode
 * overrides an earlier one. set_adjudication_rule accepts a boolean or whole-number value and
 * stores it in the adjudicator field named by the key, through a table of member pointers, and
 * changes nothing else.
 */
#include "tests/check/check_game_args.h"

#include "configuration/time_control_config.h"
#include "engines/adjudicator.h"

#include <cstdlib>
#include <cstring>

namespace check {

using namespace orvane;

bool parse_time_control(const char* text, time_control_set& set)
{
    // The reset comes first, so any setting the text does not name ends up as tournament mode with
    // zero values and no periods.
    set.periods.resize(0);
    set.mode = time_control_tournament;
    set.fixed_time = 0;
    set.nodes = 0;
    set.depth = 0;
    const std::string all = text;
    size_t start = 0;
    // Using <= lets the part after the last comma run to the end of the text. start then passes
    // the size and the loop ends. Empty text yields an empty part and returns true with no
    // periods.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        std::string part = all.substr(start, comma - start);
        // Only leading spaces are removed; trailing ones stay in the part.
        while (!part.empty() && part[0] == ' ')
            part.erase(0, 1);
        start = comma + 1;
        if (part.empty())
            continue;
        const char* p = part.c_str();
        char* end = nullptr;
        if (part == "infinite") {
            set.mode = time_control_infinite;
        } else if (part.rfind("depth ", 0) == 0) {
            // depth and nodes take whatever number strtol or strtoll reads and ignore trailing
            // text. "60+1, 5000 nodes" sets one period and nodes 5000.
            set.depth = int32_t(std::strtol(p + 6, nullptr, 10));
        } else if (part.size() > 6 && part.compare(part.size() - 6, 6, " nodes") == 0) {
            set.nodes = std::strtoll(p, nullptr, 10);
        } else if (part.size() > 5 && part.compare(part.size() - 5, 5, "/move") == 0) {
            // Tested before the period case, so "0.5/move" sets fixed_time 0.5 instead of being
            // read as moves and a base.
            set.mode = time_control_fixed_time;
            set.fixed_time = std::strtod(p, nullptr);
        } else {
            // "40/60+0.5" gives moves 40, base 60, increment 0.5, and "10+0.1" gives moves 0, base
            // 10, increment 0.1. Only this branch rejects text: a missing base ("40/x") or
            // anything after the numbers ("60+1 ") returns false.
            time_control_period period;
            period.moves = 0;
            period.increment = 0;
            if (const char* slash = std::strchr(p, '/')) {
                period.moves = int32_t(std::strtol(p, nullptr, 10));
                p = slash + 1;
            }
            period.base = std::strtod(p, &end);
            if (end == p)
                return false;
            if (*end == '+')
                period.increment = std::strtod(end + 1, &end);
            if (*end != '\0')
                return false;
            set.periods.push(period);
        }
    }
    return true;
}

bool set_adjudication_rule(adjudicator& rules, const std::string& key, const char* value)
{
    // Both readings of the value are made up front, and the kind of the matched field decides
    // which one is stored. Only the first character is checked for a number, and strtol reads
    // "true" as 0.
    const bool flag = std::strcmp(value, "true") == 0;
    if (!flag && std::strcmp(value, "false") != 0 && !(*value >= '0' && *value <= '9') && *value != '-')
        return false;
    const long number = std::strtol(value, nullptr, 10);
    // Each row sets exactly one of the three pointers, and that pointer picks how the value is
    // stored: as a flag, as an int32_t or as a uint32_t.
    struct field {
        const char* name;
        bool adjudicator::*b;
        int32_t adjudicator::*i;
        uint32_t adjudicator::*u;
    };
    static const field fields[] = {
        {"draw_enabled", &adjudicator::draw_enabled, nullptr, nullptr},
        {"resign_enabled", &adjudicator::resign_enabled, nullptr, nullptr},
        {"resign_both", &adjudicator::resign_both, nullptr, nullptr},
        {"movecount_enabled", &adjudicator::movecount_enabled, nullptr, nullptr},
        {"unfair_opening", &adjudicator::unfair_opening, nullptr, nullptr},
        {"draw_move_count", nullptr, &adjudicator::draw_move_count, nullptr},
        {"draw_threshold_cp", nullptr, &adjudicator::draw_threshold_cp, nullptr},
        {"resign_move_count", nullptr, &adjudicator::resign_move_count, nullptr},
        {"resign_threshold_cp", nullptr, &adjudicator::resign_threshold_cp, nullptr},
        {"movecount_threshold_cp", nullptr, &adjudicator::movecount_threshold_cp, nullptr},
        {"unfair_opening_movecount", nullptr, &adjudicator::unfair_opening_movecount, nullptr},
        {"unfair_opening_threshold", nullptr, &adjudicator::unfair_opening_threshold, nullptr},
        {"draw_move_number", nullptr, nullptr, &adjudicator::draw_move_number},
        {"tb_max_men", nullptr, nullptr, &adjudicator::tb_max_men},
        {"movecount", nullptr, nullptr, &adjudicator::movecount},
    };
    // tb_enabled is set through store() rather than by assignment, so it cannot be a row in the
    // bool column.
    if (key == "tb_enabled") {
        rules.tb_enabled.store(flag);
        return true;
    }
    for (const field& f : fields)
        if (key == f.name) {
            if (f.b)
                rules.*f.b = flag;
            else if (f.i)
                rules.*f.i = int32_t(number);
            else
                rules.*f.u = uint32_t(number);
            return true;
        }
    return false;
}

}  // namespace check
