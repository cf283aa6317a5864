// ui_logo: an engine logo drawn from the logo cache. The logo keeps its aspect ratio
// inside the widget (a logo higher than wide fills it), and each pixel is one bilinear
// lookup in the image level nearest the drawn size; no scaled copy is kept.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace orvane {

class logo_cache;

struct ui_logo_params {
    tessel::string logo_name;
    tessel::strong_ref<logo_cache> cache;  // may be null: nothing is drawn
};

class ui_logo : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_logo", 16);

    explicit ui_logo(ui_logo_params& params);
    ~ui_logo() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_logo"); }
    void draw(tessel::paint_context& pc) override;

    // Without a cache, or with the same path, nothing happens; otherwise the path is
    // stored, its image asked for once (loading it on first use) and the widget redrawn.
    void set_logo(const tessel::string& path);

    // Where a level-0 image of width x height lands in `r` (aspect kept for logos at
    // least as wide as high, centred; others fill `r`).
    static tessel::rect fitted_rect(const tessel::rect& r, int32_t width, int32_t height);

    tessel::string logo_name;
    tessel::strong_ref<logo_cache> cache;
};

}  // namespace orvane
