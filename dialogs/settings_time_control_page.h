// ui_tc_settings: the "Time control" page of the settings dialog. It edits the twenty
// time control sets of time_control_config ("config/time_control.json") with the
// time-control editor: the mode (tournament periods, fixed time per move, infinite),
// the fixed time, node and depth limits, the timeout margin (shown in milliseconds),
// the name, and up to four periods of moves, base time and increment. The info line
// shows the set as games and tournament dialogs describe it
// (time_control_set::format: "40/7200, 1800+30", "0.5/move", "infinite, depth 20").
//
// The set buttons choose the set shown and make it active; the set is loaded without
// storing anything. Every change (a limit, the committed name, a mode button, a period
// field, "+" or "-") copies the page's values into the shown set and marks the record
// dirty. Opening the page stores nothing: a value from the file outside its control's
// range shows clamped and stays in the record until the set is edited.
//
// The period rows are rebuilt at once when the set or the mode changes, and through
// the main-thread queue after "+" or "-" (the clicked button lives in the rows). A
// period's base may be shown in minutes ("min"): the spin box's unit scale converts,
// the record keeps seconds. Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "dialogs/settings_set_buttons.h"

namespace tessel {
class button;
class edit;
class label;
}  // namespace tessel

namespace orvane {

struct time_control_config;
struct time_control_set;

class ui_tc_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_tc_settings", 4);

    explicit ui_tc_settings(const settings_page_context& c);
    ~ui_tc_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_tc_settings"); }

    // A set button: press it, make set a active, load it silently; marks dirty.
    void select_set(int32_t a);
    // The limits and the name into the shown set; info line; marks dirty.
    void store_values();
    // Info line := the shown set's text.
    void update_info();
    // Enables and shows what the shown set's mode uses; info line.
    void update_mode();
    // Rebuilds the period rows of the shown set.
    void build_periods();

    // The handlers, public for tests and the benchmark.
    void on_mode(int32_t mode);
    void on_moves(int32_t i, double value);
    void on_base(int32_t i, tessel::spinbox* base, double value);
    void on_increment(int32_t i, double value);
    void on_minutes(int32_t i, tessel::spinbox* base, tessel::button* minutes);
    void on_insert_period(int32_t i);
    void on_remove_period(int32_t i);

    time_control_set* shown_set() const;

    time_control_config* record = nullptr;  // one strong reference
    int32_t active = 0;
    tessel::spinbox* fixed_time_spin = nullptr;
    tessel::spinbox* node_spin = nullptr;
    tessel::spinbox* depth_spin = nullptr;
    tessel::spinbox* margin_spin = nullptr;
    tessel::edit* name_edit = nullptr;
    tessel::label* info_label = nullptr;
    tessel::layout* period_box = nullptr;
    tessel::button* mode_buttons[3] = {};
    settings_set_buttons set_buttons;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    void load();
    void post_rebuild();
    void press_mode(int32_t mode);
    void add_period_row(int32_t i);
};

}  // namespace orvane
