// Arguments shared by the commands that play or judge games: a time-control text and
// an adjudication rule "KEY=VALUE".
#pragma once

#include <string>

namespace orvane {
class adjudicator;
struct time_control_set;
}

namespace check {

// Reads the text time_control_set::format writes ("40/60+0.5, 10+0.1", "0.5/move",
// "infinite, depth 20", "60+1, 5000 nodes") into SET. False on a malformed period.
bool parse_time_control(const char* text, orvane::time_control_set& set);

// Sets the adjudicator's field KEY to VALUE ("true", "false" or a whole number).
// False for an unknown key or a value of another kind.
bool set_adjudication_rule(orvane::adjudicator& rules, const std::string& key, const char* value);

}  // namespace check
