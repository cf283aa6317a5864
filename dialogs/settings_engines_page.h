// ui_engines: the "Engines" page of the settings dialog. Lists the installed engines
// (name, and at the right the Elo when known and the protocol's first letter), with a
// filter, "+" to add an engine, "-" to remove the selected one after a question, and
// "clone"; Enter or a double click opens the selected engine's details. Adding,
// cloning and editing go through ui_engine_detail in a window of its own; when it has
// stored the engine, the page refills its list, marks the engine list for its deferred
// save ("config/engines.json.gz") and calls on_changed.
//
// A details dialog holds the page only by a weak reference: it may outlive the
// settings window. Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class button;
class edit;
class label;
class listbox;
}  // namespace tessel

namespace orvane {

struct engine_list;
struct engine_entry;
class ui_engine_detail;

class ui_engines : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_engines", 4);

    explicit ui_engines(const settings_page_context& c);
    ~ui_engines() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_engines"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void on_attached(tessel::widget* parent) override;

    void build();
    void fill();
    void update_count();
    void on_selection_changed();
    void on_activate_row(int32_t row);
    void add_engine();
    void clone_engine();
    void remove_engine();
    void on_remove_answer(int32_t code, const tessel::string& name);
    void on_details_applied();
    // Opens the details of the engine of that name (an empty entry when none).
    ui_engine_detail* open_details(const tessel::string& name, uint8_t clone, const char* title);

    tessel::delegate<void()> on_changed;
    config_set* config = nullptr;  // one strong reference
    engine_list* engines = nullptr;  // one strong reference
    tessel::widget* root = nullptr;
    tessel::listbox* list = nullptr;
    tessel::label* count_label = nullptr;
    tessel::edit* filter_edit = nullptr;
    tessel::button* add_button = nullptr;
    tessel::button* remove_button = nullptr;
    tessel::button* clone_button = nullptr;
};

}  // namespace orvane
