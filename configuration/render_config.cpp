/*
 * Persists the sub-pixel order of text and the rendering quality in config/render.json, storing
 * the order by name rather than by number.
 */
#include "configuration/render_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

namespace {

// Indexed by the subpixel_ enum values, so the order must match: 0 is "rgb", 1 is "bgr" and 2 is
// "none".
const char* const subpixel_names[] = {"rgb", "bgr", "none"};

}  // namespace

render_config::~render_config()
{
    if (save_pending())
        write();
}

void render_config::read()
{
    config_read_record(*this, file_name);
}

void render_config::read_json(const json_value& root)
{
    config_read_enum(root, "font_subpixel_aa", subpixel_names, 3, font_subpixel_aa);
    config_read_int(root, "render_quality", render_quality, 2, 16);
}

json_value render_config::to_json() const
{
    json_value root = json_value::make_object();
    // An index outside the three names gives null, and the key is then left out of the file.
    if (const char* name = config_enum_name(subpixel_names, 3, font_subpixel_aa))
        config_put(root, "font_subpixel_aa", json_value::from_cstr(name));
    config_put_number(root, "render_quality", render_quality);
    return root;
}

bool render_config::write()
{
    return config_store(to_json(), file_name, "render", file_state, "failed to create render.config");
}

}  // namespace orvane
