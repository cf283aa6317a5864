// ui_analysis_settings: the "Analysis" page of the settings dialog. It edits the
// sixteen analysis engine sets of analysis_config ("config/analysis.json"), each an
// ordered list of engine names: the analysis board starts the engines of the active
// set, the EPD runner preselects its first.
//
// The left list shows the set chosen with the set buttons under it; the right list
// every installed engine, sorted by name, with a filter. Double-clicking an installed
// engine appends it to the set (once); double-clicking a set entry removes it; "Move
// up" and "Move down" move the selected entry. Every such action stores the whole
// list into the set shown and marks the record dirty; only the set buttons change the
// active set. Names the engine list no longer has stay in their set until removed.
//
// The installed list does not follow the engine list by itself: whoever changes the
// list while the dialog is open calls refresh_installed (the dialog's
// engine_list_changed does). Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "dialogs/settings_set_buttons.h"

namespace tessel {
class button;
class edit;
class listbox;
}  // namespace tessel

namespace orvane {

struct analysis_config;
struct engine_list;

class ui_analysis_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_analysis_settings", 4);

    explicit ui_analysis_settings(const settings_page_context& c);
    ~ui_analysis_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_analysis_settings"); }

    // A set button: press it, make set i active and show it.
    void select_set(int32_t i);
    // The set shown := the selected list's rows, in order; marks the record dirty.
    void store();
    // Refills the installed list from the engine list, sorted; the filter stays.
    void refresh_installed();

    // The list actions (also reached by double clicks and the two buttons).
    void add_installed(int32_t row);
    void remove_selected_row(int32_t row);
    void move_selected(int32_t delta);

    analysis_config* record = nullptr;  // one strong reference
    engine_list* engines = nullptr;     // one strong reference, or null
    int32_t selected = 0;
    tessel::listbox* selected_list = nullptr;
    tessel::listbox* installed_list = nullptr;
    tessel::edit* filter_edit = nullptr;
    tessel::button* up_button = nullptr;
    tessel::button* down_button = nullptr;
    settings_set_buttons set_buttons;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    void show_set();
};

}  // namespace orvane
