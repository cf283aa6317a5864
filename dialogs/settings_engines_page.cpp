/*
 * Builds the Engines page on its first resize or arrange and fills a sorted list from the
 * engine_list of the config_set it was given. Add, clone, Enter and double click open
 * ui_engine_detail, and remove asks a yes/no question first. The page holds strong references to
 * the config_set and the engine_list from construction to destruction. Every change path, whether
 * a detail window's on_applied or a yes answer, ends in fill(), mark_dirty() on the engine list
 * and on_changed. Callbacks from windows that may outlive the page hold only a weak reference and
 * do nothing once the page is gone.
 */
#include "dialogs/settings_engines_page.h"

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "dialogs/form_layout.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/message_box.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Adds a captioned button of fixed pixel width to the row. The local strong_ref ends here, so the
// returned pointer relies on the row keeping the button.
button* make_button(layout& row, const char* caption, float width, delegate<void()> action)
{
    button_params p;
    p.caption = string(caption);
    p.on_click = std::move(action);
    strong_ref<button> b = make_ref<button>(p);
    row.add(b.get(), size_px(width));
    return b.get();
}

// Runs a page method when the page is still there.
template <class F>
delegate<void()> on_page(ui_engines* page, F f)
{
    // The weak reference keeps the returned delegate from extending the page's life; f runs only
    // while lock_as still yields the page.
    weak_ref self(page);
    return delegate<void()>([self, f]() mutable {
        if (strong_ref<ui_engines> p = self.lock_as<ui_engines>())
            f(*p);
    });
}

}  // namespace

// With a null config, or a config without an engine list, engines stays null: fill lists nothing
// and a remove answer changes nothing.
ui_engines::ui_engines(const settings_page_context& c) : config(c.config)
{
    add_flags(flag_fill_window);
    if (config) {
        config->add_ref();
        engines = config->engines;
        if (engines)
            engines->add_ref();
    }
}

ui_engines::~ui_engines()
{
    if (engines)
        engine_list::release(engines);
    engines = nullptr;
    if (config)
        config_set::release(config);
    config = nullptr;
    on_changed.reset();
}

void ui_engines::on_resize(const rect&)
{
    // Both on_resize and arrange call build, so whichever layout event comes first builds the
    // page; later calls only resize the root.
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_engines::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_engines::on_attached(widget*)
{
    weak_ref self(this);
    // The focus is set later through the queue rather than here, so visibility is tested after
    // attaching has finished; the weak reference turns the call into nothing if the page is
    // destroyed by then.
    main_thread_post(main_thread_callable([self]() mutable {
        // Only a shown page takes the focus: the settings dialog attaches all its pages
        // at once and focuses its page list itself.
        strong_ref<ui_engines> p = self.lock_as<ui_engines>();
        if (p && p->filter_edit && p->is_visible_in_tree())
            p->filter_edit->set_focus();
    }));
}

void ui_engines::build()
{
    if (root)
        return;
    layout* column = nullptr;
    strong_ref<layout> r = form_page_root(column);

    layout_params rowp;
    rowp.spacing = 4;
    rowp.margin = 0;
    strong_ref<layout> buttons = layout::horizontal(rowp);
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    add_button = make_button(*buttons, "+", 64, delegate<void()>([this] { add_engine(); }));
    remove_button = make_button(*buttons, "-", 64, delegate<void()>([this] { remove_engine(); }));
    clone_button = make_button(*buttons, "clone", 96, delegate<void()>([this] { clone_engine(); }));
    // Nothing is selected yet, so remove and clone start disabled; on_selection_changed enables
    // them when a row is chosen.
    remove_button->set_enabled(false);
    clone_button->set_enabled(false);
    column->add(buttons.get(), size_px(20));

    listbox_params lbp;
    // Enter and a double click both go to on_activate_row, which opens that row's details.
    lbp.on_activate = delegate<void(int32_t)>([this](int32_t row) { on_activate_row(row); });
    lbp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { on_activate_row(row); });
    lbp.on_select_changed = delegate<void()>([this] { on_selection_changed(); });
    const filtered_list parts = add_filtered_list(*column, lbp, "double-click or enter for details");
    filter_edit = parts.filter;
    list = parts.list;
    count_label = parts.count;

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    // The list exists only from here on, so it is filled at the end of build.
    fill();
}

void ui_engines::fill()
{
    if (!list)
        return;
    // The rows are rebuilt from scratch on every call. The detail text is the Elo and the protocol
    // name's first letter: Elo 3200 with a protocol name starting with X shows "3200 X", while Elo
    // 0 or less shows just "X".
    list->clear();
    if (engines) {
        for (const engine_entry& e : engines->entries) {
            listbox_row row;
            row.text = e.name;
            row.text_font = 0;
            row.detail_font = 4;
            char letter = engine_list::protocol_name(e.protocol)[0];
            string_builder b;
            if (e.elo > 0)
                b.appendf("%d %c", e.elo, letter);
            else
                b.appendf("%c", letter);
            row.detail = string::from_text_ref(b.view());
            list->add_row(row);
        }
    }
    // Sorting after all rows are added means the shown order is the listbox's own, not the engine
    // list's.
    list->sort_rows();
    list->redraw();
    update_count();
    // Re-checking the selection after the refill keeps the enabled state of remove and clone in
    // step with whatever row is still selected.
    on_selection_changed();
}

void ui_engines::update_count()
{
    if (count_label && list)
        show_listed_count(*list, *count_label);
}

void ui_engines::on_selection_changed()
{
    bool selected = list && list->selected_row() >= 0;
    if (remove_button)
        remove_button->set_enabled(selected);
    if (clone_button)
        clone_button->set_enabled(selected);
}

ui_engine_detail* ui_engines::open_details(const string& name, uint8_t clone, const char* title)
{
    engine_detail_params p;
    p.config = config;
    p.clone = clone;
    // An empty name, or one the engine list lacks, leaves p.entry default, which the detail window
    // gets as a new engine; clone is 1 only from clone_engine.
    if (engines && !name.is_empty())
        if (const engine_entry* e = engines->find(name.view()))
            p.entry = *e;
    ui_engine_detail* d = ui_engine_detail::open(get_window(), p, title);
    // on_applied is bound only when the window actually opened; it reaches the page through
    // on_page, so an apply after the page is gone does nothing.
    if (d)
        d->on_applied = on_page(this, [](ui_engines& page) { page.on_details_applied(); });
    return d;
}

void ui_engines::on_activate_row(int32_t row)
{
    const listbox_row* r = list ? list->row(row) : nullptr;
    if (r)
        open_details(r->text, 0, "Engine details");
}

void ui_engines::add_engine() { open_details(string(), 0, "Engine details"); }

void ui_engines::clone_engine()
{
    const listbox_row* r = list ? list->row(list->selected_row()) : nullptr;
    if (r)
        open_details(r->text, 1, "Clone engine");
}

void ui_engines::remove_engine()
{
    const listbox_row* r = list ? list->row(list->selected_row()) : nullptr;
    if (!r)
        return;
    // The name is copied now because the answer comes later, and the engine is then looked up
    // again by name rather than by row.
    string name = r->text;
    // The name goes where the translated question has its "%s"; the text is never used
    // as a format, so a translation cannot make it read more arguments.
    text_ref question = translate(text_ref::literal("Really remove %s?"));
    string_builder b;
    const char* at = nullptr;
    // Finds the first "%s" in the translation. "Really remove %s?" with the name Foo gives "Really
    // remove Foo?"; a translation without "%s" is shown as it is, without the name.
    for (const char* c = question.text; c + 1 < question.end(); ++c)
        if (c[0] == '%' && c[1] == 's') {
            at = c;
            break;
        }
    if (at) {
        b.append_text_ref(text_ref::from_range(question.text, at));
        b.append(name);
        b.append_text_ref(text_ref::from_range(at + 2, question.end()));
    } else {
        b.append_text_ref(question);
    }
    messagebox* box = open_messagebox(get_window(), "Remove engine", 500, 240, string::from_text_ref(b.view()),
                                      messagebox_kind_yes_no, false);
    if (!box)
        return;
    weak_ref self(this);
    // The name is captured by value and the page only weakly, so an answer after the page is gone
    // changes nothing.
    box->on_result = delegate<void(int32_t)>([self, name](int32_t code) mutable {
        if (strong_ref<ui_engines> p = self.lock_as<ui_engines>())
            p->on_remove_answer(code, name);
    });
}

void ui_engines::on_remove_answer(int32_t code, const string& name)
{
    // Any answer other than yes, or a page without an engine list, leaves everything as it was.
    if (code != messagebox_yes || !engines)
        return;
    int32_t index = engines->index_of(name.view());
    // If the name is no longer in the list, nothing is removed, but the list is still refilled,
    // marked dirty and reported.
    if (index >= 0)
        engines->remove(index);
    fill();
    engines->mark_dirty();
    on_changed();
}

void ui_engines::on_details_applied()
{
    // Reached through the on_page delegate set in open_details, once the detail window has stored
    // the engine.
    fill();
    if (engines)
        engines->mark_dirty();
    on_changed();
}

}  // namespace orvane
