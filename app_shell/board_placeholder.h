// board_placeholder: a plain chess board drawn from a position the owner keeps alive,
// standing in the board area until the board widget of the views folder is linked in.
// It shows the squares and a small disc per piece (white or black); no input.
#pragma once

#include "framework/ui/widget.h"

namespace orvane {

struct board;

class board_placeholder : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("board_placeholder", 16);

    explicit board_placeholder(const board* position) : position(position) {}
    tessel::text_ref type_name() const override { return tessel::text_ref::literal("board"); }
    void draw(tessel::paint_context& pc) override;

    const board* position;
};

}  // namespace orvane
