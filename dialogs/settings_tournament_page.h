// ui_tournament_settings: the "Tournament" page of the settings dialog. It edits
// tournament_config ("config/tournament.json"): the crosstable's kind, order and
// compact column, anomalies in the crosstable, which tournament files are written,
// automatic reloading, engine ratings in the tournament PGN, the event name in the
// crosstable footer and the unfair-opening rule.
//
// The three crosstable choices and "Show anomalies in crosstable" call on_changed after
// storing (the dialog moves the main window's handler in, which rebuilds the open
// tournaments' crosstables). The unfair-opening check box and its two spin boxes share
// one handler that stores the whole group from the three controls, so a value above a
// spin box's range read from the file stays in the record until one of the three is
// changed. Main thread only.
#pragma once

#include "dialogs/settings_page.h"

namespace orvane {

struct tournament_config;

class ui_tournament_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_tournament_settings", 4);

    explicit ui_tournament_settings(const settings_page_context& c);
    ~ui_tournament_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_tournament_settings"); }

    // The unfair-opening group from its three controls.
    void store_unfair_opening();

    // Empty until the dialog moves its delegate in.
    tessel::delegate<void()> on_changed;
    tournament_config* record = nullptr;  // one strong reference
    tessel::combobox* type_choice = nullptr;
    tessel::combobox* sort_choice = nullptr;
    tessel::combobox* compact_choice = nullptr;
    tessel::checkbox* unfair_box = nullptr;
    tessel::spinbox* unfair_moves_spin = nullptr;
    tessel::spinbox* unfair_threshold_spin = nullptr;

protected:
    void build_rows() override;
    void mark_record_dirty() override;
};

}  // namespace orvane
