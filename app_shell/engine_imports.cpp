// "Import engines from cutechess" and "Import engines from banksia": the user locates
// the other program's engine list (the file dialog starts in that program's folder
// under the application-data folder), the importer adds the engines the list does not
// have yet, a window reports how many, and the engine list is saved at once when any
// engine was added.
#include "app_shell/file_dialogs.h"
#include "app_shell/main_layout.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/engine_list_import.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/message_box.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

namespace {

// Keeps the configuration set alive for as long as the file dialog's handler lives.
struct config_hold {
    explicit config_hold(config_set* c) : config(c)
    {
        if (config)
            config->add_ref();
    }
    config_hold(const config_hold& other) : config_hold(other.config) {}
    config_hold& operator=(const config_hold&) = delete;
    ~config_hold()
    {
        if (config)
            config_set::release(config);
    }
    config_set* config;
};

}  // namespace

bool main_layout::import_engine_file(const string& file_name, bool banksia)
{
    if (!config || !config->engines)
        return false;
    const import_result r = banksia ? import_banksia_engines(*config->engines, file_name)
                                    : import_cutechess_engines(*config->engines, file_name);
    if (window* main = get_window())
        open_messagebox(main, "Import result", 500, 240,
                        string::format("imported %d/%d engines", int(r.imported), int(r.total)), messagebox_kind_ok,
                        false, "Import result");
    if (r.imported > 0)
        config->engines->save();
    return r.imported > 0;
}

void main_layout::import_engines(bool banksia)
{
    string folder = get_known_folder(known_folder_app_data);
    if (!folder.is_empty())
        folder = string(path::from_string(folder).append_cstr(banksia ? "BanksiaGUI" : "cutechess").c_str());
    config_hold hold(config);
    open_shell_file_dialog(*this, banksia ? "Locate banksiaengines.json" : "Locate engines.json", file_dialog_open,
                           "json files|*.json", folder,
                           delegate<bool(main_layout&, file_dialog&)>([banksia, hold](main_layout& ml, file_dialog& d) {
                               ml.import_engine_file(d.result_path(), banksia);
                               return true;
                           }));
}

}  // namespace orvane
