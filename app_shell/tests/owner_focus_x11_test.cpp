// The keyboard after a dialog closes, on a private Xvfb server with a window manager
// (openbox): Settings, focused, is closed as the window manager's close button does;
// its owner, the main window, must hold the focus before the dialog's window goes
// (else the manager hands the focus on by its own choice), and a key pressed next
// runs the main window's shortcut. Skipped without Xvfb, openbox or xdotool.
#include "shell_test_support.h"

#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Polls the condition every 20 ms until it holds or the time is up.
bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The window named `name` below `w` (the manager's frames hold the clients), or 0.
Window find_named(Display* dpy, Window w, const char* name)
{
    char* n = nullptr;
    if (XFetchName(dpy, w, &n) && n) {
        const bool match = std::strcmp(n, name) == 0;
        XFree(n);
        if (match)
            return w;
    }
    Window root_return, parent;
    Window* kids = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root_return, &parent, &kids, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = find_named(dpy, kids[i], name);
        if (kids)
            XFree(kids);
    }
    return found;
}

Window focus_of(Display* dpy)
{
    Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy, &f, &revert);
    return f;
}

// A request to the window manager about a client, as pagers and task bars send them.
void ask_manager(Display* dpy, Window client, const char* message, long source)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = XInternAtom(dpy, message, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0;
    e.xclient.data.l[1] = source;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
}

bool manager_running(Display* dpy)
{
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &n, &after, &data) == Success &&
                       data && n == 1;
    if (data)
        XFree(data);
    return found;
}

}  // namespace

TEST(owner_focus_x11, a_closed_focused_dialog_leaves_the_keys_with_its_owner)
{
    if (!have("Xvfb") || !have("openbox") || !have("xdotool"))
        GTEST_SKIP() << "Xvfb, openbox or xdotool is missing: no window manager focus test";
    shell_test::temp_folder home(false);
    std::error_code ec;
    for (const char* name : {"orvane", "gui_data.zip", "bundle_config.dat"}) {
        fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    const std::string dir = home.dir();
    // Xvfb writes its display number once it listens.
    std::system(("Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp > '" + dir + "/display' 2>/dev/null & echo $! > '" +
                 dir + "/xvfb.pid'")
                    .c_str());
    std::string number;
    wait_until([&] { return (number = home.get("display")).find('\n') != std::string::npos; }, 60000);
    const pid_t server = pid_t(std::atoi(home.get("xvfb.pid").c_str()));
    ASSERT_NE(number.find('\n'), std::string::npos);
    const std::string display_name = ":" + number.substr(0, number.find('\n'));
    const std::string display = "DISPLAY=" + display_name + " ";
    struct stop_server {
        pid_t pid;
        ~stop_server()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    } stop{server};
    // openbox ends with the server.
    std::system(("HOME='" + dir + "' " + display + "openbox --sm-disable > /dev/null 2>&1 &").c_str());
    Display* dpy = XOpenDisplay(display_name.c_str());
    ASSERT_NE(dpy, nullptr);
    XSetErrorHandler(ignore_errors);
    ASSERT_TRUE(wait_until([&] { return manager_running(dpy); }, 30000)) << "openbox did not start";

    home.put("script.txt", "wait_frames 5\n"
                           "cmd cm_settings\n"
                           "wait_window Settings 120\n"
                           "wait_closed Settings 120\n"
                           "wait_window Help 120\n"
                           "quit\n");
    std::system(("(cd '" + dir + "' && " + display + "ORVANE_SCRIPT='" + dir +
                 "/script.txt' ./orvane > out.txt 2>&1; echo $? > '" + dir + "/exit') &")
                    .c_str());
    auto logged = [&](const std::string& line) {
        return wait_until([&] { return home.get("log/app.log").find(line) != std::string::npos; }, 120000);
    };
    ASSERT_TRUE(logged("script: 4: wait_closed")) << home.get("log/app.log");
    const Window root = DefaultRootWindow(dpy);
    Window main = 0, settings = 0;
    ASSERT_TRUE(wait_until([&] { return (main = find_named(dpy, root, "orvane")) != 0; }, 30000));
    ASSERT_TRUE(wait_until([&] { return (settings = find_named(dpy, root, "Settings")) != 0; }, 30000));
    // The user works in the dialog: it is the active window.
    ask_manager(dpy, settings, "_NET_ACTIVE_WINDOW", 2);
    ASSERT_TRUE(wait_until([&] { return focus_of(dpy) == settings; }, 30000)) << "Settings never took the focus";

    XSelectInput(dpy, main, FocusChangeMask);
    XSelectInput(dpy, settings, StructureNotifyMask);
    XSync(dpy, False);
    // The close button of the manager's frame: it asks the program to close the window.
    ask_manager(dpy, settings, "_NET_CLOSE_WINDOW", 2);
    bool owner_focused_first = false, gone = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        while (!gone && XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == FocusIn && e.xfocus.window == main && e.xfocus.detail != NotifyPointer)
                owner_focused_first = true;
            else if ((e.type == UnmapNotify || e.type == DestroyNotify) && e.xany.window == settings)
                gone = true;
        }
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(gone) << "Settings did not close";
    EXPECT_TRUE(owner_focused_first) << "the main window took the focus only after Settings was gone";
    EXPECT_TRUE(wait_until([&] { return focus_of(dpy) == main; }, 30000)) << "the focus is not with the main window";

    // A shortcut of the main window, typed as the user does: F1 opens the help.
    ASSERT_TRUE(logged("script: 5: wait_window")) << home.get("log/app.log");
    std::system((display + "xdotool key F1").c_str());
    EXPECT_TRUE(wait_until([&] { return home.get("exit").find('\n') != std::string::npos; }, 120000));
    XCloseDisplay(dpy);
    const std::string log = home.get("log/app.log");
    EXPECT_NE(log.find("script: 5: ok"), std::string::npos) << "F1 did not open the help:\n" << log;
    EXPECT_EQ(home.get("exit"), "0\n") << log;
}
