/*
 * Opens a window for one analysis slot's engine and fills it with a view that owns a copy of the
 * engine's entry and hosts an option editor over that copy. The view sizes the editor to itself on
 * every resize and arrange. The editor's change callback holds the board weakly and the engine
 * strongly. It forwards a change to the board only while that slot still runs the same engine.
 */
#include "dialogs/analysis_engine_options.h"

#include "configuration/engine_entry.h"
#include "dialogs/engine_option_editor.h"
#include "framework/ui/window.h"
#include "tools/ui_analysis.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// The window's content: the entry copy the editor works on, and the editor.
class analysis_options_view : public widget {
public:
    TESSEL_POOLED_CLASS("analysis_options_view", 4);

    analysis_options_view() { add_flags(flag_fill_window); }
    ~analysis_options_view() override
    {
        // The editor keeps a raw pointer to `entry`, so the children must go while that member
        // still exists, before member destruction begins.
        remove_all_children();  // the editor goes before the entry it points to
    }
    text_ref type_name() const override { return text_ref::literal("analysis_options_view"); }
    void on_resize(const rect&) override
    {
        if (editor)
            editor->set_size(width(), height());
    }
    void arrange() override
    {
        if (editor)
            editor->set_size(width(), height());
        layout_children();
    }

    engine_entry entry;
    ui_engine_options* editor = nullptr;
};

}  // namespace

ui_engine_options* open_analysis_engine_options(window* owner, ui_analysis& board, int32_t slot)
{
    // Refuses a missing owner, a slot outside 0..count-1 and a slot without an engine before any
    // window is opened.
    if (!owner || slot < 0 || slot >= board.slots.count || !board.slots.data[slot]->engine)
        return nullptr;
    strong_ref<engine_player> engine = board.slots.data[slot]->engine;
    dialog_desc d;
    d.title = string("Engine options");
    d.width = 640;
    d.height = 400;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    window* w = owner->open_window(d);
    if (!w)
        return nullptr;
    strong_ref<analysis_options_view> view = make_ref<analysis_options_view>();
    // The editor is given a pointer into this copy, so the copy lives as long as the view that
    // hosts the editor.
    view->entry = engine->get_entry();
    engine_options_params p;
    p.entry = &view->entry;
    p.engine = engine;
    strong_ref<ui_engine_options> editor = make_ref<ui_engine_options>(p);
    weak_ref board_ref(&board);
    ui_engine_options* e = editor.get();
    editor->on_option_changed = delegate<void(text_ref)>([board_ref, engine, slot, e](text_ref) mutable {
        strong_ref<ui_analysis> b = board_ref.lock_as<ui_analysis>();
        if (!b || slot >= b->slots.count || b->slots.data[slot]->engine.get() != engine.get())
            return;  // the board reloaded its engines meanwhile
        b->on_option_changed(slot, *e->entry);
    });
    view->editor = editor.get();
    view->add_child(editor.get());
    w->add_child(view.get());
    // The view is sized to the window by hand before arranging, so the editor is built at the
    // window's full size.
    view->set_size(w->width(), w->height());
    w->arrange();
    w->bring_to_front();
    return editor.get();
}

}  // namespace orvane
