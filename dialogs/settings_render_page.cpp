/*
 * Builds the rendering page over one reference to the shared render_config: a spin box for the
 * quality and a combo box for the subpixel order, both bound to record fields by the page's add
 * helpers. Both controls share one change delegate.
 */
#include "dialogs/settings_render_page.h"

#include "configuration/config_set.h"
#include "configuration/render_config.h"
#include "framework/ui/combobox.h"
#include "framework/ui/spinbox.h"

namespace orvane {

using namespace tessel;

ui_render_settings::ui_render_settings(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->render) {
        record = config->render;
        record->add_ref();
    }
}

ui_render_settings::~ui_render_settings()
{
    render_config::release(record);
    record = nullptr;
    on_changed.reset();
}

void ui_render_settings::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_render_settings::build_rows()
{
    if (!record)
        return;
    // on_changed is read when a change fires rather than when this delegate is built, so a handler
    // moved in after build_rows still receives it.
    delegate<void()> changed([this] { on_changed(); });
    layout& quality = add_row();
    add_label(quality, "Antialiasing quality:");
    quality_spin = add_int_spin(quality, record->render_quality, 2, 16, nullptr, changed);
    quality_spin->set_tooltip("lower setting means lower quality but faster rendering");
    layout& subpixel = add_row();
    add_label(subpixel, "Font subpixel AA:");
    static const char* const orders[] = {"rgb", "bgr", "none"};
    subpixel_choice = add_combo(subpixel, orders, 3, record->font_subpixel_aa, changed);
    subpixel_choice->set_tooltip("set to match your monitor crystal layout or disable");
}

}  // namespace orvane
