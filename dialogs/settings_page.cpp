/*
 * Implements the settings_page base. build() makes the root layout and the column once, then calls
 * build_rows for the subclass's rows. Each helper creates its control from a field's current value
 * and only then binds a handler that stores into the field, calls mark_record_dirty() and runs the
 * after delegate. Fields are bound by address, so the record holding them must stay alive while
 * its controls can fire.
 */
#include "dialogs/settings_page.h"

#include "configuration/config_set.h"
#include "dialogs/form_layout.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

// Rounds half away from zero and clamps: 2.5 gives 3, -2.5 gives -3, NaN gives 0, and 1e10 gives
// INT32_MAX.
int32_t settings_round(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    if (r <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(r);
}

settings_page::settings_page(config_set* set) : config(set)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
}

settings_page::~settings_page()
{
    if (config)
        config_set::release(config);
    config = nullptr;
}

void settings_page::on_resize(const rect&)
{
    build();
    if (root)
        root->set_size(width(), height());
}

void settings_page::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void settings_page::build()
{
    // root doubles as the built flag; it is set right after form_page_root has set m_column, which
    // the row helpers used by build_rows need.
    if (root)
        return;
    strong_ref<layout> r = form_page_root(m_column);
    root = r.get();
    build_rows();
    // The free space below the rows.
    if (trailing_space)
        m_column->add(make_ref<spacer>().get(), size_weight(1));
    add_child(r.get());
    r->set_size(width(), height());
}

layout& settings_page::add_row(int32_t spacing, float height)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = 0;
    strong_ref<layout> row = layout::horizontal(p);
    m_column->add(row.get(), size_px(height));
    return *row;  // the column holds it
}

void settings_page::add_gap(float height) { m_column->add(make_ref<spacer>().get(), size_px(height)); }

label* settings_page::add_label(layout& row, const char* text, float width)
{
    label_params p;
    p.text = string(text);
    p.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> l = make_ref<label>(p);
    row.add(l.get(), size_px(width));
    return l.get();
}

checkbox* settings_page::add_check(layout& row, const char* text, bool& field, size_spec size, const char* tooltip,
                                   delegate<void()> after)
{
    checkbox_params p;
    p.text = string(text);
    // The checkbox shows 1 for a true field and 0 for a false one; the handler maps state 1 back
    // to true and anything else to false.
    p.state = field ? 1 : 0;
    strong_ref<checkbox> box = make_ref<checkbox>(p);
    if (tooltip)
        box->set_tooltip(tooltip);
    checkbox* b = box.get();
    bool* f = &field;
    // The handler reads the box's state through the captured pointer only when a change fires,
    // after construction is over.
    box->on_change = delegate<void()>([this, b, f, after] {
        *f = b->state == 1;
        mark_record_dirty();
        after();
    });
    row.add(b, size);
    return b;
}

spinbox* settings_page::make_spin(layout& row, bool integer, double value, double min, double max, const char* suffix)
{
    spinbox_params p;
    p.integer = integer ? 1 : 0;
    // The box is created at min, so its starting value is in range; set_value_silent then shows
    // the field's value without raising on_change.
    p.value = min;
    p.step = 1;
    p.page_step = 10;
    p.min = min;
    p.max = max;
    p.unit_scale = 1;
    if (suffix)
        p.suffix = string(suffix);
    strong_ref<spinbox> s = make_ref<spinbox>(p);
    p.destroy();
    // Shown within the range (and truncated); the field keeps its own value.
    s->set_value_silent(value);
    row.add(s.get(), size_weight(1));
    return s.get();
}

spinbox* settings_page::add_int_spin(layout& row, int32_t& field, double min, double max, const char* suffix,
                                     delegate<void()> after)
{
    spinbox* s = make_spin(row, true, field, min, max, suffix);
    int32_t* f = &field;
    s->on_change = delegate<void(double)>([this, f, after](double v) {
        *f = settings_round(v);
        mark_record_dirty();
        after();
    });
    return s;
}

spinbox* settings_page::add_real_spin(layout& row, double& field, double min, double max, const char* suffix,
                                      delegate<void()> after)
{
    spinbox* s = make_spin(row, false, field, min, max, suffix);
    double* f = &field;
    s->on_change = delegate<void(double)>([this, f, after](double v) {
        *f = v;
        mark_record_dirty();
        after();
    });
    return s;
}

combobox* settings_page::add_combo(layout& row, const char* const* texts, int32_t count, int32_t& field,
                                   delegate<void()> after)
{
    strong_ref<combobox> c = make_ref<combobox>(combobox_params());
    for (int32_t i = 0; i < count; ++i) {
        listbox_row r;
        r.text = string(texts[i]);
        c->list->add_row(r);
    }
    // Before the handler is bound: shows the row, raises nothing. A value without a
    // row selects none.
    if (field >= 0 && field < count)
        c->list->select(field);
    int32_t* f = &field;
    // The chosen row's index is stored as it is; the rows are in the order of texts.
    c->on_change = delegate<void(int32_t)>([this, f, after](int32_t index) {
        *f = index;
        mark_record_dirty();
        after();
    });
    row.add(c.get(), size_weight(1));
    return c.get();
}

}  // namespace orvane
