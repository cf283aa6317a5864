// ui_sprt_settings: the "Sprt" page of the settings dialog. It edits the ten SPRT
// parameter sets of sprt_config ("config/sprt.json"): a name and the four numbers of
// the test, Elo0 and Elo1 (the Elo differences of the two hypotheses) and alpha and
// beta (the two error rates). SPRT tournaments choose a set by number.
//
// Choosing a set with the buttons makes it the active set and loads it into the
// fields without storing anything into it. Every change (a spin box, or the name when
// committed) copies the name and all four numbers into the shown set and marks the
// record dirty.
//
// Alpha and beta range 0.001 to 0.499, so both lie strictly between 0 and 1 and their
// sum stays below 1: outside that the test's bounds ln(beta / (1 - alpha)) and
// ln((1 - beta) / alpha) are undefined or cross, and the test never decides or decides
// wrongly. Elo0 and Elo1 range -1000 to 1000. Elo0 not below Elo1 is stored as typed
// with the line "Elo0 must be below Elo1" under the fields; starting a tournament
// refuses such a set. A value from the file outside a range shows clamped and stays
// in the record until the set is stored. Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "dialogs/settings_set_buttons.h"

namespace tessel {
class edit;
class label;
}  // namespace tessel

namespace orvane {

struct sprt_config;

class ui_sprt_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_sprt_settings", 4);

    static constexpr double elo_min = -1000;
    static constexpr double elo_max = 1000;
    static constexpr double error_min = 0.001;
    static constexpr double error_max = 0.499;

    explicit ui_sprt_settings(const settings_page_context& c);
    ~ui_sprt_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_sprt_settings"); }

    // A set button: press it, make set a active and load it silently; marks dirty.
    void select_set(int32_t a);
    // The shown set := the name and the four spin boxes; marks dirty.
    void store_set();

    sprt_config* record = nullptr;  // one strong reference
    int32_t active = 0;
    tessel::edit* name_edit = nullptr;
    tessel::spinbox* elo0_spin = nullptr;
    tessel::spinbox* elo1_spin = nullptr;
    tessel::spinbox* alpha_spin = nullptr;
    tessel::spinbox* beta_spin = nullptr;
    tessel::label* warning = nullptr;  // "Elo0 must be below Elo1", hidden while they are in order
    settings_set_buttons set_buttons;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    void update_warning();
};

}  // namespace orvane
