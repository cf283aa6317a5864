// Board and UI theme files ("theme_board/*.json5", "theme_ui/*.json5"): one JSON5
// object each with a non-empty string "name" and colours as numbers (normally written
// 0xAARRGGBB). A board theme gives the four board colours; a UI theme starts from the
// light defaults and sets every numeric member as a theme colour of that name.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

namespace tessel {
class json_value;
class theme;
}  // namespace tessel

namespace orvane {

struct board_colors {
    uint32_t light = 0xFFF0D9B5u;
    uint32_t dark = 0xFFB58863u;
    uint32_t highlight_light = 0x7FFFFF00u;
    uint32_t highlight_dark = 0x7FFFFF00u;
};

// A colour member: the number truncated toward zero to 64 bits, its low 32 bits. A
// number that is not finite or lies outside the 64-bit range is refused (false), so the
// caller keeps its default.
bool theme_colour_from_json(const tessel::json_value& v, uint32_t& out);

// False when the file cannot be opened ("can't open %s", level 4), does not parse, or
// has no non-empty string "name"; then `colours` keeps the defaults.
bool read_board_theme(const tessel::string& path, tessel::string& name, board_colors& colours);
// Null under the same conditions.
tessel::strong_ref<tessel::theme> read_ui_theme(const tessel::string& path, tessel::string& name);

}  // namespace orvane
