// ui-snapshot scene type of the settings dialog: "ui_settings", made on the scene's
// configuration (`--config DIR`, or the defaults), shown on its page list's remembered
// page or on the one named by "page". Each of the six change delegates writes a log line
// "NAME EVENT" (EVENT one of players_position_changed, engine_panel_order_changed,
// tournament_settings_changed, render_settings_changed, engine_logos_changed,
// multipv_arrows_changed), so a scripted click shows what reaches the main window. The
// page list is named NAME.pages and every page by its name ("General", "Paths", ...).
// The scene configuration supplies the records (paths, render and tournament included).
#include "tests/check/check_ui.h"

#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "dialogs/settings_dialog.h"
#include "framework/core/json_value.h"
#include "framework/ui/listbox.h"

#include <cstring>
#include <string>

namespace check_settings {

using namespace tessel;
using namespace orvane;

using check::member;

strong_ref<widget> make_settings(const json_value& desc, check::scene_builder& b)
{
    config_set* own = nullptr;
    config_set* config = b.scene_config();
    if (!config) {
        own = config_set::construct();
        own->add_ref();
        config = own;
    }
    std::string name = "settings";
    if (const json_value* n = member(desc, "name"))
        if (n->type == json_string)
            name = n->text.c_str();
    if (const json_value* p = member(desc, "page"))
        if (p->type == json_string && config->recent)
            config->recent->last_settings_page = p->text;
    ui_settings_params p;
    p.config = config;
    check::scene_builder* log = &b;
    const char* events[6] = {"players_position_changed",    "engine_panel_order_changed", "tournament_settings_changed",
                             "render_settings_changed",     "engine_logos_changed",       "multipv_arrows_changed"};
    delegate<void()>* slots[6] = {&p.on_players_position_changed, &p.on_engine_panel_order_changed,
                                  &p.on_tournament_settings_changed, &p.on_render_settings_changed,
                                  &p.on_engine_logos_changed, &p.on_multipv_arrows_changed};
    for (int i = 0; i < 6; ++i) {
        const std::string line = name + " " + events[i];
        *slots[i] = delegate<void()>([log, line] { log->log_line(line); });
    }
    strong_ref<ui_settings> dialog = make_ref<ui_settings>(p);
    dialog->set_name(string(name.c_str()));
    dialog->build();
    if (dialog->page_list)
        dialog->page_list->set_name(string((name + ".pages").c_str()));
    if (own)
        config_set::release(own);
    return strong_ref<widget>(dialog.get());
}

check::scene_type_registrar settings_type("ui_settings", make_settings);

}  // namespace check_settings
