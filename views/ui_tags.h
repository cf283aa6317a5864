// ui_tags: the tag table of a game tab's game, one row per tag (name in bold, value),
// in the table's order. Enter or a double click opens a small modal editor for the
// value; Ok stores it (a "Result" value also sets the result code) and raises
// tag_changed; Cancel and Escape change nothing. The rows follow the tag count on
// every frame, so tags added elsewhere show without a call into the view.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class edit;
class listbox;
}  // namespace tessel

namespace orvane {

struct pgn_game;

class ui_tags : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_tags", 8);

    explicit ui_tags(pgn_game* game);
    ~ui_tags() override;

    void arrange() override;
    // The listed rows are the parts.
    int32_t part_count() const override;
    tessel::rect part_rect(int32_t j) const override;
    void build();

    // Opens the editor for the tag in that row; rows past the tag count are ignored.
    void edit_tag(int32_t row);
    // The editor's answer: 1 Ok, anything else Cancel.
    void apply_edit(int32_t result);

    tessel::delegate<void(const tessel::string&, const tessel::string&)> tag_changed;
    pgn_game* game = nullptr;  // one strong reference
    tessel::listbox* list = nullptr;

private:
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t colour);

    tessel::string edited_name;
    tessel::edit* editor = nullptr;  // the open editor's edit line, null when closed
    tessel::weak_ref editor_ref;
};

}  // namespace orvane
