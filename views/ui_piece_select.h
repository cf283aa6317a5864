// ui_piece_select: the piece palette of the position set-up dialog, a column of the six
// white piece images (king at the bottom, pawn at the top). A click selects a cell or,
// on the selected one, deselects it; the dialog asks which piece type is selected.
#pragma once

#include "framework/ui/widget.h"

namespace orvane {

struct appearance_config;

struct ui_piece_select_params {
    appearance_config* appearance = nullptr;  // a strong reference is taken
    tessel::rect rect = tessel::empty_rect;
};

class ui_piece_select : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_piece_select", 16);

    explicit ui_piece_select(const ui_piece_select_params& params);
    ~ui_piece_select() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_piece_select"); }
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_leave() override;
    void on_mouse_move(tessel::dpoint local, tessel::dpoint in_window) override;
    void draw(tessel::paint_context& pc) override;
    int32_t part_count() const override { return 6; }
    tessel::text_ref part_name(int32_t j) const override;
    tessel::rect part_rect(int32_t j) const override;

    // 0 nothing, else 6 king .. 1 pawn.
    int32_t selected_type() const { return selected < 0 ? 0 : 6 - selected; }
    // The cell under a local y, -1 outside the six.
    int32_t cell_at(double y) const;

    float scale = 0.95f;
    int32_t hovered = -1;
    int32_t selected = 5;
    appearance_config* appearance = nullptr;
};

}  // namespace orvane
