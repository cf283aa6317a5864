// label: one line of text that may report clicks on it. spacer: an empty widget that
// only takes room in a layout and lets the mouse through.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

struct label_params {
    uint32_t flags = 0;  // ORed into the widget flags
    rect r = empty_rect;
    string text;
    delegate<void()> on_click;
    delegate<void()> on_double_click;
    // Releases the owned members (the record is the caller's).
    void destroy();
};

class label : public widget {
public:
    TESSEL_POOLED_CLASS("label", 16);

    // Takes the text and both delegates over from the record.
    explicit label(label_params& p);

    void on_mouse_button(int32_t button, uint8_t state) override;
    void draw(paint_context& pc) override;
    rect preferred_size(size2 hint) override;

    // Stores a different text and redraws; no new layout.
    void set_text(const string& text);

    delegate<void()> on_click;         // the left button released over the label
    delegate<void()> on_double_click;  // a left double click over the label
    string text;                       // untranslated; translated when drawn

    // The font of the text: the style override's, else slot 0.
    font* text_font() const;
    // False when drawing cuts the text: it is wider at the label's height than the
    // label, even narrowed as far as drawing narrows it. True without a font.
    bool shows_whole_text() const;
};

class spacer : public widget {
public:
    TESSEL_POOLED_CLASS("spacer", 16);
    spacer() { flags |= flag_mouse_transparent; }
    text_ref type_name() const override { return text_ref::literal("spacer"); }
};

}  // namespace tessel
