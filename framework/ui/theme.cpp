/*
 * Builds the two stock themes, routes colour names to theme fields or to the extra map, and
 * derives contrast, shaded and disabled colours in linear light from shared lookup tables. Each
 * derivation calls build_colour_tables before reading the tables. Colours are 0xAARRGGBB, with
 * alpha in the top byte and blue in the low byte. A translation table is loaded from lexer tokens
 * of a language file into a string map.
 */
#include "framework/ui/theme.h"

#include "framework/core/buffered_stream.h"
#include "framework/core/lexer.h"
#include "framework/graphics/colour_tables.h"

namespace tessel {

theme::theme() = default;

// The dark theme is the member defaults unchanged.
strong_ref<theme> theme::dark() { return make_ref<theme>(); }

strong_ref<theme> theme::light()
{
    strong_ref<theme> t = make_ref<theme>();
    t->background = 0xFFFAFAFF;
    // Black here makes shade_highlight blend toward black instead of white.
    t->highlight_target = 0xFF000000;
    t->button = 0xFFFDFDFD;
    t->button_pushed = 0xFF4080BF;
    t->button_over = 0xFFC0E0FF;
    t->disabled = 0xFFBCBCBC;
    t->edit = 0xFFFFFFFF;
    t->edit_sel = 0xFF0088D8;
    t->edit_over = 0xFF80A0CF;
    t->checkbox_checked = 0xFF30609F;
    t->scrollbar = 0xFFF8F8F8;
    t->listbox = 0xFFFFFFFF;
    t->listbox_odd = 0xFFF8F8F8;
    t->listbox_sel = 0xFF30609F;
    return t;
}

void theme::set_color(text_ref name, uint32_t colour)
{
    // An empty name changes nothing, the map included.
    if (name.length == 0)
        return;
    struct field {
        text_ref name;
        uint32_t theme::*member;
    };
    // A name found in this table is written to its member and never reaches the map, so get_color
    // cannot read it back.
    static const field fields[] = {
        {text_ref::literal("background"), &theme::background},
        {text_ref::literal("highlight_target"), &theme::highlight_target},
        {text_ref::literal("button"), &theme::button},
        {text_ref::literal("button_pushed"), &theme::button_pushed},
        {text_ref::literal("button_over"), &theme::button_over},
        {text_ref::literal("disabled"), &theme::disabled},
        {text_ref::literal("edit"), &theme::edit},
        {text_ref::literal("edit_sel"), &theme::edit_sel},
        {text_ref::literal("edit_over"), &theme::edit_over},
        {text_ref::literal("checkbox_checked"), &theme::checkbox_checked},
        {text_ref::literal("scrollbar"), &theme::scrollbar},
        {text_ref::literal("listbox"), &theme::listbox},
        {text_ref::literal("listbox_odd"), &theme::listbox_odd},
        {text_ref::literal("listbox_sel"), &theme::listbox_sel},
    };
    for (const field& f : fields)
        if (f.name.equals(name)) {
            this->*f.member = colour;
            return;
        }
    colors.value_of(name) = colour;
}

uint32_t theme::get_color(text_ref name, uint32_t default_colour) const
{
    int32_t i = colors.find(name);
    // A name missing from the map returns the caller's default.
    return i >= 0 ? colors.entries.data[i].value : default_colour;
}

uint32_t theme::contrast_color(uint32_t c)
{
    build_colour_tables();
    // The mean of the three channels in linear light. Mid-grey 0x808080 is about 0.22 linear,
    // below 0.5, so it gets white.
    float m = (srgb_to_linear_table[(c >> 16) & 255] + srgb_to_linear_table[(c >> 8) & 255] +
               srgb_to_linear_table[c & 255]) *
              0.33333334f;
    return m >= 0.5f ? 0xFF000000u : 0xFFFFFFFFu;
}

uint32_t theme::shade_body(uint32_t c, bool highlight) const
{
    build_colour_tables();
    uint32_t out = c & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        uint8_t x = uint8_t(c >> shift);
        uint8_t h = highlight ? uint8_t(highlight_target >> shift) : 0;
        // Per channel, x is scaled to 163/255 and the highlight channel to 92/255 in linear light,
        // then summed through the table; without highlight, h is 0.
        uint8_t a = linear_scale_table[163][x];
        uint8_t b = linear_scale_table[92][h];
        out |= uint32_t(linear_sum_table[a][b]) << shift;
    }
    return out;
}

uint32_t theme::disabled_look(uint32_t c) const
{
    build_colour_tables();
    uint32_t d = disabled;
    uint32_t mixed = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        uint8_t a = linear_scale_table[127][uint8_t(c >> shift)];
        uint8_t b = linear_scale_table[128][uint8_t(d >> shift)];
        mixed |= uint32_t(linear_sum_table[a][b]) << shift;
    }
    // Roughly half of each alpha: two opaque inputs give 128 + 127 = 255, and the clamp caps any
    // larger sum.
    uint32_t alpha = (((d >> 24) * 129) >> 8) + ((c >> 24) >> 1);
    if (alpha > 255)
        alpha = 255;
    // The mixed colour becomes a grey with the same mean linear light, rounded half away from zero
    // and clamped to 0..255.
    float sum = srgb_to_linear(float((mixed >> 16) & 255) / 255.0f) + srgb_to_linear(float((mixed >> 8) & 255) / 255.0f) +
                srgb_to_linear(float(mixed & 255) / 255.0f);
    double g = double(linear_to_srgb(sum * (1.0f / 3.0f))) * 255.0;
    int32_t gray = int32_t(g < 0 ? g - 0.5 : g + 0.5);
    if (gray < 0)
        gray = 0;
    if (gray > 255)
        gray = 255;
    return alpha << 24 | uint32_t(gray) << 16 | uint32_t(gray) << 8 | uint32_t(gray);
}

uint32_t theme::shade(uint32_t c) const { return shade_body(c, false); }
uint32_t theme::shade_highlight(uint32_t c) const { return shade_body(c, true); }

// ---------------------------------------------------------------------------------------

namespace {

// Strings of both quote kinds and keywords count as texts.
bool next_text(lexer& lex, lexer_token& t, int32_t& kind)
{
    // kind ends up as the token's actual kind, so the caller can tell end of input from a stray
    // token.
    kind = lex.next(t);
    t.keywords_as_identifiers();
    kind = t.kind;
    return kind == lex_identifier;
}

}  // namespace

bool translation::load(stream& source, const string& name)
{
    buffered_stream buffered(&source, 8192);
    lexer lex(3);
    if (!lex.attach(buffered, name))
        return false;
    // Cleared only after attach succeeds, so a stream that cannot be attached leaves the old
    // table.
    entries.clear();
    for (;;) {
        lexer_token t;
        int32_t kind;
        // End of input where a source text would start is success; any other non-text token fails.
        if (!next_text(lex, t, kind))
            return kind == lex_end;
        string from = string::from_text_ref(t.view());
        // The "=" between source and translation is optional.
        if (lex.peek_type() == lex_assign)
            lex.next(t);
        if (!next_text(lex, t, kind))
            return false;
        // A repeated source keeps the later translation.
        entries.value_of(from) = string::from_text_ref(t.view());
        lex.accept(lex_semicolon);
    }
}

const string* translation::find(text_ref source) const
{
    int32_t i = entries.find(source);
    // Null for an unknown source; otherwise the pointer points into the map's own storage.
    return i >= 0 ? &entries.entries.data[i].value : nullptr;
}

}  // namespace tessel
