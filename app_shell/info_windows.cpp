// The small windows of the view and help commands: "Scheduler info", "About",
// "Help" and "Debug console", each modal over the main window and new on every use.
// Donating has no address to open, so it shows the about text instead.
#include "app_shell/main_layout.h"

#include "app_shell/ui_scheduler.h"
#include "framework/ui/window.h"
#include "views/ui_console.h"
#include "views/ui_help.h"

using namespace tessel;

namespace orvane {

namespace {

// A modal window owned by the main window holding the view, which gets the focus.
void open_view_window(widget& owner, const char* title, int32_t width, int32_t height, widget* view)
{
    window* main = owner.get_window();
    if (!main || !view)
        return;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    w->set_name(string(title));
    if (!w->add_child(view))
        return;
    w->layout_children();
}

}  // namespace

void main_layout::open_scheduler_info()
{
    strong_ref<ui_scheduler> view = make_ref<ui_scheduler>(scheduler.get());
    open_view_window(*this, "Scheduler info", 640, 360, view.get());
}

void main_layout::open_about()
{
    strong_ref<ui_about> view = make_ref<ui_about>();
    open_view_window(*this, "About", 640, 360, view.get());
}

void main_layout::open_help()
{
    strong_ref<ui_help> view = make_ref<ui_help>();
    open_view_window(*this, "Help", 800, 600, view.get());
}

void main_layout::open_donate()
{
    open_about();
}

void main_layout::show_debug_console()
{
    window* main = get_window();
    if (!main)
        return;
    // The build made it; a layout that was never built makes it here.
    if (!console) {
        console = make_ref<ui_console>();
        if (!console)
            return;
        console->set_visible(false);
    }
    if (console->is_visible())
        return;
    console->set_visible(true);
    console->remove_from_parent();
    dialog_desc d;
    d.title = string("Debug console");
    d.width = 750;
    d.height = 550;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w) {
        console->set_visible(false);
        return;
    }
    w->set_name(string("Debug console"));
    weak_ref view(console.get());
    w->close_handler = delegate<bool()>([view]() mutable {
        if (strong_ref<ui_console> c = view.lock_as<ui_console>())
            c->set_visible(false);
        return true;
    });
    if (!w->add_child(console.get()))
        return;
    console->add_flags(flag_fill_window);
    w->layout_children();
    console->set_focus();
}

}  // namespace orvane
