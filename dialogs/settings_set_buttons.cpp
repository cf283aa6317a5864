/*
 * Lays out a block of numbered toggle buttons in rows and keeps their pointers in slot order.
 * build makes the rows and then fills them with buttons; press and pressed only walk the stored
 * array, so they act on the buttons of the latest build.
 */
#include "dialogs/settings_set_buttons.h"

#include "framework/ui/button.h"
#include "framework/ui/label.h"

namespace orvane {

using namespace tessel;

int32_t settings_valid_set(int32_t active, int32_t count) { return active >= 0 && active < count ? active : 0; }

void settings_set_buttons::build(layout& parent, int32_t count, int32_t per_row, const char* tooltip,
                                 int32_t pressed_slot, bool fill, delegate<void(int32_t)> on_select)
{
    if (per_row < 1)
        per_row = 1;
    layout_params bp;
    bp.spacing = 4;
    bp.margin = 0;
    strong_ref<layout> block = layout::vertical(bp);
    // Vertical layouts place their first child lowest: the last row goes in first.
    const int32_t rows = (count + per_row - 1) / per_row;
    // At most 16 rows are made; the loop below skips any button that would fall in a later row.
    layout* row_layouts[16] = {};
    for (int32_t r = rows - 1; r >= 0 && r < 16; --r) {
        layout_params rp;
        rp.spacing = 4;
        rp.margin = 0;
        strong_ref<layout> row = layout::horizontal(rp);
        block->add(row.get(), size_px(20));
        row_layouts[r] = row.get();
    }
    if (fill)
        block->add(make_ref<spacer>().get(), size_weight(1));
    // Emptied so that a second build keeps only the new buttons.
    buttons.resize(0);
    for (int32_t i = 0; i < count && i / per_row < 16; ++i) {
        button_params p;
        p.caption = string::format("%d", i);
        p.checked = i == pressed_slot ? 1 : 0;
        p.on_click = delegate<void()>([on_select, i] { on_select(i); });
        strong_ref<button> b = make_ref<button>(p);
        p.destroy();
        if (tooltip)
            b->set_tooltip(tooltip);
        // Slot i goes to row i / per_row, so slot 12 at 10 per row sits in row 1.
        row_layouts[i / per_row]->add(b.get(), size_weight(1));
        buttons.push(b.get());
    }
    // Without fill the height is the rows plus the gaps between them: 3 rows give 3 * 20 + 2 * 4 =
    // 68 pixels.
    parent.add(block.get(), fill ? size_weight(1) : size_px(float(rows * 20 + (rows - 1) * 4)));
}

void settings_set_buttons::press(int32_t slot)
{
    for (int32_t i = 0; i < buttons.count; ++i)
        buttons.data[i]->set_checked(i == slot);
}

int32_t settings_set_buttons::pressed() const
{
    for (int32_t i = 0; i < buttons.count; ++i)
        if (buttons.data[i]->checked)
            return i;
    return -1;
}

}  // namespace orvane
