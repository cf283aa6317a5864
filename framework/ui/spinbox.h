// spinbox: an entry field for numbers, a single-line edit whose text always shows one
// value. The value is typed (and taken when the edit commits), stepped with Up, Down,
// PageUp, PageDown and the wheel, kept inside a range (none when min > max), forced to
// whole numbers when asked, shown in a chosen unit with a suffix (60 for minutes over
// a base unit of seconds), replaced by a special text for one value, and passed
// through a filter before it is stored.
//
// In integer mode values are clamped into the 32-bit range before they are truncated.
// Main thread only.
#pragma once

#include "framework/ui/edit.h"

namespace tessel {

struct spinbox_params {
    uint32_t flags = 0;
    uint8_t integer = 0;
    double value = 0;
    double step = 1;
    double page_step = 0;  // 0: ten steps
    double min = 0;
    double max = 0;
    double unit_scale = 1;
    string suffix;
    delegate<double(double)> filter;  // taken over; unbound: none
    void destroy()
    {
        suffix.clear();
        filter.reset();
    }
};

class spinbox : public edit {
public:
    TESSEL_POOLED_CLASS("spinbox", 16);

    explicit spinbox(spinbox_params& p);

    void on_wheel_steps(int32_t steps) override;
    void on_key(int32_t key, uint8_t pressed) override;

    // Sets the value (clamped, truncated, filtered) and calls on_change when it changed.
    void set_value(double x) { store(x, false); }
    void set_value_silent(double x) { store(x, true); }
    void set_special_text(double v, const string& t);
    void set_suffix(const string& t);
    // Changes the display unit: value and range become value x old / new.
    void set_unit_scale(double u);

    // Hides the edit's on_change (which tells of typing): this one tells of values.
    delegate<void(double)> on_change;
    delegate<double(double)> filter;
    double value = 0;
    double step;
    double page_step;
    double min;
    double max;
    uint8_t integer;
    double unit_scale;
    string suffix;
    double special_value = 0;
    string special_text;

    void refresh_text();

private:
    void store(double x, bool silent);
    void commit();
};

}  // namespace tessel
