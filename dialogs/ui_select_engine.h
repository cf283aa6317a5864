// ui_select_engine: the engine chooser. One row per engine of the engine list (name on
// the left, protocol on the right), sorted by name without regard to case, a filter
// line that lists only the engines whose names contain its text (any case), and the
// count "listed/all" below. Enter on the selected row or a double click on a row hands
// the row's engine name to `selected`; the chooser never closes itself, its owner
// closes the chooser's window once it has the name.
//
// The rows are read from the engine list when the view is built (its first resize or
// layout); later changes to the list are not shown. The filter line takes the keyboard
// focus when the chooser is attached to a window. Main thread only.
//
// Its child widgets are named "<name>.filter", "<name>.list" and "<name>.count" after
// the view's own name ("select-engine" when it has none).
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class edit;
class label;
class layout;
class listbox;
}  // namespace tessel

namespace orvane {

struct config_set;

class ui_select_engine : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_select_engine", 4);

    // Takes a strong reference of its own to the set (the caller keeps its own).
    explicit ui_select_engine(config_set* config);
    ~ui_select_engine() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void on_attached(tessel::widget* parent) override;
    void build();

    // Enter or a double click on row `row` (an index of the list's rows).
    void on_row_chosen(int32_t row);
    void update_count();

    tessel::delegate<void(const tessel::string&)> selected;
    tessel::layout* root = nullptr;
    config_set* config = nullptr;  // one strong reference
    tessel::listbox* list = nullptr;
    tessel::label* count_label = nullptr;
    tessel::edit* filter_edit = nullptr;

private:
    tessel::string child_name(const char* suffix) const;
};

}  // namespace orvane
