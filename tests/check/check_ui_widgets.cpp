// ui-snapshot scene types of the toolkit's controls (label, button, checkbox,
// scrollbar, splitter, listbox, combobox, tab_dock, menubar), their dump fields,
// `set` properties, the `rows NAME` script command and the built-in scene `widgets`
// that shows every control in its interesting states.
#include "framework/core/json_value.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/font.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/menu.h"
#include "framework/ui/menubar.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/splitter.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window_backend.h"
#include "tests/check/check_ui.h"
#include "tests/check/pam_write.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

namespace check_ui_widgets {

using check::fmt_9g;
using check::name_of;
using check::quoted;

// Writes the two corners as "x0,y0,x1,y1", not a width and height: a rect from 2,3 to 10,7 becomes
// "2,3,10,7".
std::string rect_text(const rect& r)
{
    return std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," + std::to_string(r.y1);
}

using check::member;

// A missing key gives the fallback, and so does a present value for which get_int yields nothing.
// A scene can leave out any integer field and get the caller's default.
int32_t int_of(const json_value& desc, const char* key, int32_t fallback)
{
    const json_value* v = member(desc, key);
    if (!v)
        return fallback;
    return v->get_int().value_or(fallback);
}

// Only a JSON number counts. A quoted "5" or a bool falls back, so numeric scene fields must be
// written as plain numbers.
double number_of(const json_value& desc, const char* key, double fallback)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_number ? v->number : fallback;
}

// A missing key reads as false, and a JSON bool is used as it is. Anything else counts as true
// only when it reads as a nonzero integer, so 1 is true and 0 or a string is false.
bool bool_of(const json_value& desc, const char* key)
{
    const json_value* v = member(desc, key);
    if (!v)
        return false;
    if (v->type == json_bool)
        return v->boolean;
    return v->get_int().value_or(0) != 0;
}

// A missing key or a value of any other JSON type yields an empty string rather than an error.
string text_of(const json_value& desc, const char* key)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_string ? v->text : string();
}

// Gives "-" for a spec without a name. Callers compare against "-" to skip naming, and the name
// otherwise prefixes the names of sub-widgets such as "combo.list" or "dock.tab0".
std::string spec_name(const json_value& desc)
{
    string n = text_of(desc, "name");
    return n.is_empty() ? std::string("-") : std::string(n.c_str());
}

// --- listbox -------------------------------------------------------------------------------

// A list box of a scene: logs its events; a virtual one lists row I when the decimal
// index contains the filter text and draws "row I".
class scene_listbox : public listbox {
public:
    TESSEL_POOLED_CLASS("check_scene_listbox", 16);
    // Keeps only the builder's address without owning it, so the builder must outlive the list box
    // and its logging callbacks.
    scene_listbox(listbox_params& p, check::scene_builder& b) : listbox(p), builder(&b) {}
    check::scene_builder* builder;
};

// Each item is either a plain string, which sets the text only, or an object whose missing fields
// default to alpha 255, font slots 0 and tag 0. Any other item stops the loop and returns the
// refusal. Rows added before the bad item stay in the list.
bool add_rows(listbox* l, const json_value& rows, check::scene_builder& b)
{
    for (const json_value& r : rows.items) {
        listbox_row row;
        if (r.type == json_string) {
            row.text = r.text;
        } else if (r.type == json_object) {
            row.text = text_of(r, "text");
            row.detail = text_of(r, "detail");
            row.text_alpha = int_of(r, "text_alpha", 255);
            row.text_font = int_of(r, "text_font", 0);
            row.detail_font = int_of(r, "detail_font", 0);
            row.tag = int_of(r, "tag", 0);
        } else {
            return b.refuse("a row is a text or an object");
        }
        l->add_row(row);
    }
    return true;
}

// Each list event becomes a log line led by the widget's name, such as "list activate 3". The
// callbacks hold raw pointers, so the list and the builder must outlive them.
void bind_list_log(listbox* l, check::scene_builder* b)
{
    // The selection is read from the list when the event fires, because this event carries no row
    // index of its own.
    l->on_select_changed = delegate<void()>([l, b] { b->log_line(name_of(l) + " select " + std::to_string(l->selected_row())); });
    l->on_activate = delegate<void(int32_t)>([l, b](int32_t r) { b->log_line(name_of(l) + " activate " + std::to_string(r)); });
    l->on_escape = delegate<void(int32_t)>([l, b](int32_t r) { b->log_line(name_of(l) + " escape " + std::to_string(r)); });
    l->on_double_click =
        delegate<void(int32_t)>([l, b](int32_t r) { b->log_line(name_of(l) + " double_click " + std::to_string(r)); });
    // The filter is logged quoted, so a script can tell an empty filter from a missing line.
    l->on_filter_changed = delegate<void()>([l, b] { b->log_line(name_of(l) + " filter " + quoted(l->filter)); });
}

// Builds a list box from its "options" names, optional virtual rows and literal rows. Any failure
// refuses and returns an empty reference, so no widget is made.
strong_ref<widget> make_listbox(const json_value& desc, check::scene_builder& b)
{
    listbox_params p;
    if (const json_value* o = member(desc, "options"))
        for (const json_value& n : o->items) {
            std::string k = n.text.c_str();
            // Maps each option name to the address of its one-byte flag in the params, so one
            // assignment below serves every option. A name outside the six gives null.
            uint8_t* bit = k == "virtual" ? &p.options.is_virtual
                           : k == "always_show_scrollbar" ? &p.options.always_show_scrollbar
                           : k == "translate_text" ? &p.options.translate_text
                           : k == "no_keyboard" ? &p.options.no_keyboard
                           : k == "plain_rows" ? &p.options.plain_rows
                           : k == "popup" ? &p.options.popup
                                          : nullptr;
            if (!bit) {
                b.refuse("unknown list box option " + k);
                return {};
            }
            *bit = 1;
        }
    // Any "virtual_rows" of 0 or more turns on virtual mode even without the "virtual" option. The
    // default of -1 leaves the mode to the options.
    int32_t virtual_rows = int_of(desc, "virtual_rows", -1);
    if (virtual_rows >= 0)
        p.options.is_virtual = 1;
    strong_ref<scene_listbox> l = make_ref<scene_listbox>(p, b);
    bind_list_log(l.get(), &b);
    if (virtual_rows >= 0) {
        listbox* raw = l.get();
        raw->is_row_listed = delegate<bool(int32_t)>([raw](int32_t i) {
            return std::to_string(i).find(raw->filter.c_str()) != std::string::npos;
        });
        // Draws "row I" fitted into the row rect with font slot 0. The background colour argument
        // is ignored, and when fit_text fails the row is left without text.
        raw->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
            [raw](paint_context& pc, int32_t i, const rect& r, uint32_t, uint32_t text_colour) {
                std::string t = "row " + std::to_string(i);
                text_ref tr = text_ref::from_chars(t.c_str(), int32_t(t.size()));
                font* f = raw->get_font(0);
                fitted_text ft;
                if (fit_text(ft, f, tr, r, 0.0f, 1.0f))
                    draw_fitted_text(*pc.cv, f, tr, ft, text_colour);
            });
        // Adds one placeholder per virtual row, so row count and scrolling work without any stored
        // text.
        for (int32_t i = 0; i < virtual_rows; ++i)
            raw->add_virtual_row(false);
    }
    // Literal rows are appended after any virtual rows.
    if (const json_value* rows = member(desc, "rows"))
        if (!add_rows(l.get(), *rows, b))
            return {};
    return strong_ref<widget>(l.get());
}

// --- simple controls -----------------------------------------------------------------------

strong_ref<widget> make_label(const json_value& desc, check::scene_builder& b)
{
    // Logs both single and double clicks, so a script can check which one a given mouse sequence
    // produced.
    label_params p;
    p.text = text_of(desc, "text");
    strong_ref<label> l = make_ref<label>(p);
    label* raw = l.get();
    check::scene_builder* log = &b;
    raw->on_click = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " click"); });
    raw->on_double_click = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " double_click"); });
    return strong_ref<widget>(raw);
}

// Copies the button fields from the spec. Missing numbers become 0, a missing icon becomes an
// empty name, and the icon scale defaults to 0.7. "checked" accepts a bool or a nonzero integer.
void fill_button_params(button_params& p, const json_value& desc)
{
    p.caption = text_of(desc, "caption");
    p.checked = bool_of(desc, "checked") ? 1 : 0;
    p.border_sides = int_of(desc, "border_sides", 0);
    p.pad_left = int_of(desc, "pad_left", 0);
    p.pad_right = int_of(desc, "pad_right", 0);
    p.font_slot = int_of(desc, "font_slot", 0);
    p.icon_name = text_of(desc, "icon");
    p.icon_scale = float(number_of(desc, "icon_scale", 0.7));
}

strong_ref<widget> make_button(const json_value& desc, check::scene_builder& b)
{
    button_params p;
    fill_button_params(p, desc);
    strong_ref<button> bt = make_ref<button>(p);
    button* raw = bt.get();
    check::scene_builder* log = &b;
    raw->on_click = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " click"); });
    // The icon-click handler is bound only when the spec asks for it, so other buttons keep
    // whatever on_icon_click the button starts with.
    if (bool_of(desc, "icon_click"))
        raw->on_icon_click = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " icon_click"); });
    return strong_ref<widget>(raw);
}

strong_ref<widget> make_checkbox(const json_value& desc, check::scene_builder& b)
{
    checkbox_params p;
    p.text = text_of(desc, "text");
    // The state is a plain integer. The built-in scene uses 1 for on, 0 for off and -1 for the
    // mixed box, and each change is logged with the new value.
    p.state = int_of(desc, "state", 0);
    strong_ref<checkbox> c = make_ref<checkbox>(p);
    checkbox* raw = c.get();
    check::scene_builder* log = &b;
    raw->on_change =
        delegate<void()>([raw, log] { log->log_line(name_of(raw) + " change " + std::to_string(raw->state)); });
    return strong_ref<widget>(raw);
}

strong_ref<widget> make_scrollbar(const json_value& desc, check::scene_builder& b)
{
    scrollbar_params p;
    p.horizontal = bool_of(desc, "horizontal") ? 1 : 0;
    p.position = number_of(desc, "position", 0);
    // The range is taken only from an array of exactly two items. Any other length leaves the
    // params' own range.
    if (const json_value* r = member(desc, "range"))
        if (r->items.count == 2) {
            p.range[0] = r->items.data[0].number;
            p.range[1] = r->items.data[1].number;
        }
    strong_ref<scrollbar> s = make_ref<scrollbar>(p);
    scrollbar* raw = s.get();
    check::scene_builder* log = &b;
    // Changes log the position after the change, and wheel events log the amount, both through
    // fmt_9g so the numbers print the same way in every log.
    raw->on_change = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " change " + fmt_9g(raw->position())); });
    raw->on_wheel = delegate<void(double)>([raw, log](double n) { log->log_line(name_of(raw) + " wheel " + fmt_9g(n)); });
    return strong_ref<widget>(raw);
}

strong_ref<widget> make_splitter(const json_value&, check::scene_builder&)
{
    // A splitter takes nothing from its spec, so both arguments are ignored.
    return strong_ref<widget>(make_ref<splitter>().get());
}

strong_ref<widget> make_combobox(const json_value& desc, check::scene_builder& b)
{
    combobox_params p;
    p.popup_width = int_of(desc, "popup_width", 0);
    p.align_right = bool_of(desc, "align_right") ? 1 : 0;
    strong_ref<combobox> c = make_ref<combobox>(p);
    combobox* raw = c.get();
    std::string name = spec_name(desc);
    // The drop-down list gets the name "NAME.list", such as "combo.list", so set and rows commands
    // can reach it directly. An unnamed combobox leaves the list unnamed.
    if (name != "-")
        raw->list->set_name(string((name + ".list").c_str()));
    if (const json_value* rows = member(desc, "rows"))
        if (!add_rows(raw->list.get(), *rows, b))
            return {};
    // Selects a row without the usual notice and copies that row's text into the box: "selected":
    // 1 in the built-in scene shows "Gauntlet". An index with no row selects but leaves the text
    // alone.
    int32_t selected = int_of(desc, "selected", -1);
    if (selected >= 0) {
        raw->list->select_silent(selected);
        if (const listbox_row* r = raw->list->row(selected))
            raw->text = r->text;
    }
    // Presence is tested, not content, so an explicit "text" always wins over the selected row's
    // text, even when it is empty.
    if (member(desc, "text"))
        raw->text = text_of(desc, "text");
    check::scene_builder* log = &b;
    // The log line carries the row index passed by the combobox, not the text.
    raw->on_change = delegate<void(int32_t)>([raw, log](int32_t r) { log->log_line(name_of(raw) + " change " + std::to_string(r)); });
    return strong_ref<widget>(raw);
}

// --- tab dock ------------------------------------------------------------------------------

// A tab dock of a scene: its scene children go into the page area; the pages of each
// tab are named widgets, registered at the first frame.
class scene_tab_dock : public tab_dock {
public:
    TESSEL_POOLED_CLASS("check_scene_tab_dock", 16);
    scene_tab_dock(const tab_dock_params& p, check::scene_builder& b) : tab_dock(p), builder(&b) {}

    // Before build has made the root and the page area, and for the root itself, children go to
    // the plain widget list. After that, every scene child lands in the page area with weight 1,
    // where on_first_update turns named ones into tab pages.
    bool add_child(widget* c) override
    {
        if (!root || c == root || !page_area)
            return widget::add_child(c);
        return page_area->add(c, size_weight(1));
    }

    // Page widgets are looked up by name only at the first frame, because the scene adds the
    // dock's children after make_tab_dock returns. List j holds the pages of tab j. Unknown names
    // and lists whose tab no longer exists are skipped.
    void on_first_update(const frame_time&) override
    {
        for (size_t j = 0; j < page_names.size(); ++j)
            for (const std::string& n : page_names[j])
                if (widget* w = builder->widget_named(n))
                    if (j < size_t(tabs.count))
                        add_page_widget(w, tabs.data[j]);
    }

    check::scene_builder* builder;
    // One list of page names per tab, in the order the tabs were added by make_tab_dock.
    std::vector<std::vector<std::string>> page_names;
    std::vector<strong_ref<widget>> early_children;
};

void bind_close_icon(tab_dock* d, button* tab, check::scene_builder* log)
{
    // The tab's index is found by a scan at click time, because earlier closes shift the indices.
    // With tabs Game 1 at 2 and Game 2 at 3, closing Game 1 logs "closed 2", and closing Game 2
    // afterwards also logs "closed 2". A tab that is not found logs -1.
    tab->on_icon_click = delegate<void()>([d, tab, log] {
        int32_t j = -1;
        for (int32_t i = 0; i < d->tabs.count; ++i)
            if (d->tabs.data[i] == tab)
                j = i;
        // The line is built before remove_tab and written after it, so it records the index the
        // tab had before it went.
        std::string line = name_of(d) + " closed " + std::to_string(j);
        d->remove_tab(tab);
        log->log_line(line);
    });
}

strong_ref<widget> make_tab_dock(const json_value& desc, check::scene_builder& b)
{
    tab_dock_params p;
    // The page area and the pick list are off unless the spec asks for them.
    p.has_page_area = bool_of(desc, "page_area") ? 1 : 0;
    p.has_pick_list = bool_of(desc, "pick_list") ? 1 : 0;
    strong_ref<scene_tab_dock> d = make_ref<scene_tab_dock>(p, b);
    // Named before the parts are built, so that they carry the dock's name.
    std::string name = spec_name(desc);
    if (name != "-")
        d->set_name(string(name.c_str()));
    // Tabs are added only after build, and add_child relies on the root and page area that build
    // is expected to create.
    d->build();
    if (const json_value* tabs = member(desc, "tabs"))
        for (const json_value& t : tabs->items) {
            button_params bp;
            bp.caption = text_of(t, "caption");
            bool close = bool_of(t, "close_icon");
            if (close) {
                // Closable tabs get the close icon, with 16 pixels of right padding to keep the
                // caption clear of it.
                bp.icon_name = "*simple_tab_close";
                bp.pad_right = 16;
            }
            button* tab = d->add_tab(bp, false);
            // Names the tab "NAME.tabK", K being its index just after adding: the third tab of
            // "dock" becomes "dock.tab2". An unnamed dock gives "-.tab2".
            tab->set_name(string((name + ".tab" + std::to_string(d->tabs.count - 1)).c_str()));
            if (close)
                bind_close_icon(d.get(), tab, &b);
            // A list is pushed even when the tab has no pages, so page_names stays aligned with
            // the tab indices that on_first_update uses.
            std::vector<std::string> pages;
            if (const json_value* pg = member(t, "pages"))
                for (const json_value& n : pg->items)
                    pages.push_back(n.text.c_str());
            d->page_names.push_back(pages);
        }
    return strong_ref<widget>(d.get());
}

// --- menu bar ------------------------------------------------------------------------------

strong_ref<widget> make_menubar(const json_value& desc, check::scene_builder& b)
{
    strong_ref<menubar> bar = make_ref<menubar>();
    std::string name = spec_name(desc);
    if (const json_value* menus = member(desc, "menus"))
        for (const json_value& m : menus->items) {
            menubar_item item;
            item.caption = text_of(m, "title");
            item.items = make_ref<menu>();
            // Each drop-down menu is named "NAME.menuK", K being the count of menus already added
            // and so its index: File in the built-in scene becomes "menu.menu0".
            item.items->set_name(string((name + ".menu" + std::to_string(bar->items.count)).c_str()));
            if (const json_value* its = member(m, "items"))
                for (const json_value& id : its->items) {
                    // A "-" entry becomes a separator. Every other string is taken as a command id
                    // and stored in the item, with the caption and shortcut left to the command.
                    if (id.text.equals_cstr("-")) {
                        item.items->add_separator();
                        continue;
                    }
                    menu_item mi;
                    mi.command = id.text;
                    item.items->add_item(mi);
                }
            bar->add(item);
        }
    menubar* raw = bar.get();
    check::scene_builder* log = &b;
    // The opened menu is matched by pointer to its index: opening View logs "menu open 1". A menu
    // that belongs to no item logs nothing.
    raw->on_open = delegate<void(menu*)>([raw, log](menu* m) {
        for (int32_t j = 0; j < raw->items.count; ++j)
            if (raw->items.data[j].items.get() == m)
                log->log_line(name_of(raw) + " open " + std::to_string(j));
    });
    return strong_ref<widget>(raw);
}

// Each registrar object maps a scene "type" string to its factory, so a spec's type picks which
// make_ function builds it.
check::scene_type_registrar label_type("label", make_label);
check::scene_type_registrar button_type("button", make_button);
check::scene_type_registrar checkbox_type("checkbox", make_checkbox);
check::scene_type_registrar scrollbar_type("scrollbar", make_scrollbar);
check::scene_type_registrar splitter_type("splitter", make_splitter);
check::scene_type_registrar listbox_type("listbox", make_listbox);
check::scene_type_registrar combobox_type("combobox", make_combobox);
check::scene_type_registrar tab_dock_type("tab_dock", make_tab_dock);
check::scene_type_registrar menubar_type("menubar", make_menubar);

// --- dump ----------------------------------------------------------------------------------

std::string pref_text(widget* w)
{
    // Asks for the preferred size under a zero constraint and prints the size as "width,height"
    // from the returned rect.
    rect p = w->preferred_size(size2{0, 0});
    return std::to_string(p.x1 - p.x0) + "," + std::to_string(p.y1 - p.y0);
}

// Appends type-specific fields to a widget's dump line. Only the first class in this chain that
// matches decides the fields, and widgets matching none get no extra fields.
void dump_fields(widget* w, std::string& out)
{
    if (auto* l = dynamic_cast<label*>(w)) {
        out += " text=" + quoted(l->text) + " pref=" + pref_text(l);
    } else if (auto* b = dynamic_cast<button*>(w)) {
        out += " caption=" + quoted(b->caption) + " checked=" + std::to_string(b->checked) +
               " border=" + std::to_string(b->border_sides) + " icon_hovered=" + std::to_string(b->icon_hovered) +
               " pref=" + pref_text(b);
    } else if (auto* c = dynamic_cast<checkbox*>(w)) {
        // The box rect is converted to window coordinates, so scripts can click it directly.
        out += " state=" + std::to_string(c->state) + " box=" + rect_text(c->rect_to_window(c->box_rect()));
    } else if (auto* s = dynamic_cast<scrollbar*>(w)) {
        out += " pos=" + fmt_9g(s->position()) + " range=" + fmt_9g(s->minimum) + "," + fmt_9g(s->maximum) +
               " thumb=" + rect_text(s->rect_to_window(s->thumb_rect()));
    } else if (auto* sp = dynamic_cast<splitter*>(w)) {
        out += " dragging=" + std::to_string(sp->dragging);
    } else if (auto* lb = dynamic_cast<listbox*>(w)) {
        // A list box without a scrollbar reports position 0 and range 0,0 instead of failing.
        drange r = lb->bar ? lb->bar->range() : drange{0, 0};
        out += " rows=" + std::to_string(lb->get_row_count()) + " listed=" + std::to_string(lb->listed_count()) +
               " sel=" + std::to_string(lb->selected_row()) + " hover=" + std::to_string(lb->hover_row) +
               " pos=" + fmt_9g(lb->bar ? lb->bar->position() : 0) + " range=" + fmt_9g(r.min) + "," + fmt_9g(r.max) +
               " scrollbar=" + std::to_string(lb->scrollbar_visible() ? 1 : 0) + " slots=" + std::to_string(lb->slots.count);
    } else if (auto* cb = dynamic_cast<combobox*>(w)) {
        out += " text=" + quoted(cb->text) + " open=" + std::to_string(cb->is_open() ? 1 : 0);
    } else if (auto* d = dynamic_cast<tab_dock*>(w)) {
        // "bar" is the tab bar's width, or 0 when the dock has none.
        out += " tabs=" + std::to_string(d->tabs.count) + " selected=" + std::to_string(d->selected_index()) +
               " scroll=" + std::to_string(d->scroll) + " bar=" + std::to_string(d->tab_bar ? d->tab_bar->width() : 0);
    } else if (auto* mb = dynamic_cast<menubar*>(w)) {
        out += " open=" + std::to_string(mb->open) + " hovered=" + std::to_string(mb->hovered) + " titles=";
        // The titles are printed as comma-separated "x0:x1" spans, such as "4:30,34:62", one per
        // menu title rect.
        for (int32_t j = 0; j < mb->item_rects.count; ++j)
            out += (j ? "," : "") + std::to_string(mb->item_rects.data[j].x0) + ":" +
                   std::to_string(mb->item_rects.data[j].x1);
    } else if (auto* m = dynamic_cast<menu*>(w)) {
        out += " hovered=" + std::to_string(m->hovered) + " items=" + std::to_string(m->items.count) +
               " pref=" + pref_text(m);
    }
}

// --- set -----------------------------------------------------------------------------------

bool read_int(const std::string& t, int32_t& out)
{
    // The whole token must be a decimal number: "12" passes, but "12x" and an empty token fail.
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end)
        return false;
    out = int32_t(v);
    return true;
}

bool read_number(const std::string& t, double& out)
{
    char* end = nullptr;
    // The output is written even when parsing fails, so callers must check the result before they
    // use it.
    out = std::strtod(t.c_str(), &end);
    return !t.empty() && !*end;
}

// Applies a `set` command, with the property at token 2 and its values after it. It returns 1 when
// applied, 0 when this widget type has no such property, and -1 after refusing a bad value.
int set_property(widget* w, const std::vector<std::string>& t, check::scene_builder& b)
{
    // Missing tokens read as empty strings, so a missing numeric value fails its parse and is
    // refused rather than read past the end.
    auto arg = [&t](size_t k) { return k < t.size() ? t[k] : std::string(); };
    std::string prop = arg(2);
    int32_t i = 0, j = 0;
    double x = 0, y = 0;
    // Uses the comma operator to record the refusal and return -1 in a single expression.
    auto refused = [&b, &prop]() { return b.refuse("bad value for " + prop), -1; };
    if (auto* l = dynamic_cast<label*>(w)) {
        if (prop != "text")
            return 0;
        l->set_text(string(b.text_of(arg(3)).c_str()));
    } else if (auto* bt = dynamic_cast<button*>(w)) {
        if (prop == "checked")
            bt->set_checked(arg(3) != "0");
        else if (prop == "caption")
            bt->set_text(string(b.text_of(arg(3)).c_str()));
        else if (prop == "border" && read_int(arg(3), i))
            bt->set_border_sides(i);
        else
            return prop == "border" ? refused() : 0;
    } else if (auto* c = dynamic_cast<checkbox*>(w)) {
        if (prop != "checked")
            return 0;
        c->set_checked(arg(3) != "0");
    } else if (auto* s = dynamic_cast<scrollbar*>(w)) {
        // "position" applies only with exactly four tokens. With any other count it falls through
        // to the final branch and returns 0.
        if (prop == "position" && t.size() == 4) {
            if (!read_number(arg(3), x))
                return refused();
            s->set_position(x);
        } else if (prop == "range") {
            if (!read_number(arg(3), x) || !read_number(arg(4), y))
                return refused();
            s->set_range(drange{x, y});
        } else {
            return 0;
        }
    } else if (auto* lb = dynamic_cast<listbox*>(w)) {
        // Each list command maps to one listbox call. Index checks for remove, select, move and
        // scroll_to are left to the listbox itself.
        if (prop == "filter") {
            lb->set_filter(string(b.text_of(arg(3)).c_str()));
        } else if (prop == "sort") {
            lb->sort_rows();
        } else if (prop == "add") {
            listbox_row r;
            r.text = string(b.text_of(arg(3)).c_str());
            lb->add_row(r);
        } else if (prop == "remove") {
            if (!read_int(arg(3), i))
                return refused();
            lb->remove_row(i);
        } else if (prop == "select") {
            if (!read_int(arg(3), i))
                return refused();
            lb->select(i);
        } else if (prop == "move") {
            if (!read_int(arg(3), i) || !read_int(arg(4), j))
                return refused();
            lb->move_row(i, j);
        } else if (prop == "clear") {
            lb->clear();
        } else if (prop == "scroll_to") {
            if (!read_int(arg(3), i) || !read_int(arg(4), j))
                return refused();
            lb->scroll_to_row(i, j);
        } else {
            return 0;
        }
    } else if (auto* cb = dynamic_cast<combobox*>(w)) {
        if (prop != "text")
            return 0;
        cb->set_text(string(b.text_of(arg(3)).c_str()));
    } else if (auto* d = dynamic_cast<tab_dock*>(w)) {
        if (prop == "select" || prop == "remove") {
            // The tab index must be an integer within the current tab count, or the command is
            // refused.
            if (!read_int(arg(3), i) || i < 0 || i >= d->tabs.count)
                return refused();
            if (prop == "select")
                d->select_tab(d->tabs.data[i]);
            else
                d->remove_tab(d->tabs.data[i]);
        } else if (prop == "add") {
            button_params bp;
            bp.caption = string(b.text_of(arg(3)).c_str());
            // A fifth token of "front" adds the tab at the front. The name still uses the new
            // count minus one, so with three tabs a front tab is named ".tab3" while it sits at
            // position 0.
            button* tab = d->add_tab(bp, arg(4) == "front");
            tab->set_name(string((name_of(d) + ".tab" + std::to_string(d->tabs.count - 1)).c_str()));
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    return 1;
}

// --- compose FILE --------------------------------------------------------------------------

// The main window's picture with every other open window of the program (drop-downs,
// menus) pasted over it where it lies on the screen, as a screenshot would show them.
bool compose(const std::string& file, check::scene_builder& b)
{
    // Composes only when the window named "main" exists, has pixels and belongs to an app, since
    // the other windows are found through that app.
    window* main = dynamic_cast<window*>(b.widget_named("main"));
    if (!main || !main->buffer || !main->buffer->has_pixels() || !main->app)
        return b.refuse("no main window to compose");
    // A copy of its own: copying the view would share the back buffer's pixels.
    const image& shown = main->buffer->view;
    image out;
    // The canvas is sized to the main view and starts filled with 0, then gets the main picture
    // copied in.
    if (!out.resize(shown.width, shown.height, 0u))
        return b.refuse("no memory to compose");
    for (int32_t y = 0; y < shown.height; ++y)
        for (int32_t x = 0; x < shown.width; ++x)
            out.row(y)[x] = shown.row(y)[x];
    // Other windows are placed at their client origin minus the main one's. A popup at (180,120)
    // over a main window at (100,50) lands at (80,70), and pixels falling outside the canvas are
    // clipped.
    ipoint origin = main->platform->client_origin();
    for (strong_ref<window>& w : main->app->windows_snapshot()) {
        // Skips the main window and any window without pixels or a native handle.
        if (w.get() == main || !w->buffer || !w->buffer->has_pixels() || !w->native_handle())
            continue;
        const image& v = w->buffer->view;
        ipoint o = w->platform->client_origin();
        for (int32_t y = 0; y < v.height; ++y) {
            int32_t ty = o.y - origin.y + y;
            if (ty < 0 || ty >= out.height)
                continue;
            for (int32_t x = 0; x < v.width; ++x) {
                int32_t tx = o.x - origin.x + x;
                if (tx >= 0 && tx < out.width)
                    out.row(ty)[tx] = v.row(y)[x];
            }
        }
    }
    if (!check::write_pam(file.c_str(), out, true))
        return b.refuse("cannot write " + file);
    return true;
}

// --- rows NAME, wait-rows NAME MIN MS --------------------------------------------------------

listbox* listbox_named(const std::string& name, check::scene_builder& b)
{
    // A combobox name resolves to its drop-down list, so "rows combo" lists the combobox entries.
    // A name that is neither is refused and gives null.
    widget* w = b.widget_named(name);
    listbox* l = dynamic_cast<listbox*>(w);
    if (auto* c = dynamic_cast<combobox*>(w))
        l = c->list.get();
    if (!l)
        b.refuse("no list box named " + name);
    return l;
}

// Handles the compose, wait-rows and rows commands. It returns 1 when done, 0 when the command
// belongs to someone else, and -1 after a refusal.
int script_command(const std::vector<std::string>& t, check::scene_builder& b)
{
    if (t[0] == "compose")
        return t.size() == 2 && compose(t[1], b) ? 1 : (t.size() == 2 ? -1 : (b.refuse("compose FILE"), -1));
    if (t[0] == "wait-rows") {
        // Frames, in real time, until the list holds MIN rows or MS milliseconds passed:
        // rows a background job fills are waited for, however long the job takes.
        if (t.size() < 4)
            return b.refuse("wait-rows NAME MIN MS"), -1;
        // atoi reads non-numbers as 0, so a bad MIN is met at once and a bad MS gives no waiting.
        const int32_t least = std::atoi(t[2].c_str());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(t[3].c_str()));
        for (;;) {
            // The name is resolved again on every pass. If it stops naming a list box, the command
            // refuses and ends.
            listbox* l = listbox_named(t[1], b);
            if (!l)
                return -1;
            // The test runs before any frame, so a list that already holds MIN rows, or a zero
            // timeout, returns without running a frame.
            if (l->get_row_count() >= least || std::chrono::steady_clock::now() >= end)
                return 1;
            b.run_frame();
            // The short sleep spaces the frames out in real time, so the deadline is reached by
            // the clock and not by a count of frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (t[0] != "rows")
        return 0;
    if (t.size() < 2)
        return b.refuse("rows NAME"), -1;
    listbox* l = listbox_named(t[1], b);
    if (!l)
        return -1;
    // Walks the listed rows, which are the rows that pass the filter, in listed order. Each line
    // gives the row's own index.
    for (int32_t k = 0; k < l->listed_count(); ++k) {
        int32_t r = l->listed.data[k];
        const listbox_row* row = l->row(r);
        // Virtual rows have no stored row and print as "row R", matching what draw_row shows, so a
        // line may read `list row 12 "row 12"`.
        std::string text = row ? std::string(row->text.c_str()) : "row " + std::to_string(r);
        std::string line = t[1] + " row " + std::to_string(r) + " \"" + check::c_escape(text) + "\"";
        // Each extension with a row_fields hook may append its own fields to the line before it is
        // logged.
        for (const check::scene_extension& e : check::scene_extensions())
            if (e.row_fields)
                e.row_fields(l, r, line);
        b.log_line(line);
    }
    return 1;
}

// --- the built-in scene ---------------------------------------------------------------------

const char* const widgets_scene = R"({
  "size": [640, 480], "title": "widgets",
  "commands": [
    {"id": "cm_new", "caption": "New game", "shortcut": "Ctrl-N", "description": "Starts a new game"},
    {"id": "cm_open", "caption": "Open...", "shortcut": "Ctrl-O"},
    {"id": "cm_flip", "caption": "Flip board", "checked": true},
    {"id": "cm_save", "caption": "Save", "enabled": false},
    {"id": "cm_quit", "caption": "Quit", "shortcut": "Alt-F4"}
  ],
  "root": { "type": "layout", "name": "root", "orient": "vtop", "spacing": 4, "children": [
    { "type": "menubar", "name": "menu", "size": "px:20",
      "menus": [ {"title": "File", "items": ["cm_new", "cm_open", "-", "cm_save", "cm_quit"]},
                 {"title": "View", "items": ["cm_flip"]}, {"title": "Help", "items": []} ] },
    { "type": "layout", "name": "buttons", "orient": "h", "spacing": 4, "margin": 4, "size": "px:20", "children": [
      { "type": "label", "name": "caption", "text": "Engines:", "size": "auto" },
      { "type": "button", "name": "plain", "caption": "Start", "size": "auto" },
      { "type": "button", "name": "hot", "caption": "Hovered", "size": "auto" },
      { "type": "button", "name": "toggled", "caption": "Checked", "checked": true, "size": "auto" },
      { "type": "button", "name": "off", "caption": "Disabled", "flags": ["disabled"], "size": "auto" },
      { "type": "button", "name": "lined", "caption": "Bottom line", "border_sides": 8, "size": "auto" },
      { "type": "button", "name": "closer", "caption": "Game 1", "icon": "*simple_tab_close", "icon_click": true,
        "pad_right": 12, "size": "auto" }
    ] },
    { "type": "layout", "name": "checks", "orient": "h", "spacing": 4, "margin": 4, "size": "px:20", "children": [
      { "type": "checkbox", "name": "on", "text": "Ponder", "state": 1, "size": "w:1" },
      { "type": "checkbox", "name": "off_box", "text": "Own book", "state": 0, "size": "w:1" },
      { "type": "checkbox", "name": "third", "text": "Mixed", "state": -1, "size": "w:1" },
      { "type": "combobox", "name": "combo", "size": "w:1", "selected": 1,
        "rows": ["Round robin", "Gauntlet", "Swiss", "SPRT"] }
    ] },
    { "type": "layout", "name": "middle", "orient": "h", "spacing": 0, "margin": 4, "size": "w:1", "children": [
      { "type": "listbox", "name": "list", "size": "w:2", "virtual_rows": 100 },
      { "type": "splitter", "name": "split", "size": "px:4" },
      { "type": "tab_dock", "name": "dock", "size": "w:3", "page_area": true, "pick_list": true,
        "tabs": [ {"caption": "Evaluation", "pages": ["eval"]}, {"caption": "Tags", "pages": ["tags"]},
                  {"caption": "Game 1", "close_icon": true}, {"caption": "Game 2", "close_icon": true} ],
        "children": [
          { "type": "listbox", "name": "eval", "rows": [ {"text": "e4", "detail": "+0.31"}, {"text": "d4", "detail": "+0.25"},
                                                        {"text": "Nf3", "detail": "+0.20"} ] },
          { "type": "listbox", "name": "tags", "rows": ["Event", "Site"] }
        ] }
    ] },
    { "type": "scrollbar", "name": "slider", "horizontal": true, "range": [0, 20], "position": 5, "size": "px:16" }
  ] } })";

// Only the name "widgets" maps to a scene. Any other name gives null.
const char* builtin_scene(const std::string& name) { return name == "widgets" ? widgets_scene : nullptr; }

// Registers the dump, set, script and built-in-scene hooks together as one extension.
check::scene_extension_registrar widgets_extension(
    check::scene_extension{dump_fields, set_property, script_command, builtin_scene});

}  // namespace check_ui_widgets
