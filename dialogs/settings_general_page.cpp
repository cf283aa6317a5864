/*
 * Builds the General page's rows over the general_config record of the config_set. Each control
 * writes straight into its field through the settings_page helpers, and every edit marks that
 * record dirty. The page holds its own strong references to the record and the sound player.
 */
#include "dialogs/settings_general_page.h"

#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "framework/audio/sound_player.h"
#include "framework/ui/app_base.h"
#include "framework/ui/checkbox.h"

namespace orvane {

using namespace tessel;

ui_general::ui_general(const settings_page_context& c) : settings_page(c.config), sound(c.sound)
{
    // Without a config or its general record, record stays null and build_rows adds no rows,
    // leaving an empty page.
    if (config && config->general) {
        record = config->general;
        record->add_ref();
    }
    if (sound)
        sound->add_ref();
}

ui_general::~ui_general()
{
    sound_player::release(sound);
    sound = nullptr;
    general_config::release(record);
    record = nullptr;
}

void ui_general::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_general::build_rows()
{
    if (!record)
        return;
    general_config& g = *record;
    const size_spec box = size_px(160);
    add_check(add_row(), "White POV", g.white_pov, box, "show scores from white's POV where possible",
              delegate<void()>([this] {
                  if (app_base* a = get_app())
                      a->invalidate_all();
              }));
    add_check(add_row(), "Fast move", g.fast_move, box, "enable fast move input for singular moves");
    add_check(add_row(), "Show targets", g.show_targets, box, "show target squares for move input");
    // The after delegate runs once the field is stored, so record->sound already holds the new
    // state when it is passed to the player.
    add_check(add_row(), "Sound", g.sound, box, "enable sound for moves", delegate<void()>([this] {
                  if (sound && record)
                      sound->set_enabled(record->sound);
              }));
    // Label-and-spin rows use spacing 0, unlike the default of 4.
    layout& volume = add_row(0);
    add_label(volume, "Sound volume:");
    add_real_spin(volume, g.sound_volume, 0, 100, "%");
    add_check(add_row(), "Material info", g.material_info, box,
              "show material information and 50 rule counter below board", delegate<void()>([this] {
                  if (app_base* a = get_app())
                      a->notify_style_changed();
              }));
    layout& timeout = add_row(0);
    add_label(timeout, "Engine load timeout:");
    // A stored time-out outside 10 to 60 is shown clamped, but the field keeps its value until the
    // user edits it.
    add_int_spin(timeout, g.engine_load_timeout_sec, 10, 60, "s");
    add_check(add_row(), "Enable decision time", g.enable_decision_time, box,
              "enable decision time tracking (saved in PGN comments and shown in engine output and DT graph)");
}

}  // namespace orvane
