// ui_recent: the "Recent files" window's view. It lists the recent files of the recent
// configuration by file name, shows the full path of the selected entry, opens an
// entry on activation (double click, Enter) and deletes the selected one with Del.
// The list is a copy taken when the view is built; deletes go to the owner at once
// through on_delete, which removes the path from the configuration.
//
// Main thread only.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class label;
class listbox;
}  // namespace tessel

namespace orvane {

struct config_set;

class ui_recent : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_recent", 2);

    explicit ui_recent(config_set* config);
    ~ui_recent() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_recent"); }
    void on_attached(tessel::widget* parent) override;
    void arrange() override;
    void build();

    // Row i: the window closes first, then the path goes to on_open.
    void open_row(int32_t row);
    // The selected row leaves the list and its path goes to on_delete.
    void delete_selected();
    void show_path();

    tessel::delegate<void(const tessel::string&)> on_open;
    tessel::delegate<void(const tessel::string&)> on_delete;

    tessel::widget* root_child = nullptr;
    config_set* config;
    tessel::array<tessel::string> paths;  // row i shows paths[i]
    tessel::listbox* list = nullptr;
    tessel::label* path_label = nullptr;
};

// What to do with a recent file that did not open: a path is forgotten only when its
// file is gone, since opening also fails for a tournament already open, a refused
// budget or an unknown extension.
bool forget_recent_file_after_failed_open(const tessel::string& path);

}  // namespace orvane
