// ui_tour_overview: the content of the "Active tournament overview" window. One row per
// open tournament tab of the main window: the tournament's name, "active: %d" running
// games, "games: %d/%d" finished of scheduled, "log: yes|no" and "paused: yes|no";
// rows of tournaments with running games in bold and a blue tint. It reads the main
// window's tab list every frame and redraws the list only when a tab, a running count
// or a finished count changed; a double click asks the main window to select that
// tournament's tab (on_open_tab). It changes nothing itself.
//
// Main thread only. The main window outlives the overview window (its teardown closes it).
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class listbox;
}

namespace orvane {

struct config_set;
struct tab_record;

struct tour_overview_params {
    const tessel::array<tab_record>* tabs = nullptr;  // not owned
    config_set* config = nullptr;                     // a strong reference is taken
};

class ui_tour_overview : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_tour_overview", 4);

    explicit ui_tour_overview(const tour_overview_params& p);
    ~ui_tour_overview() override;

    void arrange() override;
    void update(const tessel::frame_time& t) override;
    void build();
    // The cells' texts of a listed row ("name", "active: 2", ...); false past the end.
    bool row_texts(int32_t row, tessel::string out[5]) const;
    void on_activate_row(int32_t row);

    tessel::delegate<void(uint64_t)> on_open_tab;
    const tessel::array<tab_record>* tabs;
    config_set* config;
    tessel::listbox* list = nullptr;
    tessel::array<uint64_t> tab_ids;
    tessel::array<int32_t> running_counts;
    tessel::array<int32_t> finished_counts;

private:
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t background,
                  uint32_t text);
};

}  // namespace orvane
