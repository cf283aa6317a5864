// ui_promotion: the promotion chooser, a row of queen, rook, bishop and knight in the
// moving side's colour that fills the board's modal "Promote to:" window. The first
// left release over it raises `chosen` and closes the window; a release outside the
// four cells (the mouse is captured) chooses nothing.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace orvane {

struct appearance_config;

struct ui_promotion_params {
    appearance_config* appearance = nullptr;  // the chooser takes a strong reference
    uint8_t side = 0;
    tessel::rect rect = tessel::empty_rect;
};

class ui_promotion : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_promotion", 16);

    explicit ui_promotion(const ui_promotion_params& params);
    ~ui_promotion() override;

    // 5 queen, 4 rook, 3 bishop, 2 knight.
    tessel::delegate<void(int32_t)> chosen;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_promotion"); }
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_leave() override;
    void on_mouse_move(tessel::dpoint local, tessel::dpoint in_window) override;
    void draw(tessel::paint_context& pc) override;
    int32_t part_count() const override { return 4; }
    tessel::text_ref part_name(int32_t j) const override;
    tessel::rect part_rect(int32_t j) const override;

    // The cell under a local x, -1 outside the four (floor division, so a point just
    // left of the first cell is outside).
    int32_t cell_at(double x) const;

    float scale = 0.95f;
    int32_t hovered = -1;
    uint8_t side = 0;
    appearance_config* appearance = nullptr;
};

}  // namespace orvane
