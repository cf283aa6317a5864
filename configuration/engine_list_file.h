// The file form of engine entries: one JSON object per engine, read by the list's
// rules (each key taken only with its type, numbers rounded and clamped, empty texts
// and foreign elements dropped) and written with each member only when it differs
// from its default, in a fixed order. engine_list::load and engine_list::write use
// them for "config/engines.json.gz"; orvane-check prints entries through them.
#pragma once

#include "framework/core/json_value.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct engine_entry;

// Fills `out` (a fresh entry) from one engine object; a value that is not an object
// leaves it as it is (without a name). Option objects are moved out of `object`. An
// unknown protocol text logs "unknown protocol %s for engine %s" (level 4).
void engine_entry_read(tessel::json_value& object, engine_entry& out);

// True when `object` is an engine the list takes whole: an object with a non-empty
// "name", whose members each hold the JSON type the list reads (arrays: elements of
// their type, options with a non-empty "name"). Members left out, keys the list does
// not use and null values are no fault.
bool engine_entry_types_hold(const tessel::json_value& object);

// The engine object of the list file for an entry.
tessel::json_value engine_entry_to_json(const engine_entry& entry);

// Appends a value as one line of standard JSON without blanks: members in their
// order, UTF-8 text as it is, control characters as "\u00XX", numbers in the
// shortest form that reads back as the same double. orvane-check prints entries so.
void json_compact_text(const tessel::json_value& value, tessel::string_builder& out);

}  // namespace orvane
