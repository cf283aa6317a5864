#include "app_shell/tool_windows.h"

#include "app_shell/main_layout.h"
#include "framework/core/scheduler.h"
#include "framework/ui/window.h"
#include "tools/ui_book_builder.h"

using namespace tessel;

namespace orvane {

namespace {

// A window owned by the main window holding the view, named after its title.
window* open_tool_window(main_layout& m, const char* title, int32_t width, int32_t height, widget* view,
                         bool modal)
{
    window* main = m.get_window();
    if (!main || !view)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    d.accept_files = 1;
    window* w = modal ? main->open_modal(d) : main->open_window(d);
    if (!w)
        return nullptr;
    w->set_name(string(title));
    if (!w->add_child(view))
        return nullptr;
    w->layout_children();
    return w;
}

}  // namespace

void open_book_builder(main_layout& m)
{
    strong_ref<ui_book_builder> view = make_ref<ui_book_builder>(m.scheduler.get());
    window* w = open_tool_window(m, "Polyglot book builder", 800, 450, view.get(), false);
    if (!w)
        return;
    weak_ref self(view.get());
    w->drop_handler = delegate<void(array<string>&)>([self](array<string>& paths) mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        if (v && paths.count > 0)
            v->set_input(paths[paths.count - 1]);
    });
}

}  // namespace orvane
