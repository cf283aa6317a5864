// ui_render_settings: the "Rendering" page of the settings dialog. It edits
// render_config ("config/render.json"): the sub-pixel order of text anti-aliasing
// ("rgb", "bgr" or "none") and the rasteriser's anti-aliasing quality (2 to 16). Both
// apply at once: after storing, the page calls on_changed, into which the dialog moves
// the main window's render-settings handler. Main thread only.
#pragma once

#include "dialogs/settings_page.h"

namespace orvane {

struct render_config;

class ui_render_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_render_settings", 4);

    explicit ui_render_settings(const settings_page_context& c);
    ~ui_render_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_render_settings"); }

    // Empty until the dialog moves its delegate in.
    tessel::delegate<void()> on_changed;
    render_config* record = nullptr;  // one strong reference
    tessel::combobox* subpixel_choice = nullptr;
    tessel::spinbox* quality_spin = nullptr;

protected:
    void build_rows() override;
    void mark_record_dirty() override;
};

}  // namespace orvane
