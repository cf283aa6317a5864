// ui-snapshot scene types of engine management, each on the scene's configuration
// (`--config DIR`, or the defaults) with the engines of the scene's "engines" array
// (list-file entries: "name", "command", "protocol", "elo", "options", ...) added to its
// engine list:
//   - "ui_engines": the Engines page of the settings dialog; its change report is
//     logged as "NAME changed";
//   - "ui_engine_detail": the engine details dialog over a copy of the engine named by
//     "engine" (a new engine when absent), a clone when "clone" is true, on the page
//     "page" (0 Basic, 1 Info, 2 Options, 3 Debug); "detect": true starts protocol
//     detection at once. A save is logged as "NAME applied".
// Widgets are named NAME.list, NAME.filter, NAME.name, NAME.command, NAME.console.
#include "tests/check/check_ui.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "dialogs/settings_engines_page.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/core/json_value.h"
#include "framework/ui/edit.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"

#include <cstring>
#include <string>

namespace check_engine_dialogs {

using namespace tessel;
using namespace orvane;

using check::member;

std::string scene_name(const json_value& desc, const char* fallback)
{
    if (const json_value* n = member(desc, "name"))
        if (n->type == json_string)
            return n->text.c_str();
    return fallback;
}

// The scene's configuration (a reference the caller releases) with its engines added.
config_set* scene_engines(const json_value& desc, check::scene_builder& b)
{
    config_set* config = b.scene_config();
    if (config)
        config->add_ref();
    else {
        config = config_set::construct();
        config->add_ref();
    }
    if (const json_value* list = member(desc, "engines")) {
        if (list->type == json_array && config->engines) {
            json_value copy = *list;
            config->engines->add_from_json(copy);
        }
    }
    return config;
}

void name_widget(widget* w, const std::string& name)
{
    if (w)
        w->set_name(string(name.c_str()));
}

strong_ref<widget> make_engines_page(const json_value& desc, check::scene_builder& b)
{
    config_set* config = scene_engines(desc, b);
    const std::string name = scene_name(desc, "engines");
    settings_page_context c;
    c.config = config;
    strong_ref<ui_engines> page = make_ref<ui_engines>(c);
    page->set_name(string(name.c_str()));
    check::scene_builder* log = &b;
    page->on_changed = delegate<void()>([log, name] { log->log_line(name + " changed"); });
    page->build();
    name_widget(page->list, name + ".list");
    name_widget(page->filter_edit, name + ".filter");
    config_set::release(config);
    return strong_ref<widget>(page.get());
}

strong_ref<widget> make_engine_detail(const json_value& desc, check::scene_builder& b)
{
    config_set* config = scene_engines(desc, b);
    const std::string name = scene_name(desc, "detail");
    engine_detail_params p;
    p.config = config;
    if (const json_value* e = member(desc, "engine"))
        if (e->type == json_string)
            if (const engine_entry* found = config->engines->find(e->text.view()))
                p.entry = *found;
    if (const json_value* c = member(desc, "clone"))
        p.clone = c->type == json_bool && c->boolean ? 1 : 0;
    strong_ref<ui_engine_detail> dialog = make_ref<ui_engine_detail>(p);
    dialog->set_name(string(name.c_str()));
    check::scene_builder* log = &b;
    dialog->on_applied = delegate<void()>([log, name] { log->log_line(name + " applied"); });
    dialog->build();
    if (const json_value* page = member(desc, "page"))
        if (page->type == json_number)
            dialog->select_page(int32_t(page->number));
    name_widget(dialog->name_edit, name + ".name");
    name_widget(dialog->command_edit, name + ".command");
    name_widget(dialog->console, name + ".console");
    if (const json_value* d = member(desc, "detect"))
        if (d->type == json_bool && d->boolean)
            dialog->start_detection(ui_engine_detail::detect_protocol);
    config_set::release(config);
    return strong_ref<widget>(dialog.get());
}

check::scene_type_registrar engines_page_type("ui_engines", make_engines_page);
check::scene_type_registrar engine_detail_type("ui_engine_detail", make_engine_detail);

}  // namespace check_engine_dialogs
