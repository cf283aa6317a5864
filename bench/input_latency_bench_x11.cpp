// The time from an XTest event to the widget's handler (DISPLAY; run it under Xvfb): a
// key press to the focused widget's on_key and a button press to on_mouse_button. A
// second connection sends each press through the XTEST extension (libXtst, xdotool's
// library, loaded at run time) and the window's pump runs at once and again until the
// handler has it. The figure is the way through the server, Xlib and the window layer;
// the frame loop adds its wait for the next frame to it. Each release is sent and
// taken outside the timing. Skipped without a display, XTEST or the focus.
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend.h"

#include <benchmark/benchmark.h>
// Xlib after the framework: its macros (None, Bool) would clash with names there.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <vector>

using namespace tessel;

namespace {

using clock_type = std::chrono::steady_clock;

// Takes every press and release and keeps the time the last one came.
class probe final : public widget {
public:
    TESSEL_POOLED_CLASS("latency_probe", 4);
    void on_key(int32_t, uint8_t pressed) override { note(pressed != 0); }
    void on_mouse_button(int32_t, uint8_t state) override { note(state != 0); }
    int32_t presses = 0, releases = 0;
    clock_type::time_point last;

private:
    void note(bool pressed)
    {
        last = clock_type::now();
        ++(pressed ? presses : releases);
    }
};

using fake_key_fn = int (*)(Display*, unsigned, int, unsigned long);
using fake_button_fn = int (*)(Display*, unsigned, int, unsigned long);
using fake_motion_fn = int (*)(Display*, int, int, int, unsigned long);

struct xtest {
    fake_key_fn key = nullptr;
    fake_button_fn button = nullptr;
    fake_motion_fn motion = nullptr;
    bool load()
    {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!lib)
            return false;
        key = reinterpret_cast<fake_key_fn>(dlsym(lib, "XTestFakeKeyEvent"));
        button = reinterpret_cast<fake_button_fn>(dlsym(lib, "XTestFakeButtonEvent"));
        motion = reinterpret_cast<fake_motion_fn>(dlsym(lib, "XTestFakeMotionEvent"));
        return key && button && motion;
    }
};

// Pumps until the count reaches want; false after two seconds without it.
bool pump_until(app_base& app, const int32_t& count, int32_t want)
{
    clock_type::time_point give_up = clock_type::now() + std::chrono::seconds(2);
    while (count < want) {
        app.pump_messages();
        if (clock_type::now() > give_up)
            return false;
    }
    return true;
}

void latency(benchmark::State& state, bool keys)
{
    window_backend* b = select_window_backend(false);
    xtest xt;
    Display* sender = XOpenDisplay(nullptr);
    if (!b || std::strcmp(b->name(), "null") == 0 || !sender || !xt.load()) {
        state.SkipWithError("no display or no XTEST");
        if (sender)
            XCloseDisplay(sender);
        return;
    }
    {
        app_base app(nullptr, b);
        strong_ref<probe> p = make_ref<probe>();
        p->add_flags(flag_fill_window);
        window_desc d;
        d.app = &app;
        d.title = "input latency";
        d.x = 100;
        d.y = 100;
        d.width = 400;
        d.height = 300;
        d.back_buffer = 1;
        d.background = 0xff336699u;
        d.root = p.get();
        d.main_window = 1;
        window* win = window::create(d);
        if (!win) {
            state.SkipWithError("no window");
            XCloseDisplay(sender);
            return;
        }
        app.run_frame_now();
        win->focus_widget(p.get());
        ipoint origin = win->platform->client_origin();
        xt.motion(sender, -1, origin.x + 200, origin.y + 150, 0);
        XSync(sender, False);
        for (int i = 0; i < 50; ++i)
            app.pump_messages();
        unsigned keycode = XKeysymToKeycode(sender, XK_a);
        int32_t& presses = p->presses;
        int32_t& releases = p->releases;
        bool ok = true;
        std::vector<double> times;
        for (auto _ : state) {
            int32_t want = presses + 1;
            clock_type::time_point sent = clock_type::now();
            if (keys)
                xt.key(sender, keycode, 1, 0);
            else
                xt.button(sender, 1, 1, 0);
            XFlush(sender);
            if (!pump_until(app, presses, want)) {
                ok = false;
                break;
            }
            double t = std::chrono::duration<double>(p->last - sent).count();
            state.SetIterationTime(t);
            times.push_back(t);
            if (keys)
                xt.key(sender, keycode, 0, 0);
            else
                xt.button(sender, 1, 0, 0);
            XFlush(sender);
            if (!pump_until(app, releases, want)) {
                ok = false;
                break;
            }
        }
        if (!times.empty()) {
            // The median and the slowest percent, in microseconds.
            std::sort(times.begin(), times.end());
            state.counters["p50_us"] = times[times.size() / 2] * 1e6;
            state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
        }
        if (!ok)
            state.SkipWithError(keys ? "no key press reached the widget (is the window focused?)"
                                     : "no button press reached the widget");
        win->platform->destroy();
        app.drain_queues();
    }
    XCloseDisplay(sender);
}

void BM_xtest_key_to_on_key(benchmark::State& state) { latency(state, true); }
void BM_xtest_button_to_on_mouse_button(benchmark::State& state) { latency(state, false); }

}  // namespace

BENCHMARK(BM_xtest_key_to_on_key)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_xtest_button_to_on_mouse_button)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_MAIN();
