// theme: the colour set every widget draws with, fourteen named colours read directly
// by the widgets plus a map of further names (the board colours among them) for the
// program's views. translation: the table of UI texts, source text to translated text,
// read from a language file.
//
// Main thread only; both are shared by reference.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string_map.h"

namespace tessel {

class stream;

class theme : public ref_counted {
public:
    // The dark defaults; light() gives the light ones.
    theme();
    static strong_ref<theme> light();
    static strong_ref<theme> dark();

    // One of the field names below sets that field; any other non-empty name sets the
    // map entry (names compared exactly).
    void set_color(text_ref name, uint32_t colour);
    // The map only: the fields are not found by name.
    uint32_t get_color(text_ref name, uint32_t default_colour) const;

    // Black when the mean of the linear-light red, green and blue is at least 0.5,
    // else white; alpha plays no part.
    static uint32_t contrast_color(uint32_t colour);
    // The colour at 163/255 of its light in linear light; alpha kept.
    uint32_t shade(uint32_t colour) const;
    // 163/255 of the colour plus 92/255 of highlight_target.
    uint32_t shade_highlight(uint32_t colour) const;
    // The disabled look of a colour: mixed about evenly with `disabled` in linear
    // light, alpha ((disabled alpha x 129) >> 8) + alpha / 2, then turned grey.
    uint32_t disabled_look(uint32_t colour) const;

    uint32_t background = 0xFF303034;
    uint32_t highlight_target = 0xFFFFFFFF;
    uint32_t button = 0xFF2D2D2D;
    uint32_t button_pushed = 0xFF4D4D4D;
    uint32_t button_over = 0xFF40506F;
    uint32_t disabled = 0xFFBCBCBC;
    uint32_t edit = 0xFF2D2D2D;
    uint32_t edit_sel = 0xFF0088D8;
    uint32_t edit_over = 0xFF80A0CF;
    uint32_t checkbox_checked = 0xFF30609F;
    uint32_t scrollbar = 0xFF8F8F8F;
    uint32_t listbox = 0xFF303030;
    uint32_t listbox_odd = 0xFF383838;
    uint32_t listbox_sel = 0xFF5070A0;
    hash_map<string, uint32_t> colors;

private:
    uint32_t shade_body(uint32_t colour, bool highlight) const;
};

class translation : public ref_counted {
public:
    // Replaces the table with the entries of a language file: text tokens (quoted
    // strings or words), each source optionally followed by "=", then the translation,
    // optionally followed by ";". False at the first token out of place (the entries
    // read so far stay) or when the stream cannot be read.
    bool load(stream& source, const string& name);
    // The translation of a source text, or null.
    const string* find(text_ref source) const;

    string_map entries;
};

}  // namespace tessel
