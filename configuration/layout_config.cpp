/*
 * Reads and writes the window layouts. Two tables pair each file key with a member pointer of
 * window_layout, so one loop per table reads, writes or resets all of a layout's switches and
 * weights in table order. layout_config holds layout_count layouts and the index of the active
 * one. It stores them as "active_layout" and a "layouts" array through config_store, and writes
 * any pending change when it is destroyed.
 */
#include "configuration/layout_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

// Pairs a file key with a pointer to a bool member, so that one loop can serve every switch.
struct switch_key {
    const char* key;
    bool window_layout::*field;
};
struct weight_key {
    const char* key;
    double window_layout::*field;
};

// In the order the file lists them.
const switch_key switch_keys[] = {
    {"nav_bar_visible", &window_layout::nav_bar_visible},
    {"tab_bar_visible", &window_layout::tab_bar_visible},
    {"move_dock_visible", &window_layout::move_dock_visible},
    {"move_dock_bar_visible", &window_layout::move_dock_bar_visible},
    {"book_dock_visible", &window_layout::book_dock_visible},
    {"book_dock_bar_visible", &window_layout::book_dock_bar_visible},
    {"graph_dock_visible", &window_layout::graph_dock_visible},
    {"graph_dock_bar_visible", &window_layout::graph_dock_bar_visible},
    {"analysis_dock_visible", &window_layout::analysis_dock_visible},
    {"analysis_dock_bar_visible", &window_layout::analysis_dock_bar_visible},
    {"statusbar_visible", &window_layout::statusbar_visible},
};
// The weight keys, in file order. Only these are copied back by reset_proportions.
const weight_key weight_keys[] = {
    {"board_layout_prop", &window_layout::board_layout_prop},
    {"info_layout_prop", &window_layout::info_layout_prop},
    {"top_layout_prop", &window_layout::top_layout_prop},
    {"analysis_layout_prop", &window_layout::analysis_layout_prop},
    {"graph_layout_prop", &window_layout::graph_layout_prop},
    {"result_layout_prop", &window_layout::result_layout_prop},
    {"moves_layout_prop", &window_layout::moves_layout_prop},
    {"tour_sched_layout_prop", &window_layout::tour_sched_layout_prop},
    {"tour_cross_layout_prop", &window_layout::tour_cross_layout_prop},
};

// The lowest weight read_json accepts. A read value of 0 or -3 becomes 0.000001, so every weight
// stays above zero.
constexpr double smallest_weight = 0.000001;

// Returns the member only when it has the asked JSON type. A key that is missing or holds the
// wrong type leaves the field as it was.
const json_value* typed(const json_value& object, const char* key, int32_t type)
{
    const json_value* v = object.member(text_ref::from_chars(key, int32_t(std::strlen(key))));
    return v && v->type == type ? v : nullptr;
}

}  // namespace

void window_layout::reset_proportions()
{
    // A default-constructed layout supplies the weights; the visibility switches are left
    // unchanged.
    window_layout defaults;
    for (const weight_key& k : weight_keys)
        this->*k.field = defaults.*k.field;
}

void window_layout::read_json(const json_value& object)
{
    for (const switch_key& k : switch_keys) {
        if (const json_value* v = typed(object, k.key, json_bool))
            this->*k.field = v->boolean;
    }
    for (const weight_key& k : weight_keys) {
        const json_value* v = typed(object, k.key, json_number);
        // The self-comparison is false only for NaN, so NaN never reaches a field.
        if (v && v->number == v->number)
            this->*k.field = v->number < smallest_weight ? smallest_weight : v->number;
    }
}

json_value window_layout::to_json() const
{
    json_value object = json_value::make_object();
    // Every key is written, defaults included, so each layout object in the file is complete.
    for (const switch_key& k : switch_keys)
        config_put_bool(object, k.key, this->*k.field);
    for (const weight_key& k : weight_keys)
        config_put_number(object, k.key, this->*k.field);
    return object;
}

layout_config::~layout_config()
{
    if (save_pending())
        write();
}

void layout_config::read()
{
    config_read_record(*this, file_name);
}

void layout_config::read_json(const json_value& root)
{
    // Anything but a number selects the first layout.
    active_layout = 0;
    // Limits the index to 0 through layout_count - 1.
    config_read_int(root, "active_layout", active_layout, 0, layout_count - 1);
    // A file of one layout's keys at the top level still sets the first layout.
    layouts[0].read_json(root);
    // An object in the array is read after the top-level keys. For example, top-level
    // "nav_bar_visible": false followed by true in layouts[0] leaves true.
    if (const json_value* list = config_member(root, "layouts", json_array)) {
        // Array elements beyond layout_count are ignored. Layouts with no object in the array keep
        // their values.
        for (int32_t i = 0; i < list->items.count && i < layout_count; ++i) {
            if (list->items[i].type == json_object)
                layouts[i].read_json(list->items[i]);
        }
    }
}

json_value layout_config::to_json() const
{
    json_value root = json_value::make_object();
    config_put_number(root, "active_layout", active_layout);
    json_value list = json_value::make_array();
    // All layout_count layouts are written, so a later read fills every slot.
    for (const window_layout& layout : layouts)
        list.append(layout.to_json());
    config_put(root, "layouts", static_cast<json_value&&>(list));
    return root;
}

bool layout_config::write()
{
    // Stored with the label "layout"; file_state is shared with the destructor's save_pending
    // check.
    return config_store(to_json(), file_name, "layout", file_state);
}

}  // namespace orvane
