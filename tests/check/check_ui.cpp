// orvane-check commands of the toolkit's portable parts: region (update region
// operations), layout (one layout's arrangement), shortcut and key-code (shortcut
// parsing), theme-color (derived colours), lang-load (language files), frame-loop (the
// application's frame loop on the null backend), frame-smoother and frame-stats.
#include "tests/check/check_ui.h"

#include "framework/core/clock.h"
#include "framework/core/json_value.h"
#include "framework/core/core_init.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/update_region.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/frame_stats.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "tests/check/check.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

namespace check {

// Works on exactly length bytes, so the text need not end in a NUL. Each byte is read as unsigned,
// so UTF-8 bytes of 128 and above pass through unchanged and do not reach the below-32 branch.
// Control bytes without a named escape become \xHH, e.g. byte 1 gives "\x01" and the escape byte
// gives "\x1b".
std::string c_escape(const char* text, int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 32) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string c_escape(const std::string& text) { return c_escape(text.data(), int(text.size())); }

// Measures with strlen, so the text stops at its first NUL.
std::string quoted(const char* text) { return "\"" + c_escape(text, int(std::strlen(text))) + "\""; }
std::string quoted(const std::string& text) { return "\"" + c_escape(text) + "\""; }
std::string quoted(const string& text) { return "\"" + c_escape(text.c_str(), text.length()) + "\""; }

const json_value* member(const json_value& desc, const char* key)
{
    // The key is measured with strlen, so it must be NUL-terminated; the lookup itself is left to
    // json_value::member.
    return desc.member(text_ref::from_chars(key, int32_t(std::strlen(key))));
}

std::string fmt_g(double v)
{
    char b[64];
    // %g keeps six significant digits, e.g. 1.0/3 prints "0.333333", where fmt_9g prints
    // "0.333333333".
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string fmt_9g(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

std::string hex8(uint32_t v)
{
    char b[16];
    // Zero-padded to eight lower-case digits, e.g. 0xff prints "000000ff".
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string name_of(const widget* w)
{
    // A missing widget and a widget with an empty name both print "-", so a dump cannot tell them
    // apart.
    if (!w)
        return "-";
    string n = w->get_name();
    return n.is_empty() ? std::string("-") : std::string(n.c_str());
}

// The core comes up before the draw layer, and the destructor shuts them down in the reverse
// order. The callback is bound to this session before the logger gets it.
ui_session::ui_session(int level) : min_level(level)
{
    core_init();
    draw_init();
    callback.bind_method<&ui_session::receive>(this);
    logger::instance()->add_callback(callback);
}

ui_session::~ui_session()
{
    // Removed first, because the callback points at this object and must not be called once it is
    // gone.
    logger::instance()->remove_callback(callback);
    draw_shutdown();
    core_shutdown();
}

// Messages below min_level are dropped. The rest are written with their explicit length, so they
// need no NUL, and each is followed by one newline.
void ui_session::receive(int level, text_ref message)
{
    if (level < min_level)
        return;
    std::fwrite(message.text, 1, size_t(message.length), stderr);
    std::fputc('\n', stderr);
}

}  // namespace check

namespace check_ui {

// Accepts only eight-character texts that strtoul consumes completely, e.g. "ff0000ff" gives
// 0xff0000ff. A non-hex character leaves end pointing at it, and the text is refused.
bool parse_colour(const char* text, uint32_t& out)
{
    if (std::strlen(text) != 8)
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (*end)
        return false;
    out = uint32_t(v);
    return true;
}

// --- region --------------------------------------------------------------------------------

bool parse_region_op(const std::string& op, char& kind, region_rect& r)
{
    // "clear" must match exactly. It sets only kind and leaves r as it was.
    if (op == "clear") {
        kind = 'c';
        return true;
    }
    int x, y, w, h;
    char tail;
    // The trailing %c catches any text after the fourth number, so the scan only counts 4 when
    // nothing follows. For example "add:1,2,3,4" gives 4, while "add:1,2,3,4x" or "add:1,2,3,4 "
    // gives 5 and is refused.
    if (std::sscanf(op.c_str(), "add:%d,%d,%d,%d%c", &x, &y, &w, &h, &tail) == 4)
        kind = 'a';
    else if (std::sscanf(op.c_str(), "sub:%d,%d,%d,%d%c", &x, &y, &w, &h, &tail) == 4)
        kind = 's';
    else
        return false;
    r = region_rect{x, y, w, h};
    return true;
}

// Operations keep argument order, and the lines of an --ops file go in at the point where the
// option stands. A final "--ops" with no file name falls through to the last branch and is later
// refused as a bad operation.
int cmd_region(int argc, char** argv)
{
    bool verify = false;
    std::vector<std::string> ops;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            verify = true;
        } else if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in)
                return check::fail("cannot read %s", argv[i]);
            std::string line;
            while (std::getline(in, line)) {
                // Trailing CR and spaces are stripped so that CRLF files and padded lines still
                // parse, because the parser refuses trailing text. Empty lines are skipped.
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.pop_back();
                if (!line.empty())
                    ops.push_back(line);
            }
        } else {
            ops.push_back(argv[i]);
        }
    }
    update_region region;
    // The largest value seen, after any operation, of slots (rects.count) minus live.
    int max_unused = 0;
    for (size_t k = 0; k < ops.size(); ++k) {
        char kind;
        region_rect r{};
        if (!parse_region_op(ops[k], kind, r))
            return check::fail("bad operation: %s", ops[k].c_str());
        if (kind == 'a')
            region.add(r);
        else if (kind == 's')
            region.subtract(r);
        else
            region.clear();
        if (region.rects.count - region.live > max_unused)
            max_unused = region.rects.count - region.live;
        string problem;
        // With --check, the invariants are tested after every operation. The first failure prints
        // the problem with the operation's 1-based number and ends with 1, without the rectangle
        // listing.
        if (verify && !region.check_invariants(problem)) {
            std::printf("invariant: %s after op %d\n", problem.c_str(), int(k + 1));
            return 1;
        }
    }
    // Walks the region with its cursor (begin, end, next, current) and prints each rectangle as x
    // y width height. The summary lines follow.
    for (auto c = region.begin(); c != region.end(); region.next(c)) {
        const region_rect& r = region.current(c);
        std::printf("rect %d %d %d %d\n", r.x, r.y, r.width, r.height);
    }
    std::printf("bands %d\nlive %d\nslots %d\nmax_unused %d\n", region.bands.count, region.live, region.rects.count,
                max_unused);
    return 0;
}

// --- layout --------------------------------------------------------------------------------

class sized_widget : public widget {
public:
    TESSEL_POOLED_CLASS("check_sized_widget", 16);
    explicit sized_widget(int32_t n) : m_n(n) {}
    // Reports an N by N square whatever size is offered, so "auto:N" children have a known
    // preferred size.
    rect preferred_size(size2) override { return rect{0, 0, m_n, m_n}; }

private:
    int32_t m_n;
};

int cmd_layout(int argc, char** argv)
{
    // The first six arguments are fixed, and children start at argv[7]. The numbers go through
    // atoi/atof, so non-numeric text silently reads as 0.
    if (argc < 7)
        return check::fail("usage: layout ORIENT W H SPACING MARGIN SCALE CHILD...");
    std::string orient = argv[1];
    int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    layout_params p;
    p.spacing = std::atoi(argv[4]);
    p.margin = std::atoi(argv[5]);
    float scale = float(std::atof(argv[6]));
    if (orient != "h" && orient != "v" && orient != "vtop")
        return check::fail("ORIENT must be h, v or vtop");
    // "vtop" builds a vertical layout with stack_from_top set. "v" builds a vertical layout
    // without it.
    p.stack_from_top = orient == "vtop";
    p.r = rect{0, 0, w, h};
    // Log messages below level 4 are dropped.
    check::ui_session session(4);
    null_window_backend backend;
    int result = 0;
    {
        app_base app(nullptr, &backend);
        app.set_ui_scale(scale);
        strong_ref<window> win = make_ref<window>();
        app.register_window(win.get());
        strong_ref<layout> l = orient == "h" ? layout::horizontal(p) : layout::vertical(p);
        win->add_child(l.get());
        std::vector<strong_ref<widget>> children;
        for (int i = 7; i < argc && result == 0; ++i) {
            const char* desc = argv[i];
            // A leading '!' marks the child hidden and is stripped before the size is read, e.g.
            // "!px:20" is a hidden 20-pixel child.
            bool hidden = *desc == '!';
            if (hidden)
                ++desc;
            strong_ref<widget> c;
            size_spec s;
            if (std::strncmp(desc, "w:", 2) == 0) {
                c = make_ref<widget>();
                s = size_weight(float(std::atof(desc + 2)));
            } else if (std::strncmp(desc, "px:", 3) == 0) {
                c = make_ref<widget>();
                s = size_px(float(std::atof(desc + 3)));
            } else if (std::strcmp(desc, "full") == 0) {
                c = make_ref<widget>();
                s = size_full();
            } else if (std::strncmp(desc, "auto:", 5) == 0) {
                c = strong_ref<widget>(make_ref<sized_widget>(std::atoi(desc + 5)).detach());
                c->release();
                s = size_auto();
            } else if (std::strcmp(desc, "auto") == 0) {
                c = make_ref<widget>();
                s = size_auto();
            } else {
                // Stops reading children. The loop condition also checks result, and nothing is
                // printed for a bad child.
                result = check::fail("bad child: %s", argv[i]);
                break;
            }
            if (hidden)
                c->flags |= flag_hidden;
            l->add(c.get(), s);
            // The vector keeps a reference to every child so that each can be printed afterwards
            // in argument order.
            children.push_back(c);
        }
        if (result == 0)
            for (strong_ref<widget>& c : children) {
                // Hidden children print "hidden". Visible ones print their rectangle's corners (x0
                // y0 x1 y1), not a width and height.
                if (!c->is_visible())
                    std::printf("hidden\n");
                else
                    std::printf("%d %d %d %d\n", c->m_rect.x0, c->m_rect.y0, c->m_rect.x1, c->m_rect.y1);
            }
        // Teardown order: the child references are dropped, the layout leaves the window, and then
        // the app's queues are drained while the app still exists.
        children.clear();
        l->remove_from_parent();
        app.drain_queues();
    }
    return result;
}

// --- shortcut and key-code ---------------------------------------------------------------------

int cmd_shortcut(int argc, char** argv)
{
    // Registers a single command, "cm_check", carrying the given shortcut text. It prints every
    // binding in registry.bindings, then the stored command's display text, or an empty one when
    // find returns null.
    if (argc != 2)
        return check::fail("usage: shortcut TEXT");
    check::ui_session session;
    command_info registry;
    command c;
    c.id = "cm_check";
    c.shortcut = argv[1];
    registry.add(c);
    for (const key_binding& b : registry.bindings) {
        std::printf("mods=%d keys=", b.modifiers);
        for (int32_t i = 0; i < b.keys.count; ++i)
            std::printf(i ? ",%d" : "%d", b.keys.data[i]);
        std::printf("\n");
    }
    command* stored = registry.find(text_ref::literal("cm_check"));
    std::printf("display=%s\n", stored ? stored->shortcut_display.c_str() : "");
    return 0;
}

int cmd_key_code(int argc, char** argv)
{
    // Prints one line per name, in argument order.
    for (int i = 1; i < argc; ++i)
        std::printf("%d\n", key_code_from_name(text_ref::from_chars(argv[i], -1)));
    return 0;
}

// --- theme-color ---------------------------------------------------------------------------------

int cmd_theme_color(int argc, char** argv)
{
    // Built before both the mix form and the theme operations.
    build_colour_tables();
    // The mix form needs exactly "mix A B W", with W range-checked to 0..255.
    if (argc == 5 && std::strcmp(argv[1], "mix") == 0) {
        uint32_t a, b;
        if (!parse_colour(argv[2], a) || !parse_colour(argv[3], b))
            return check::fail("colours are 8 hex digits");
        int w = std::atoi(argv[4]);
        if (w < 0 || w > 255)
            return check::fail("W is 0..255");
        std::printf("%08x\n", color_mix(a, b, uint32_t(w)));
        return 0;
    }
    // The other forms are "OP COLOUR" or "OP COLOUR --dark". Any other fourth argument, or a wrong
    // count, is refused.
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--dark") != 0))
        return check::fail("usage: theme-color contrast|shade|shade-highlight|disabled COLOUR [--dark]");
    uint32_t c;
    if (!parse_colour(argv[2], c))
        return check::fail("COLOUR is 8 hex digits");
    // --dark picks the dark theme. "contrast" calls the static contrast_color and does not use t.
    strong_ref<theme> t = argc == 4 ? theme::dark() : theme::light();
    std::string op = argv[1];
    uint32_t out;
    if (op == "contrast")
        out = theme::contrast_color(c);
    else if (op == "shade")
        out = t->shade(c);
    else if (op == "shade-highlight")
        out = t->shade_highlight(c);
    else if (op == "disabled")
        out = t->disabled_look(c);
    else
        return check::fail("unknown operation %s", op.c_str());
    std::printf("%08x\n", out);
    return 0;
}

// --- lang-load -----------------------------------------------------------------------------------

int cmd_lang_load(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: lang-load FILE");
    check::ui_session session;
    int result = 0;
    {
        strong_ref<file> in = make_ref<file>(string(argv[1]), 1, 7);
        // The return inside the scope still releases the file before the session's destructor
        // runs.
        if ((in->caps() & stream_open) == 0)
            return check::fail("cannot open %s", argv[1]);
        strong_ref<translation> t = make_ref<translation>();
        if (!t->load(*in, string(argv[1]))) {
            result = check::fail("%s refused", argv[1]);
        } else {
            // Prints the count, then each key and value escaped as c_escape does, in the order the
            // entries iterate.
            std::printf("entries %d\n", t->entries.count());
            for (const auto& e : t->entries)
                std::printf("\"%s\" = \"%s\"\n", check::c_escape(e.key.c_str(), e.key.length()).c_str(),
                            check::c_escape(e.value.c_str(), e.value.length()).c_str());
        }
    }
    return result;
}

// --- frame-smoother and frame-stats ----------------------------------------------------------------

int cmd_frame_smoother(int argc, char** argv)
{
    // State carries from one argument to the next. Each DT is passed as both arguments of update,
    // and the smoothed result is printed to nine significant digits.
    frame_smoother s;
    for (int i = 1; i < argc; ++i) {
        float dt = float(std::atof(argv[i]));
        std::printf("%.9g\n", double(s.update(dt, dt)));
    }
    return 0;
}

int cmd_frame_stats(int argc, char** argv)
{
    frame_stats stats;
    for (int i = 1; i < argc; ++i) {
        double elapsed, value;
        // Needs both numbers, e.g. "0.016:5" gives elapsed 0.016 and value 5. Text after the
        // second number is not checked.
        if (std::sscanf(argv[i], "%lf:%lf", &elapsed, &value) != 2)
            return check::fail("bad ELAPSED:VALUE %s", argv[i]);
        stats.add(elapsed, value);
        // The statistics are printed after every added value, not only at the end.
        std::printf("average=%.9g max_last=%.9g position=%d\n", stats.average, stats.max_last, stats.position);
    }
    return 0;
}

// --- frame-loop --------------------------------------------------------------------------------------

struct release_probe : ref_counted {
    std::atomic<int>* frame;
    int* freed_at;
    release_probe(std::atomic<int>* f, int* out) : frame(f), freed_at(out) {}
    // Writes the frame counter's value at the moment the probe is destroyed. Both pointed-to
    // variables are declared outside the app's scope, so they outlive it.
    ~release_probe() override { *freed_at = frame->load(); }
};

int cmd_frame_loop(int argc, char** argv)
{
    int fps = 150, run_ms = -1, no_wake = 0, post_every_us = 0, quit_after = -1, exit_with = 0, chain = 0;
    bool probe = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as this option's value. A missing value makes the option bad,
        // and non-numeric text reads as 0.
        auto value = [&](int& out) {
            if (i + 1 >= argc)
                return false;
            out = std::atoi(argv[++i]);
            return true;
        };
        bool ok = true;
        if (a == "--fps")
            ok = value(fps);
        else if (a == "--run-ms")
            ok = value(run_ms);
        else if (a == "--no-wake")
            ok = value(no_wake);
        else if (a == "--post-every-us")
            ok = value(post_every_us);
        else if (a == "--quit-after-frames")
            ok = value(quit_after);
        else if (a == "--exit-code")
            ok = value(exit_with);
        else if (a == "--drain-chain")
            ok = value(chain);
        else if (a == "--release-probe")
            probe = true;
        else
            ok = false;
        if (!ok)
            return check::fail("bad option %s", a.c_str());
    }
    // When neither a time nor a frame limit is given, the run lasts 200 ms.
    if (run_ms < 0 && quit_after < 0)
        run_ms = 200;
    check::ui_session session(4);
    null_window_backend backend;
    std::atomic<int> frames{0};
    int drained = 0;
    int freed_at = -1;
    int result;
    {
        app_base app(nullptr, &backend);
        app.set_frame_rate(fps);
        app.set_no_wake(no_wake != 0);
        uint32_t start = clock::now_ms();
        bool quitting = false;
        // Each run of chain_link counts one drain and posts itself again while links remain. With
        // K=3 the counts go 1 (2 left), 2 (1 left), 3 (0 left, stop), each link posted by the one
        // before.
        struct chain_state {
            int* drained;
            int left;
        } state{&drained, chain};
        delegate<void()> chain_link;
        // The lambda captures chain_link by reference, so chain_link must live until the last link
        // has run; it is reset only after the final drain.
        chain_link = delegate<void()>([&state, &chain_link] {
            ++*state.drained;
            if (--state.left > 0)
                main_thread_post(chain_link);
        });
        app.frame_hook = delegate<void(float)>([&](float) {
            // f is 1-based: the first frame sees 1.
            int f = frames.fetch_add(1) + 1;
            // With --release-probe, a probe is handed to release_later on frame 3. freed_at then
            // records the frame count at the probe's destruction.
            if (probe && f == 3) {
                strong_ref<release_probe> p = make_ref<release_probe>(&frames, &freed_at);
                app.release_later(p.get());
            }
            // Frame counting and the probe still run after quitting. The quit and the first chain
            // post happen only once.
            if (quitting)
                return;
            // The unsigned difference still gives the elapsed milliseconds if now_ms wraps past
            // 2^32. A negative run_ms disables the time limit.
            bool time_up = run_ms >= 0 && clock::now_ms() - start >= uint32_t(run_ms);
            bool frames_up = quit_after >= 0 && f >= quit_after;
            if (time_up || frames_up) {
                quitting = true;
                app.quit(exit_with);
                if (chain > 0)
                    main_thread_post(chain_link);
            }
        });
        std::atomic<bool> stop{false};
        std::thread poster;
        // The poster thread keeps posting empty tasks every post_every_us microseconds until run
        // returns and stop is set.
        if (post_every_us > 0)
            poster = std::thread([&] {
                while (!stop.load()) {
                    main_thread_post([] {});
                    std::this_thread::sleep_for(std::chrono::microseconds(post_every_us));
                }
            });
        result = app.run();
        // The poster is stopped and joined before the drain, so no post can arrive after it.
        stop.store(true);
        if (poster.joinable())
            poster.join();
        app.drain_queues();
        chain_link.reset();
    }
    // The app's exit code is printed rather than returned, so the command itself always ends with
    // 0 here.
    std::printf("frames %d\nexit %d\ndrained %d\n", frames.load(), result, drained);
    if (probe)
        std::printf("released handed=3 freed=%d\n", freed_at);
    return 0;
}

// Each CHECK_COMMAND pairs a command name with its usage text and its handler.
CHECK_COMMAND("region", "[--check] [--ops FILE] OP...: OP add:X,Y,W,H | sub:X,Y,W,H | clear; the rectangles, bands, "
              "live, slots and max_unused",
              cmd_region);
CHECK_COMMAND("layout", "ORIENT W H SPACING MARGIN SCALE CHILD...: ORIENT h|v|vtop, CHILD [!]w:F|px:F|full|auto:N",
              cmd_layout);
CHECK_COMMAND("shortcut", "TEXT: the key bindings of a shortcut text, then its display text", cmd_shortcut);
CHECK_COMMAND("key-code", "NAME...: the key code of each name", cmd_key_code);
CHECK_COMMAND("theme-color",
              "contrast|shade|shade-highlight|disabled COLOUR [--dark] | mix A B W: derived theme colours",
              cmd_theme_color);
CHECK_COMMAND("lang-load", "FILE: the entries of a language file", cmd_lang_load);
CHECK_COMMAND("frame-smoother", "DT...: smoothed frame times", cmd_frame_smoother);
CHECK_COMMAND("frame-stats", "ELAPSED:VALUE...: average, max_last and position after each value", cmd_frame_stats);
CHECK_COMMAND("frame-loop",
              "[--fps N] [--run-ms MS] [--no-wake 0|1] [--post-every-us US] [--quit-after-frames N] [--exit-code C] "
              "[--drain-chain K] [--release-probe]: runs the frame loop on the null backend",
              cmd_frame_loop);

}  // namespace check_ui
