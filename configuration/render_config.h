// render_config: the drawing quality ("config/render.json"): the sub-pixel order of
// text and the rasteriser's anti-aliasing quality.
#pragma once

#include "configuration/config_record.h"

namespace orvane {

enum : int32_t {
    subpixel_rgb = 0,
    subpixel_bgr = 1,
    subpixel_none = 2,
};

struct render_config : config_record {
    static constexpr const char* file_name = "config/render.json";

    int32_t font_subpixel_aa = subpixel_rgb;  // "rgb", "bgr" or "none"
    int32_t render_quality = 16;              // 2 .. 16; lower is faster

    static render_config* create() { return config_record_create<render_config>(); }
    static void release(render_config* record) { config_record_release(record); }
    ~render_config();

    void read();
    void read_json(const tessel::json_value& root);
    tessel::json_value to_json() const;
    bool write();
    void save_tick(float dt)
    {
        if (tick_due(dt))
            write();
    }
};

}  // namespace orvane
