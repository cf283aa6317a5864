/*
 * Keeps a numeric value and the edit's text in step. Every change of value, whether it comes from
 * keys, the wheel, the unit or typing, goes through store, and refresh_text rewrites the text from
 * the value. commit is bound to the edit's commit event, which the params also ask for on focus
 * loss. It parses the text back into a value, or puts the old text back when parsing fails.
 */
#include "framework/ui/spinbox.h"

#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"
#include "framework/ui/key_codes.h"

#include <cmath>

namespace tessel {

namespace {

// Only the flags are passed on, and the edit commits when it loses focus, so a typed value is
// taken without Enter.
edit_params edit_params_for(const spinbox_params& p)
{
    edit_params e;
    e.flags = p.flags;
    e.commit_on_focus_loss = 1;
    return e;
}

}  // namespace

spinbox::spinbox(spinbox_params& p)
    : edit(edit_params_for(p)),
      filter(static_cast<delegate<double(double)>&&>(p.filter)),
      value(p.value),
      step(p.step),
      page_step(p.page_step == 0 ? 10 * p.step : p.page_step),
      min(p.min),
      max(p.max),
      integer(p.integer),
      unit_scale(p.unit_scale),
      suffix(p.suffix)
{
    flags |= p.flags;
    // Typed text reaches the value only through commit; the field's text is then filled from the
    // starting value.
    on_commit.bind_method<&spinbox::commit>(this);
    refresh_text();
}

void spinbox::refresh_text()
{
    string shown;
    // The special text replaces the number only when the value matches and a text is set. Integer
    // mode prints without decimals; otherwise %lg gives the short form, e.g. 2.5.
    if (value == special_value && !special_text.is_empty()) {
        shown = string::from_text_ref(translate(special_text.view()));
    } else {
        shown = string::format(integer ? "%0.0lf" : "%lg", value);
        if (!suffix.is_empty()) {
            shown.append_chars(" ", 1);
            shown.append(string::from_text_ref(translate(suffix.view())));
        }
    }
    set_text(shown.view());
}

void spinbox::store(double x, bool silent)
{
    // When min > max there is no range. Clamping comes before truncation and the filter, so
    // whatever the filter returns is stored without clamping.
    if (!(min > max)) {
        if (x < min)
            x = min;
        else
            x = std::min(max, x);
    }
    if (integer) {
        // Into the 32-bit range first: a wider value would make the truncation undefined.
        if (std::isnan(x))
            x = 0;
        x = std::max(double(INT32_MIN), std::min(double(INT32_MAX), x));
        // Truncates toward zero: -2.7 becomes -2.
        x = double(int32_t(x));
    }
    if (!filter.is_empty())
        x = filter(x);
    // An unchanged value still rewrites the text, replacing what was typed; e.g. "5.0" is shown
    // again as "5".
    if (x == value) {
        refresh_text();
        return;
    }
    value = x;
    if (!silent)
        on_change(x);
    refresh_text();
    // Only a focused field moves its selection. The number part is selected, so typing replaces it
    // and keeps the suffix.
    if (!has_focus())
        return;
    if (suffix.is_empty() || (value == special_value && !special_text.is_empty())) {
        select_all();
    } else {
        clear_selection();
        // The number's length is the text less the translated suffix and the space before it; e.g.
        // "12 ms" is 5 characters, less 2 and 1, so the first 2 are selected.
        int32_t n = text.char_count() - string::from_text_ref(translate(suffix.view())).char_count() - 1;
        if (n < 0)
            n = 0;
        extend_selection(0, n);
        caret = n;
        show_caret();
    }
}

void spinbox::commit()
{
    // The special text, typed in any case, sets the special value.
    if (!special_text.is_empty() && text.compare_nocase(string::from_text_ref(translate(special_text.view()))) == 0) {
        set_value(special_value);
        return;
    }
    strong_ref<memory_stream> in = memory_stream::from_cstr(text.c_str());
    const char* message = nullptr;
    double x = read_real_flushed(*in, &message);
    // Text that does not parse is thrown away, and the last value is shown again.
    if (message) {
        refresh_text();
        return;
    }
    set_value(x);
}

void spinbox::on_key(int32_t key, uint8_t pressed)
{
    // Presses of the arrow and page keys step the value and never reach the edit; releases and all
    // other keys go on to it.
    if (pressed) {
        switch (key) {
        case key_up: set_value(value + step); return;
        case key_down: set_value(value - step); return;
        case key_page_up: set_value(value + page_step); return;
        case key_page_down: set_value(value - page_step); return;
        default: break;
        }
    }
    edit::on_key(key, pressed);
}

// A negative step count moves the value down.
void spinbox::on_wheel_steps(int32_t steps) { set_value(value + steps * step); }

void spinbox::set_special_text(double v, const string& t)
{
    special_value = v;
    special_text = t;
    refresh_text();
    redraw();
}

void spinbox::set_suffix(const string& t)
{
    if (t.equals(suffix))
        return;
    suffix = t;
    refresh_text();
}

void spinbox::set_unit_scale(double u)
{
    double old = unit_scale;
    if (u == old)
        return;
    // One conversion: the base value (value x old) shown in the new unit.
    unit_scale = u;
    // E.g. 120 in unit 1 switched to 60 gives 120 x 1 / 60 = 2.
    value = value * old / u;
    // A range with min > max means none, so it is left as it is.
    if (min <= max) {
        min = min * old / u;
        max = max * old / u;
    }
    refresh_text();
}

}  // namespace tessel
