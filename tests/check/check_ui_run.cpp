// orvane-check ui-run, find-instance and open-url: the toolkit on the real window
// backend of the build (X11 on Linux, Win32 on Windows). ui-run opens a ui-snapshot
// scene in an OS window and runs the frame loop until the last window closes, printing
// the same log lines as ui-snapshot, so tests can drive the window from outside
// (xdotool, xclip, a drag source) and compare its pixels with ui-snapshot's picture.
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"
#include "tests/check/pam_write.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace tessel;

namespace check_ui_run {

// Set by cmd_ui_run's option parsing and read by ui_run_loop, which run_scene_in_os_window calls
// back with no way to pass them.
std::string g_dump_file;
bool g_has_pos = false;
ipoint g_pos{0, 0};

// The window manager's frame moved the client area away from --pos: it goes back there.
void place_client_area(check::os_scene_run& r)
{
    // The client area has to match --pos on three checks in a row. Each check pumps messages and
    // sleeps 10 ms, with at most 100 checks, so about a second at most. A mismatch moves the
    // client area back and restarts the count.
    int steady = 0;
    for (int i = 0; i < 100 && steady < 3; ++i) {
        r.app->pump_messages();
        // A window that lost its platform or native handle while messages were pumped ends the
        // placing.
        if (!r.main->platform || !r.main->native_handle())
            return;
        ipoint o = r.main->platform->client_origin();
        if (o.x == g_pos.x && o.y == g_pos.y) {
            ++steady;
        } else {
            steady = 0;
            r.main->platform->move_client_to(g_pos);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ui_run_loop(check::os_scene_run& r)
{
    // The first frame is drawn before the ready line, so a tool that waits for "ready" finds
    // content in the window.
    r.first_frame(r);
    if (g_has_pos)
        place_client_area(r);
    // The handle is printed in hex, as "ready 0x...", so outside tools can address the window. No
    // handle after the first frame means the window already closed.
    void* handle = r.main->native_handle();
    if (!handle)
        return check::fail("the main window closed before its first frame");
    std::printf("ready 0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    std::fflush(stdout);
    // Log lines held since the window was made are printed now, after the ready line, so "ready"
    // is the first line a test reads.
    r.release_held(r);
    // The main window is held so its last picture can still be written after it closed.
    strong_ref<window> main(r.main);
    // The buffer is held as well: after run returns it gives the last picture even if the window
    // is gone.
    strong_ref<back_buffer> buffer = main->buffer;
    // The application's exit code becomes the command's result, unless writing the dump fails.
    int code = r.app->run();
    // --dump-on-exit writes the last picture as PAM. A main window that never had pixels fails
    // instead.
    if (!g_dump_file.empty()) {
        if (!buffer || !buffer->has_pixels())
            return check::fail("no main window picture to write");
        if (!check::write_pam(g_dump_file.c_str(), buffer->view, true))
            return check::fail("cannot write %s", g_dump_file.c_str());
    }
    return code;
}

window_backend* os_backend_or_fail()
{
    // A "null" backend counts as no display, as does none.
    window_backend* b = select_window_backend(false);
    if (!b || std::string(b->name()) == "null") {
        check::fail("no display: the window system cannot be reached");
        return nullptr;
    }
    return b;
}

int cmd_ui_run(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: ui-run SCENE [options]");
    check::os_scene_options o;
    o.scene = argv[1];
    o.title = "orvane-check";
    // --no-cursor and --refuse-close take no value. Every other option takes the next word, and a
    // last option with nothing after it fails.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-cursor") {
            o.no_cursor = true;
            continue;
        }
        if (a == "--refuse-close") {
            o.refuse_close = true;
            continue;
        }
        if (i + 1 >= argc)
            return check::fail("option %s needs a value", a.c_str());
        const char* v = argv[++i];
        if (a == "--pos") {
            // --pos is kept in the options for window creation and in the globals for
            // place_client_area.
            if (std::sscanf(v, "%d,%d", &o.x, &o.y) != 2)
                return check::fail("--pos X,Y");
            o.has_pos = true;
            g_has_pos = true;
            g_pos = ipoint{o.x, o.y};
        } else if (a == "--fonts") {
            o.fonts_dir = v;
        } else if (a == "--ui-scale") {
            // atof gives 0 for a non-number. make_scene_window applies only a scale above 0, so
            // that leaves the scene's own scale.
            o.ui_scale = float(std::atof(v));
        } else if (a == "--theme") {
            o.theme_name = v;
            if (o.theme_name != "light" && o.theme_name != "dark")
                return check::fail("--theme light|dark");
        } else if (a == "--size") {
            // Both sides must be positive: "--size 0x100" and "--size 640" fail.
            if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
                return check::fail("--size WxH");
        } else if (a == "--title") {
            o.title = v;
        } else if (a == "--exit-after") {
            // run_scene_in_os_window's frame hook quits once this many milliseconds have passed,
            // when the value is 0 or more.
            o.exit_after_ms = std::atoi(v);
        } else if (a == "--dump-on-exit") {
            g_dump_file = v;
        } else {
            return check::fail("unknown option %s", a.c_str());
        }
    }
    o.backend = os_backend_or_fail();
    if (!o.backend)
        return 1;
    return check::run_scene_in_os_window(o, ui_run_loop);
}

int cmd_find_instance(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: find-instance TITLE");
    window_backend* b = os_backend_or_fail();
    if (!b)
        return 1;
    // Prints "found" or "not found" and exits with 0 either way. Only an argument or display error
    // fails.
    std::puts(b->find_running_instance(text_ref::from_chars(argv[1], int32_t(std::strlen(argv[1])))) ? "found" : "not found");
    return 0;
}

int cmd_open_url(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: open-url URL");
    window_backend* b = os_backend_or_fail();
    if (!b)
        return 1;
    // Prints the backend's answer as "true" or "false" and exits with 0 either way.
    std::puts(b->open_url(text_ref::from_chars(argv[1], int32_t(std::strlen(argv[1])))) ? "true" : "false");
    return 0;
}

CHECK_COMMAND("ui-run",
              "SCENE [--pos X,Y] [--fonts DIR] [--ui-scale S] [--theme light|dark] [--size WxH] [--title T] "
              "[--no-cursor] [--refuse-close] [--exit-after MS] [--dump-on-exit FILE.pam]: a scene in a real window, "
              "the frame loop until the last window closes, log lines after \"ready 0xHANDLE\"",
              cmd_ui_run);
CHECK_COMMAND("find-instance", "TITLE: found when a main window of the program has exactly this title",
              cmd_find_instance);
CHECK_COMMAND("open-url", "URL: hands the URL to the system's browser; true or false", cmd_open_url);

}  // namespace check_ui_run
