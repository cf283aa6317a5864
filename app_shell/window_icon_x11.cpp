// The program's icon on X11: _NET_WM_ICON (width, height, then ARGB pixels as CARDINALs)
// set on the window through a connection of its own, so the window layer needs no
// icon service. Only windows of the X11 backend get it.
#include "app_shell/app_main.h"
#include "app_shell/program_icon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <vector>

namespace orvane {

void set_window_icon(const char* backend_name, void* native_handle)
{
    if (!backend_name || std::strcmp(backend_name, "x11") != 0 || !native_handle)
        return;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const Window win = Window(reinterpret_cast<uintptr_t>(native_handle));
    // Format 32 properties travel as longs, whatever their width.
    std::vector<unsigned long> data;
    data.reserve(2 + program_icon_size * program_icon_size);
    data.push_back(program_icon_size);
    data.push_back(program_icon_size);
    for (int32_t i = 0; i < program_icon_size * program_icon_size; ++i)
        data.push_back(program_icon_pixels[i]);
    const Atom icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    XChangeProperty(dpy, win, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(dpy);
    XCloseDisplay(dpy);
}

}  // namespace orvane
