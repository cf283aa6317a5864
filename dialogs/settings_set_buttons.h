// settings_set_buttons: the numbered set buttons of the settings pages that edit a
// record of fixed set slots (adjudication, analysis engines, book, SPRT, time control).
// One toggle button per slot, captioned with its number counting from 0, in rows of
// equal buttons (the first row on top); the button of the slot shown is pressed, the
// others released. The pages decide what choosing a slot does.
//
// Main thread only.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/layout.h"

namespace tessel {
class button;
}

namespace orvane {

struct settings_set_buttons {
    tessel::array<tessel::button*> buttons;  // in slot order; owned by the widget tree

    // Adds to `parent` a vertical block holding `count` buttons in rows of `per_row`
    // (20 pixels high, spacing 4). With `fill` the block takes weight 1 and the rows
    // sit at its bottom; without, it is as high as its rows. Button `pressed` starts
    // pressed; a click calls on_select with the slot.
    void build(tessel::layout& parent, int32_t count, int32_t per_row, const char* tooltip, int32_t pressed,
               bool fill, tessel::delegate<void(int32_t)> on_select);
    // Presses the button of `slot` and releases the others.
    void press(int32_t slot);
    // The pressed slot, -1 for none.
    int32_t pressed() const;
    int32_t count() const { return buttons.count; }
};

// The slot a page shows for a record's active set: itself when it lies in 0 ..
// count - 1, else 0 (a damaged index is never shown or written back).
int32_t settings_valid_set(int32_t active, int32_t count);

}  // namespace orvane
