// ui_adjudication_settings: the "Adjudication" page of the settings dialog. It edits
// the ten sets of adjudication_config ("config/adjudication.json"): a name and the
// draw, resign, tablebase and move-count rules. The set buttons at the bottom choose
// the set shown; games and tournaments pick sets by number.
//
// Every slot always exists and is edited in place (no add, copy or delete). Choosing
// a set makes it the record's active set, shows it and stores it back (so values a
// control had to clamp are written at once). Every change of a control writes all
// fourteen values of the shown set from the controls, makes it the active set and
// marks the record dirty; no other set is touched. A value outside a control's range
// (a tb_max_men of 9 from the file) shows clamped and stays in the record until the
// set is next stored. Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "dialogs/settings_set_buttons.h"

namespace tessel {
class edit;
}

namespace orvane {

struct adjudication_config;

class ui_adjudication_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_adjudication_settings", 4);

    explicit ui_adjudication_settings(const settings_page_context& c);
    ~ui_adjudication_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_adjudication_settings"); }

    // Shows set `selected` without raising change events.
    void load();
    // Writes every control into set `selected`, makes it the active set, marks dirty.
    void store();
    // A set button: press it, show set i and store it.
    void select_set(int32_t i);

    adjudication_config* record = nullptr;  // one strong reference
    int32_t selected = 0;
    tessel::edit* name_edit = nullptr;
    tessel::checkbox* draw_check = nullptr;
    tessel::spinbox* draw_move_number_spin = nullptr;
    tessel::spinbox* draw_move_count_spin = nullptr;
    tessel::spinbox* draw_threshold_spin = nullptr;
    tessel::checkbox* resign_check = nullptr;
    tessel::spinbox* resign_move_count_spin = nullptr;
    tessel::spinbox* resign_threshold_spin = nullptr;
    tessel::checkbox* resign_both_check = nullptr;
    tessel::checkbox* tb_check = nullptr;
    tessel::spinbox* tb_max_men_spin = nullptr;
    tessel::checkbox* movecount_check = nullptr;
    tessel::spinbox* movecount_spin = nullptr;
    tessel::spinbox* movecount_threshold_spin = nullptr;
    settings_set_buttons set_buttons;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    tessel::checkbox* rule_check(const char* text);
    tessel::spinbox* rule_spin(const char* text, double min, double max, const char* suffix);
};

}  // namespace orvane
