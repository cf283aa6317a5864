// An engine player's option as compact JSON, or "none" when it has no such option:
// what the protocol tests compare an option's record with.
#pragma once

#include "configuration/engine_list_file.h"
#include "engines/engine_player.h"
#include "framework/core/string_builder.h"

#include <string>

inline std::string option_text(orvane::engine_player& p, const char* name)
{
    const orvane::engine_entry e = p.get_entry();
    const tessel::json_value* o = e.find_option(tessel::text_ref::from_chars(name, -1));
    if (!o)
        return "none";
    tessel::string_builder out;
    orvane::json_compact_text(*o, out);
    return out.c_str();
}
