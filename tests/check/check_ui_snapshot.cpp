// orvane-check ui-snapshot: builds a scene of widgets on the null window backend, runs
// an event script against it and writes the main window's back buffer as a PAM file,
// with a log of what the widgets and the application received and an optional dump of
// the windows and widget trees. Every view of the program can be tested headless this
// way: check files of the views register their scene types (scene_type_registrar).
#include "framework/core/json_value.h"
#include "framework/core/memory_stream.h"
#include "framework/core/sha512.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"
#include "tests/check/pam_write.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

namespace check {

// The name pointer is stored as given, not copied, so it has to stay valid for the program's life
// (the registrars pass literals).
struct scene_type {
    const char* name;
    scene_widget_factory factory;
};

// A function-local static is built on first use, so registrars in other files' static initialisers
// find the vector ready whatever order the files initialise in.
std::vector<scene_type>& scene_types()
{
    static std::vector<scene_type> types;
    return types;
}

// The first registration of a name wins. A later one with the same name is dropped without a
// message.
scene_type_registrar::scene_type_registrar(const char* type, scene_widget_factory factory)
{
    for (const scene_type& t : scene_types())
        if (std::strcmp(t.name, type) == 0)
            return;
    scene_types().push_back({type, factory});
}

// Built on first use, as with scene_types. Extensions are not checked for duplicates: every
// registrar adds one.
std::vector<scene_extension>& scene_extensions()
{
    static std::vector<scene_extension> list;
    return list;
}

// Each registrar appends its extension. Hooks run in list order, and the first nonzero answer wins
// where run_line asks for one.
scene_extension_registrar::scene_extension_registrar(const scene_extension& e) { scene_extensions().push_back(e); }

}  // namespace check

namespace {

using check::fmt_g;
using check::fmt_9g;
using check::name_of;

// A number is cut through int64 to 32 bits. A string is read by strtoull with base 0: "0xffd04040"
// as hex, a leading 0 as octal, else decimal. Empty text or trailing characters return false and
// leave out unchanged.
bool colour_from_json(const json_value& v, uint32_t& out)
{
    if (v.type == json_number) {
        out = uint32_t(int64_t(v.number));
        return true;
    }
    if (v.type == json_string) {
        const char* t = v.text.c_str();
        char* end = nullptr;
        unsigned long long n = std::strtoull(t, &end, 0);
        if (end == t || *end)
            return false;
        out = uint32_t(n);
        return true;
    }
    return false;
}

// The same base-0 parse as colour_from_json, for a script word such as "0xff202020".
bool colour_from_text(const std::string& t, uint32_t& out)
{
    char* end = nullptr;
    unsigned long long n = std::strtoull(t.c_str(), &end, 0);
    if (end == t.c_str() || *end)
        return false;
    out = uint32_t(n);
    return true;
}

struct flag_name {
    const char* name;
    uint32_t bit;
};

// Names accepted in a scene's "flags" list and by "set NAME flags +NAME" or "-NAME".
const flag_name flag_names[] = {
    {"hidden", flag_hidden},
    {"disabled", flag_disabled},
    {"no_clip", flag_no_clip},
    {"opaque", flag_opaque},
    {"mouse_transparent", flag_mouse_transparent},
    {"no_wheel", flag_no_wheel},
    {"hovered", flag_hovered},
    {"frozen", flag_frozen},
    {"no_border", flag_no_border},
    {"read_only", flag_read_only},
    {"fill_window", flag_fill_window},
    {"text_left", flag_text_left},
    {"text_right", flag_text_right},
    {"text_center_x", flag_text_center_x},
    {"text_top", flag_text_top},
    {"text_bottom", flag_text_bottom},
    {"text_center_y", flag_text_center_y},
    {"keys_local", flag_keys_local},
    {"updated", flag_updated},
};

// A linear search over flag_names. An unknown name returns false and leaves bit unchanged.
bool flag_from_name(const std::string& n, uint32_t& bit)
{
    for (const flag_name& f : flag_names)
        if (n == f.name) {
            bit = f.bit;
            return true;
        }
    return false;
}

class snapshot_run;

// An empty widget that takes room in a layout.
class scene_spacer : public widget {
public:
    TESSEL_POOLED_CLASS("check_scene_spacer", 16);
    // Shown as "spacer" in dump lines.
    text_ref type_name() const override { return text_ref::literal("spacer"); }
};

// A widget that logs what it receives.
class probe : public widget {
public:
    TESSEL_POOLED_CLASS("check_probe", 16);
    // The run gets every line this probe logs and opens its popup. It must outlive the probe.
    explicit probe(snapshot_run* r) : run(r) {}

    text_ref type_name() const override { return text_ref::literal("probe"); }
    void on_first_update(const frame_time&) override;
    void on_focus_lost() override;
    void on_focus_gained() override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_enter() override;
    void on_mouse_leave() override;
    void on_mouse_move(dpoint local, dpoint) override;
    void on_mouse_wheel(double notches) override;
    void on_wheel_steps(int32_t steps) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void on_char(int32_t code) override;
    void draw(paint_context& pc) override;
    // A probe without "pref" (pref_w -1) reports the empty rectangle. With "pref": [100, 30] it
    // reports 0,0,100,30.
    rect preferred_size(size2) override { return pref_w < 0 ? empty_rect : rect{0, 0, pref_w, pref_h}; }

    snapshot_run* run;
    // The colour drawn inside the probe. A top byte of 0 draws nothing (see draw).
    uint32_t fill = 0;
    // Set from the scene: focus_on_click takes focus on a press, capture holds the mouse from
    // press to release, and log_draw logs each draw.
    bool focus_on_click = false;
    bool capture = false;
    bool log_draw = false;
    // -1 until a scene gives "pref". Any negative width makes preferred_size return the empty
    // rectangle.
    int32_t pref_w = -1;
    int32_t pref_h = -1;
    // Ctrl+C puts copy_text on the clipboard; Ctrl+V then logs what the clipboard holds.
    bool has_copy = false;
    std::string copy_text;
    // Keys that toggle full screen and open a popup (0: none).
    int32_t fullscreen_key = 0;
    int32_t popup_key = 0;

private:
    void log(const std::string& what);
};

// The reference is weak, so the run notices a window the application closed. open goes from true
// to false once, when "closed NAME" is logged, and never back.
struct known_window {
    weak_ref ref;
    std::string name;
    bool open = true;
};

// Builds the scene, drives the null window backend from the event script, runs frames, and keeps
// the watched windows, their titles and every log line for dumps, snapshots and wait-log.
class snapshot_run final : public check::scene_builder {
public:
    // stdout unless --log names a file.
    FILE* log_out = stdout;
    // The null backend whose mouse, key, clipboard and window calls the script commands make.
    // cmd_ui_snapshot builds the application on it.
    null_window_backend backend;
    app_base* app = nullptr;
    window* main = nullptr;
    std::vector<known_window> windows;
    // The command delegates read from here on every query, so the script's "command" changes are
    // what they report. Several commands with one id share one entry.
    std::map<std::string, std::pair<bool, bool>> command_states;  // id -> enabled, checked
    // --verify-repaint sets it. Each frame is then followed by verify, and each window with a
    // mismatch adds to mismatches, which makes the exit code 1.
    bool verify_repaint = false;
    int frame_number = 0;
    int mismatches = 0;
    window* current = nullptr;  // the window plain positions refer to
    std::string error;

    // Lines wait here while set (ui-run prints its ready line first).
    std::string* held_lines = nullptr;

    // Every log line so far, for wait-log.
    std::string all_lines;

    // all_lines takes every line, held ones included, so wait-log can match text that is not
    // printed yet.
    void log_line(const std::string& line) override
    {
        all_lines += line;
        all_lines += '\n';
        // While lines are held (ui-run before its ready line) they collect in the string and
        // nothing is written.
        if (held_lines) {
            *held_lines += line + "\n";
            return;
        }
        std::fputs(line.c_str(), log_out);
        std::fputc('\n', log_out);
        std::fflush(log_out);
    }

    // These overrides are what scene factories and extensions see of the run.
    tessel::widget* widget_named(const std::string& name) override { return find_widget(name); }
    bool refuse(const std::string& message) override { return fail_with(message); }
    std::string text_of(const std::string& word) override;
    orvane::config_set* scene_config() override { return check::scene_config_for(app); }
    // The same step as the script's frames: 1/150 of a second.
    void run_frame() override { run_frame(1.0f / 150.0f); }

    // Only levels 4 and above become lines, for example log 4 "text". Lower levels are dropped.
    void log_message(int level, text_ref message)
    {
        if (level >= 4)
            log_line("log " + std::to_string(level) + " \"" + check::c_escape(message.text, message.length) + "\"");
    }

    // --- windows ---------------------------------------------------------------------------
    void watch_window(window* w, const std::string& name)
    {
        // Names the window, records it and installs a close handler that logs and allows the
        // close. The main window also logs resize, dpi and dropped files. "opened NAME" is logged
        // last.
        w->set_name(string(name.c_str()));
        known_window k;
        k.ref.from_object(w);
        k.name = name;
        windows.push_back(k);
        // Returning true lets the close go on. ui-run's --refuse-close replaces this handler on
        // the main window with one that returns false.
        w->close_handler = delegate<bool()>([this, name] {
            log_line("close-request " + name);
            return true;
        });
        if (name == "main") {
            w->resize_handler = delegate<void(int32_t, int32_t)>([this](int32_t width, int32_t height) {
                log_line("resize " + std::to_string(width) + " " + std::to_string(height));
            });
            w->dpi_handler = delegate<void(float)>([this](float f) { log_line("dpi " + fmt_g(f)); });
            // Each dropped path is quoted and escaped, for example drop "/tmp/a b.txt".
            w->drop_handler = delegate<void(array<string>&)>([this](array<string>& paths) {
                std::string line = "drop";
                for (const string& p : paths)
                    line += " \"" + check::c_escape(p.c_str(), p.length()) + "\"";
                log_line(line);
            });
        }
        log_line("opened " + name);
    }

    // Windows the scene's widgets open (drop-downs, menus) are watched under the
    // name their widget gave them.
    void watch_named_windows()
    {
        // A window is watched when it has a name and a native handle and is not an open known
        // window. An unnamed window is never watched.
        for (strong_ref<window>& w : app->windows_snapshot()) {
            bool known = false;
            for (known_window& k : windows)
                known |= k.open && k.ref.lock().get() == w.get();
            string n = w->get_name();
            if (!known && !n.is_empty() && w->native_handle())
                watch_window(w.get(), n.c_str());
        }
    }

    // New named windows are picked up first, so a window that opens and closes within one step
    // logs both lines. Each entry logs "closed" once.
    void note_closed_windows()
    {
        watch_named_windows();
        for (known_window& k : windows) {
            if (!k.open)
                continue;
            strong_ref<window> w = k.ref.lock_as<window>();
            // A window counts as closed when its object is gone or it has no native handle left.
            if (!w || !w->native_handle()) {
                k.open = false;
                log_line("closed " + k.name);
                if (current == w.get())
                    current = nullptr;
            }
        }
    }

    // The first open entry with the name. None, or an object already gone, gives null.
    window* window_named(const std::string& name)
    {
        for (known_window& k : windows)
            if (k.name == name && k.open) {
                strong_ref<window> w = k.ref.lock_as<window>();
                return w.get();
            }
        return nullptr;
    }

    // Depth-first, the widget before its children, the first match winning. Child windows are
    // skipped because find_widget searches each window as a root of its own.
    widget* find_in(widget* w, const std::string& name)
    {
        if (name_of(w) == name)
            return w;
        for (int32_t i = 0; i < w->child_count(); ++i) {
            widget* c = w->child(i);
            if (c->is_window())
                continue;
            if (widget* f = find_in(c, name))
                return f;
        }
        return nullptr;
    }

    // Windows are searched in the application's snapshot order, so when two widgets share a name
    // the first one found there is used.
    widget* find_widget(const std::string& name)
    {
        for (strong_ref<window>& w : app->windows_snapshot())
            if (widget* f = find_in(w.get(), name))
                return f;
        return nullptr;
    }

    // --- frames ----------------------------------------------------------------------------
    void run_frame(float dt)
    {
        // After each application frame, closes are logged and the main window's picture is kept
        // before verification.
        ++frame_number;
        app->frame(dt);
        note_closed_windows();
        // The picture of a main window that a later step closes (a dialog's Apply).
        if (main && window_named("main") && main->buffer && main->buffer->has_pixels()) {
            // resize returning false copies nothing. Each row is copied through row(), width × 4
            // bytes, four bytes a pixel.
            const image& v = main->buffer->view;
            // A copy of the pixels: the view's go with the window.
            if (last_frame.resize(v.width, v.height, 0))
                for (int32_t y = 0; y < v.height; ++y)
                    std::memcpy(last_frame.row(y), v.row(y), size_t(v.width) * 4);
        }
        if (verify_repaint)
            verify();
    }

    // Compares the back buffer that the frames built up piece by piece with a full repaint of the
    // same window. The first differing pixel of each window is printed to stderr and counted, so
    // one bad frame of one window adds 1 however many pixels differ.
    void verify()
    {
        for (strong_ref<window>& w : app->windows_snapshot()) {
            if (!w->buffer || !w->buffer->has_pixels())
                continue;
            image whole;
            // A window that cannot repaint into a separate image is skipped, not counted.
            if (!w->repaint_whole_into(whole))
                continue;
            const image& shown = w->buffer->view;
            bool found = false;
            for (int32_t y = 0; y < shown.height && !found; ++y)
                for (int32_t x = 0; x < shown.width; ++x)
                    if (shown.row(y)[x] != whole.row(y)[x]) {
                        std::fprintf(stderr, "repaint mismatch window %s frame %d at %d,%d\n", name_of(w.get()).c_str(),
                                     frame_number, x, y);
                        ++mismatches;
                        found = true;
                        break;
                    }
        }
    }

    // --- dump ------------------------------------------------------------------------------
    void dump_widget(std::string& out, widget* w, int depth)
    {
        // One line per widget: name, type, rectangle in window coordinates, visibility, flags in
        // hex, weight when it has one, layout fields, then each extension's fields. A line per
        // part follows, as NAME.PART, then the children one level deeper, child windows excepted.
        rect r = w->rect_to_window(w->local_rect());
        char line[256];
        std::snprintf(line, sizeof line, "%s rect=%d,%d,%d,%d vis=%d flags=0x%x", w->type_name().text, r.x0, r.y0, r.x1,
                      r.y1, w->is_visible() ? 1 : 0, unsigned(w->flags));
        // Two spaces of indent per level: depth 1 under its window line, depth 2 for that widget's
        // children.
        out += std::string(size_t(depth) * 2, ' ') + name_of(w) + " " + line;
        double weight;
        if (w->layout_weight(weight))
            out += " weight=" + fmt_9g(weight);
        if (w->type_name().equals(text_ref::literal("layout"))) {
            // The cast relies on the type name being "layout". dump_widget does not check the
            // class itself.
            layout* l = static_cast<layout*>(w);
            // "h" for horizontal, "vtop" for vertical stacked from the top, "v" otherwise.
            const char* o = l->orientation == orientation_horizontal ? "h" : l->stack_from_top ? "vtop" : "v";
            out += std::string(" orient=") + o + " spacing=" + std::to_string(l->spacing) +
                   " margin=" + std::to_string(l->margin) + " scroll=" + std::to_string(l->scroll_offset);
        }
        // Every extension with dump_fields sees every widget, and each adds only for its own
        // types.
        for (const check::scene_extension& e : check::scene_extensions())
            if (e.dump_fields)
                e.dump_fields(w, out);
        out += "\n";
        for (int32_t j = 0; j < w->part_count(); ++j) {
            rect pr = w->rect_to_window(w->part_rect(j));
            text_ref pn = w->part_name(j);
            std::snprintf(line, sizeof line, " part rect=%d,%d,%d,%d", pr.x0, pr.y0, pr.x1, pr.y1);
            // Parts are indented one level below their widget and named WIDGET.PART, for example
            // list.e2.
            out += std::string(size_t(depth + 1) * 2, ' ') + name_of(w) + "." + std::string(pn.text, size_t(pn.length)) +
                   line + "\n";
        }
        for (int32_t i = 0; i < w->child_count(); ++i)
            if (!w->child(i)->is_window())
                dump_widget(out, w->child(i), depth + 1);
    }

    std::string dump_text()
    {
        std::string out;
        for (known_window& k : windows) {
            strong_ref<window> w = k.ref.lock_as<window>();
            if (!w || !w->native_handle())
                continue;
            ipoint o = w->platform->client_origin();
            char line[512];
            std::snprintf(line, sizeof line,
                          "window %s title=\"%s\" screen=%d,%d size=%d,%d active=%d modal=%d focus=%s hover=%s capture=%s\n",
                          k.name.c_str(), check::c_escape(title_of(w.get())).c_str(), o.x, o.y, w->width(), w->height(),
                          w->is_active() ? 1 : 0, w->is_modal() ? 1 : 0, name_of(w->focused_widget()).c_str(),
                          name_of(w->hovered_widget()).c_str(), name_of(w->captured_widget()).c_str());
            out += line;
            for (int32_t i = 0; i < w->child_count(); ++i)
                if (!w->child(i)->is_window())
                    dump_widget(out, w->child(i), 1);
        }
        // The clipboard is the null backend's own text, which the clipboard command and Ctrl+C in
        // a probe set.
        out += "clipboard \"" + check::c_escape(backend.clipboard.c_str(), backend.clipboard.length()) + "\"\n";
        return out;
    }

    // Titles recorded when the run makes a window itself: the main window, the modal and the
    // popup.
    std::map<const window*, std::string> titles;
    std::string title_of(const window* w)
    {
        // Windows the scene opens itself (a message box) carry the title they were made with.
        auto it = titles.find(w);
        // Any other window shows its own title field.
        return it == titles.end() ? std::string(w->title.c_str()) : it->second;
    }

    // A copy of the main window's latest picture, taken each frame while it is open. A script that
    // closes the main window still leaves a picture to write.
    image last_frame;

    // The main window must exist and have pixels. Otherwise the run's error is set, unless one is
    // set already.
    bool write_snapshot(const std::string& file)
    {
        if (!main || !main->buffer || !main->buffer->has_pixels())
            return fail_with("no main window to snapshot");
        if (!check::write_pam(file.c_str(), main->buffer->view, true))
            return fail_with("cannot write " + file);
        return true;
    }

    // Only the first error is kept, so the first cause is the one reported. It returns false, so
    // callers can write return fail_with(...).
    bool fail_with(const std::string& message)
    {
        if (error.empty())
            error = message;
        return false;
    }

    // --- scene -----------------------------------------------------------------------------
    strong_ref<widget> build(const json_value& node, bool in_layout, size_spec& size);
    bool build_commands(const json_value& list, widget* owner);
    bool run_script(const std::string& file);
    bool run_line(const std::vector<std::string>& t, const std::vector<bool>& quoted, int line_no);
    bool resolve_pos(const std::vector<std::string>& t, size_t& i, window*& w, double& x, double& y_down);
    void open_modal();
    void open_popup(probe* from);
};

// Every probe line starts with the probe's name, for example "left button 1 1".
void probe::log(const std::string& what) { run->log_line(name_of(this) + " " + what); }
void probe::on_first_update(const frame_time&) { log("first_update"); }
void probe::on_focus_lost() { log("unfocus"); }
void probe::on_focus_gained() { log("focus"); }
// State 1 is a press, 0 a release and 2 the second press of a double click (see dblclick). Focus
// and capture happen on state 1 only, and a capture is released on 0.
void probe::on_mouse_button(int32_t button, uint8_t state)
{
    log("button " + std::to_string(button) + " " + std::to_string(state));
    if (state == 1 && focus_on_click)
        set_focus();
    if (state == 1 && capture)
        capture_mouse();
    if (state == 0 && capture)
        release_mouse();
}
void probe::on_mouse_enter() { log("enter"); }
void probe::on_mouse_leave() { log("leave"); }
void probe::on_mouse_move(dpoint local, dpoint) { log("move " + fmt_g(local.x) + " " + fmt_g(local.y)); }
void probe::on_mouse_wheel(double notches) { log("wheel " + fmt_g(notches)); }
void probe::on_wheel_steps(int32_t steps) { log("steps " + std::to_string(steps)); }
// Every key is logged. What follows happens on a press with a window: Ctrl+C and Ctrl+V when the
// probe has copy text, then the full-screen key, then the popup key.
void probe::on_key(int32_t key, uint8_t pressed)
{
    log("key " + std::to_string(key) + " " + std::to_string(pressed));
    window* w = get_window();
    if (!pressed || !w)
        return;
    bool control = (w->modifiers & modifier_control) != 0;
    // Letter keys are compared with their upper-case character codes, 'C' and 'V'.
    if (has_copy && control && key == 'C') {
        w->set_clipboard_text(string::from_chars(copy_text.data(), int32_t(copy_text.size())));
    } else if (has_copy && control && key == 'V') {
        string text = w->get_clipboard_text();
        // The paste line carries the text's length and the first 8 bytes of its SHA-512 digest as
        // 16 hex digits, so large clipboard texts can be compared without logging them.
        sha512 h;
        h.init();
        h.update(text.c_str(), text.length());
        h.finish();
        uint8_t digest[sha512::digest_size];
        h.digest(digest);
        // 16 hex digits plus the terminating NUL. Each snprintf of size 3 writes two digits and a
        // NUL, and the last NUL lands in hex[16].
        char hex[17];
        for (int i = 0; i < 8; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        log("paste " + std::to_string(text.length()) + " " + hex);
    } else if (fullscreen_key && key == fullscreen_key) {
        // The window stays referenced through the switch and the log line that reads its state
        // afterwards.
        strong_ref<window> hold(w);
        if (w->fullscreen)
            w->leave_fullscreen();
        else
            w->enter_fullscreen();
        // The state is read after the call, so the line shows where the window ended up, for
        // example "fullscreen 1".
        log(std::string("fullscreen ") + (w->fullscreen ? "1" : "0"));
    } else if (popup_key && key == popup_key) {
        run->open_popup(this);
    }
}
void probe::on_char(int32_t code) { log("char " + std::to_string(code)); }
void probe::draw(paint_context& pc)
{
    if (log_draw)
        log("draw");
    // A fill whose top byte is 0 draws nothing. The probe then shows only its background.
    if ((fill >> 24) == 0)
        return;
    // Inset by 2 pixels on each side. A probe 4 pixels wide or narrower leaves no rectangle and
    // draws nothing.
    rect r{pc.r.x0 + 2, pc.r.y0 + 2, pc.r.x1 - 2, pc.r.y1 - 2};
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return;
    draw_style style;
    style.fill_colour = fill;
    pc.cv->draw_rect(r, style);
}

// Opens a 120 by 80 popup at the probe's top-left corner in screen coordinates. It is owned by and
// attached to the probe's window, modal, and with a filling probe inside. There is at most one at
// a time, since an open "popup" returns at once.
void snapshot_run::open_popup(probe* from)
{
    window* owner = from->get_window();
    if (!owner || window_named("popup"))
        return;
    // As a drop-down opens: below the widget, owned by its window, modal, with a shadow.
    rect r = from->rect_to_window(from->local_rect());
    // The probe's window-relative corner becomes a screen point, as the popup's position is given
    // on the screen.
    ipoint at = owner->client_to_screen(ipoint{r.x0, r.y0});
    strong_ref<probe> inner = make_ref<probe>(this);
    inner->set_name(string("popup_probe"));
    // The inner probe fills the popup window and logs under the name popup_probe.
    inner->fill = 0xff8080c0;
    inner->flags |= flag_fill_window;
    window_desc d;
    d.app = app;
    d.title = string("popup");
    d.x = at.x;
    d.y = at.y;
    d.width = 120;
    d.height = 80;
    d.owner = owner;
    d.popup = 1;
    d.modal = 1;
    d.drop_shadow = 1;
    d.no_erase = 1;
    d.back_buffer = 1;
    d.background = app->get_theme()->background;
    d.root = inner.get();
    d.attach_to = owner;
    d.scale = owner->dpi_scale();
    // If the window is not made, the inner probe is released with the local reference and nothing
    // is watched.
    window* p = window::create(d);
    if (!p)
        return;
    // The title is recorded for dumps before watch_window logs "opened popup".
    titles[p] = "popup";
    watch_window(p, "popup");
    weak_ref ref;
    ref.from_object(p);
    app_base* a = app;
    // When the popup loses activation, its platform window is destroyed after the current frame.
    // The weak reference skips a window already gone. note_closed_windows then logs "closed
    // popup".
    p->deactivate_handler = delegate<void()>([ref, a]() mutable {
        a->post_after_frame([ref]() mutable {
            strong_ref<window> w = ref.lock_as<window>();
            if (w && w->platform)
                w->platform->destroy();
        });
    });
}

// "auto", "full", "w:N" for a layout weight and "px:N" for pixels: "px:40" gives size_px(40). Any
// other text returns false.
bool parse_size_text(const std::string& t, size_spec& out)
{
    if (t == "auto") {
        out = size_auto();
        return true;
    }
    if (t == "full") {
        out = size_full();
        return true;
    }
    if (t.compare(0, 2, "w:") == 0) {
        out = size_weight(float(std::atof(t.c_str() + 2)));
        return true;
    }
    if (t.compare(0, 3, "px:") == 0) {
        out = size_px(float(std::atof(t.c_str() + 3)));
        return true;
    }
    return false;
}

// A missing key or a value that is no integer gives the fallback.
int32_t member_int(const json_value& node, text_ref key, int32_t fallback)
{
    const json_value* v = node.member(key);
    if (!v)
        return fallback;
    std::optional<int32_t> i = v->get_int();
    return i ? *i : fallback;
}

// A JSON bool as it is, an integer as nonzero. Anything else, or nothing, is false.
bool member_bool(const json_value& node, text_ref key)
{
    const json_value* v = node.member(key);
    if (!v)
        return false;
    if (v->type == json_bool)
        return v->boolean;
    std::optional<int32_t> i = v->get_int();
    return i && *i != 0;
}

// Builds one widget and, recursively, its children. The type defaults to "widget"; layout, widget,
// spacer and probe are built here and other types by registered factories. Then the common keys
// are applied to whatever was made. size returns the size the node asks of a parent layout. Any
// failure returns null with the run's error set.
strong_ref<widget> snapshot_run::build(const json_value& node, bool in_layout, size_spec& size)
{
    if (node.type != json_object) {
        fail_with("a widget must be an object");
        return {};
    }
    std::string type = "widget";
    if (const json_value* t = node.member(text_ref::literal("type")))
        type = t->text.c_str();
    strong_ref<widget> w;
    if (type == "layout") {
        layout_params p;
        p.spacing = member_int(node, text_ref::literal("spacing"), 0);
        p.margin = member_int(node, text_ref::literal("margin"), 0);
        p.stack_from_top = member_bool(node, text_ref::literal("stack_from_top")) ? 1 : 0;
        // "h" makes a horizontal layout. "vtop" is vertical and stacked from the top. Any other
        // value is vertical, stacked from the top only when "stack_from_top" is set.
        std::string orient = "v";
        if (const json_value* o = node.member(text_ref::literal("orient")))
            orient = o->text.c_str();
        if (orient == "vtop")
            p.stack_from_top = 1;
        strong_ref<layout> l = orient == "h" ? layout::horizontal(p) : layout::vertical(p);
        l->scroll_offset = member_int(node, text_ref::literal("scroll"), 0);
        w = strong_ref<widget>(l.get());
    } else if (type == "widget") {
        w = make_ref<widget>();
    } else if (type == "spacer") {
        w = strong_ref<widget>(make_ref<scene_spacer>().get());
    } else if (type == "probe") {
        strong_ref<probe> p = make_ref<probe>(this);
        if (const json_value* f = node.member(text_ref::literal("fill")))
            if (!colour_from_json(*f, p->fill)) {
                fail_with("bad fill colour");
                return {};
            }
        p->focus_on_click = member_bool(node, text_ref::literal("focus_on_click"));
        p->capture = member_bool(node, text_ref::literal("capture"));
        p->log_draw = member_bool(node, text_ref::literal("log_draw"));
        if (const json_value* t = node.member(text_ref::literal("copy_text"))) {
            p->has_copy = true;
            p->copy_text.assign(t->text.c_str(), size_t(t->text.length()));
        }
        // The file is read whole in binary. When both copy keys are given the file is read last,
        // so its bytes replace copy_text.
        if (const json_value* f = node.member(text_ref::literal("copy_file"))) {
            std::ifstream in(f->text.c_str(), std::ios::binary);
            if (!in) {
                fail_with(std::string("cannot read ") + f->text.c_str());
                return {};
            }
            std::stringstream bytes;
            bytes << in.rdbuf();
            p->has_copy = true;
            p->copy_text = bytes.str();
        }
        // A key name, or true for the usual key (F11, F8).
        for (int which = 0; which < 2; ++which) {
            const json_value* k = node.member(which == 0 ? text_ref::literal("fullscreen_key") : text_ref::literal("popup_key"));
            if (!k)
                continue;
            // true gives key_f1 + 10 for full screen and key_f1 + 7 for the popup, false gives 0
            // for none, and any other value is looked up as a key name. A name key_code_from_name
            // does not know also gives 0.
            int32_t code = k->type == json_bool ? (k->boolean ? key_f1 + (which == 0 ? 10 : 7) : 0) : key_code_from_name(k->text.view());
            (which == 0 ? p->fullscreen_key : p->popup_key) = code;
        }
        // Used only when "pref" is a two-item array. An item that is no integer reads as 0.
        if (const json_value* pref = node.member(text_ref::literal("pref")))
            if (pref->type == json_array && pref->items.count == 2) {
                p->pref_w = pref->items.data[0].get_int().value_or(0);
                p->pref_h = pref->items.data[1].get_int().value_or(0);
            }
        w = strong_ref<widget>(p.get());
    } else {
        // Names are unique in scene_types, so at most one factory runs. A factory that refuses
        // returns null after setting the error, and the unknown-type message below then does not
        // replace it, since fail_with keeps the first.
        for (const auto& t : check::scene_types())
            if (type == t.name)
                w = t.factory(node, *this);
        if (!w) {
            fail_with("unknown widget type " + type);
            return {};
        }
    }
    // A scene name overrides any name the factory gave.
    if (const json_value* n = node.member(text_ref::literal("name")))
        w->set_name(n->text);
    // Each entry is a name from flag_names ORed into the flags. One unknown name refuses the
    // scene.
    if (const json_value* f = node.member(text_ref::literal("flags")))
        for (const json_value& item : f->items) {
            uint32_t bit;
            if (!flag_from_name(item.text.c_str(), bit)) {
                fail_with(std::string("unknown flag ") + item.text.c_str());
                return {};
            }
            w->flags |= bit;
        }
    if (const json_value* b = node.member(text_ref::literal("background")))
        if (!colour_from_json(*b, w->background)) {
            fail_with("bad background colour");
            return {};
        }
    if (const json_value* t = node.member(text_ref::literal("tooltip")))
        w->set_tooltip_string(t->text);
    // The cursor defaults to cursor_arrow and the hide count to 0.
    w->cursor = uint8_t(member_int(node, text_ref::literal("cursor"), cursor_arrow));
    w->hide_count = member_int(node, text_ref::literal("hide"), 0);
    // Every node asks for weight 1 unless "size" says otherwise. Only a parent layout uses it.
    size = size_weight(1);
    if (const json_value* s = node.member(text_ref::literal("size")))
        if (!parse_size_text(s->text.c_str(), size)) {
            fail_with(std::string("bad size ") + s->text.c_str());
            return {};
        }
    // "rect" is read only outside layouts, since a layout places its children. It needs exactly
    // four items, and a non-integer item reads as 0.
    if (!in_layout)
        if (const json_value* r = node.member(text_ref::literal("rect")))
            if (r->type == json_array && r->items.count == 4)
                w->m_rect = rect{r->items.data[0].get_int().value_or(0), r->items.data[1].get_int().value_or(0),
                                 r->items.data[2].get_int().value_or(0), r->items.data[3].get_int().value_or(0)};
    // Commands named here belong to this widget, not to the application.
    if (const json_value* c = node.member(text_ref::literal("commands")))
        if (!build_commands(*c, w.get()))
            return {};
    if (const json_value* children = node.member(text_ref::literal("children"))) {
        // The layout test is made once per parent. Children of a layout get their size spec, and
        // those of any other widget are added plainly. A failing child fails the whole tree.
        bool is_layout = w->type_name().equals(text_ref::literal("layout"));
        for (const json_value& child_spec : children->items) {
            size_spec child_size;
            strong_ref<widget> c = build(child_spec, is_layout, child_size);
            if (!c)
                return {};
            if (is_layout)
                static_cast<layout*>(w.get())->add(c.get(), child_size);
            else
                w->add_child(c.get());
        }
    }
    return w;
}

// Each command needs an id. Its enabled and checked states go into command_states and are read
// back through the delegates. Execution logs "command ID". A null owner makes the command the
// application's. The first command without an id fails the list, after the ones before it were
// added.
bool snapshot_run::build_commands(const json_value& list, widget* owner)
{
    for (const json_value& node : list.items) {
        command c;
        c.id = node.member(text_ref::literal("id")) ? node.member(text_ref::literal("id"))->text : string();
        if (c.id.is_empty())
            return fail_with("a command needs an id");
        if (const json_value* v = node.member(text_ref::literal("caption")))
            c.caption = v->text;
        if (const json_value* v = node.member(text_ref::literal("description")))
            c.description = v->text;
        if (const json_value* v = node.member(text_ref::literal("shortcut")))
            c.shortcut = v->text;
        std::string id = c.id.c_str();
        bool enabled = true, checked = false;
        if (const json_value* v = node.member(text_ref::literal("enabled")))
            enabled = v->boolean;
        if (const json_value* v = node.member(text_ref::literal("checked")))
            checked = v->boolean;
        // A second command with the same id overwrites the stored state, and both commands then
        // report it.
        command_states[id] = {enabled, checked};
        c.is_enabled = delegate<bool()>([this, id] { return command_states[id].first; });
        c.is_checked = delegate<bool()>([this, id] { return command_states[id].second; });
        c.execute = delegate<void()>([this, id] { log_line("command " + id); });
        c.enabled = enabled;
        c.checked = checked;
        if (owner)
            owner->add_command(c);
        else
            app->add_command(c);
    }
    return true;
}

}  // namespace

namespace {

// --- script text ---------------------------------------------------------------------------

// Splits a script line into words; a double-quoted word keeps its escapes for
// decode_text. '#' outside quotes starts a comment.
bool split_line(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    // Spaces, tabs and carriage returns separate words. '#' starts a comment only at the start of
    // a word, so "a#b" is one word. A quoted word keeps its backslash pairs for decode_text. An
    // unterminated quote returns false.
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        if (c == '"') {
            std::string w;
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash and the next character are copied together, so \" inside quotes does
                // not end the word.
                if (line[i] == '\\' && i + 1 < line.size())
                    w += line[i++];
                w += line[i++];
            }
            if (i >= line.size())
                return false;
            ++i;
            words.push_back(w);
            quoted.push_back(true);
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        words.push_back(line.substr(start, i - start));
        quoted.push_back(false);
    }
    return true;
}

// -1 marks a character that is no hex digit, which ends the escape with an error.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code points of a quoted text: UTF-8 bytes plus the escapes \" \\ \n \r \t \e
// \xHH \uHHHH \UHHHHHHHH.
bool decode_text(const std::string& raw, std::vector<uint32_t>& out)
{
    for (size_t i = 0; i < raw.size();) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\\' && i + 1 < raw.size()) {
            char e = raw[i + 1];
            i += 2;
            int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
            if (digits) {
                uint32_t v = 0;
                for (int k = 0; k < digits; ++k, ++i) {
                    int h = i < raw.size() ? hex_value(raw[i]) : -1;
                    if (h < 0)
                        return false;
                    v = v * 16 + uint32_t(h);
                }
                out.push_back(v);
                continue;
            }
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'e': out.push_back(27); break;
            case 'b': out.push_back(8); break;
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            default: return false;
            }
            continue;
        }
        // The sequence length comes from the lead byte's top bits. A stray continuation byte or an
        // unknown lead counts as one byte of its own value. A sequence cut off by the end of the
        // text falls back to one byte. For C3 A9: (0xC3 & 0x1f) << 6 | (0xA9 & 0x3f) = 0x3 << 6 |
        // 0x29 = 0xE9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        if (i + size_t(len) > raw.size())
            len = 1;
        for (int k = 1; k < len; ++k)
            v = v << 6 | (static_cast<unsigned char>(raw[i + size_t(k)]) & 0x3f);
        out.push_back(len == 1 ? c : v);
        i += size_t(len);
    }
    return true;
}

// The code points go back to UTF-8 through string_builder, which wait-log, clipboard and drop need
// as bytes.
std::string utf8_of(const std::vector<uint32_t>& cps)
{
    string_builder b;
    for (uint32_t cp : cps)
        b.append_char(int32_t(cp));
    text_ref v = b.view();
    return std::string(v.text, size_t(v.length));
}

// 0 means an unknown button name, which the callers refuse.
int parse_button(const std::string& w)
{
    if (w == "left")
        return 1;
    if (w == "right")
        return 2;
    if (w == "middle")
        return 3;
    return 0;
}

// A position is either "@NAME[/PART] [FX FY]" or "X Y". FX and FY are fractions of the widget's or
// part's rectangle, the centre when left out. X and Y are client pixels of the current window. The
// @ form makes the widget's window current, so later down, up, wheel and drop go there too.
bool snapshot_run::resolve_pos(const std::vector<std::string>& t, size_t& i, window*& w, double& x, double& y_down)
{
    if (i >= t.size())
        return fail_with("position expected");
    // split_line makes no empty unquoted word, and a quoted "" reads '\0' here, which is no '@'.
    if (t[i][0] == '@') {
        std::string name = t[i].substr(1);
        int part = -1;
        size_t slash = name.find('/');
        if (slash != std::string::npos) {
            // A number after the slash is a part index. A name gives 0 from atoi here, and the
            // loop below replaces that with the index of a part of that name.
            part = std::atoi(name.c_str() + slash + 1);
            name = name.substr(0, slash);
        }
        ++i;
        widget* target = find_widget(name);
        // A window without parts passes them on to a child of its own name (a dialog
        // window and the view filling it); a part may be given by its name ("e2").
        if (target && part >= 0 && target->part_count() == 0)
            for (int32_t k = 0; k < target->child_count(); ++k)
                if (name_of(target->child(k)) == name)
                    target = target->child(k);
        if (target && slash != std::string::npos)
            for (int32_t j = 0; j < target->part_count(); ++j) {
                text_ref pn = target->part_name(j);
                // t[i - 1] is "@NAME/PART", so the part text starts after the '@', the name and
                // the '/', at name.size() + 2.
                if (name.size() + 1 < t[i - 1].size() &&
                    t[i - 1].substr(name.size() + 2) == std::string(pn.text, size_t(pn.length)))
                    part = j;
            }
        if (!target || !target->get_window())
            return fail_with("no widget named " + name + " in a window");
        double fx = 0.5, fy = 0.5;
        // The fractions are taken only when both next words are whole numbers. Otherwise they stay
        // for the command, as a button name after click does.
        if (i + 1 < t.size()) {
            char* e1 = nullptr;
            char* e2 = nullptr;
            double a = std::strtod(t[i].c_str(), &e1);
            double b = std::strtod(t[i + 1].c_str(), &e2);
            if (e1 && !*e1 && e2 && !*e2 && !t[i].empty() && !t[i + 1].empty()) {
                fx = a;
                fy = b;
                i += 2;
            }
        }
        rect local = part >= 0 ? target->part_rect(part) : target->local_rect();
        // A rectangle with x1 below x0 marks a widget or part that has none there.
        if (local.x1 < local.x0)
            return fail_with("widget " + name + " has no rectangle there");
        rect r = target->rect_to_window(local);
        w = target->get_window();
        double rw = r.x1 - r.x0, rh = r.y1 - r.y0;
        // x is clamped to the last column inside: with x0 = 10, x1 = 50 and FX = 1, floor gives 50
        // and the clamp gives 49.
        double px = std::floor(r.x0 + fx * rw);
        if (px > r.x1 - 1)
            px = r.x1 - 1;
        // Widget rectangles count y upward here, with y1 as the upper edge. FY measures down from
        // that edge and is clamped to the last row inside.
        double down_in = std::floor(fy * rh);
        if (down_in > rh - 1)
            down_in = rh - 1;
        double y_up = r.y1 - 1 - down_in;
        x = px;
        // Converted to rows from the top of the client area. In a window 240 high with a rectangle
        // from y0 = 200 to y1 = 240 and FY = 0.5: down_in = 20, y_up = 239 - 20 = 219, y_down =
        // 239 - 219 = 20.
        y_down = (w->height() - 1) - y_up;
        current = w;
        return true;
    }
    if (i + 1 >= t.size())
        return fail_with("position needs X and Y");
    x = std::atof(t[i].c_str());
    y_down = std::atof(t[i + 1].c_str());
    i += 2;
    // Plain coordinates go to the current window, else the main one. They are not checked against
    // its size.
    w = current ? current : main;
    return w != nullptr || fail_with("no window for the position");
}

// A 300 by 200 modal dialog centred on the main window, filled with a grey probe named
// modal_probe. Nothing happens without a main window, or if the dialog is not made.
void snapshot_run::open_modal()
{
    if (!main)
        return;
    dialog_desc d;
    d.title = "modal";
    d.width = 300;
    d.height = 200;
    d.centre_on_owner = 1;
    window* w = main->open_modal(d);
    if (!w)
        return;
    titles[w] = "modal";
    watch_window(w, "modal");
    strong_ref<probe> p = make_ref<probe>(this);
    p->set_name(string("modal_probe"));
    p->flags |= flag_fill_window;
    p->fill = 0xff808080u;
    w->add_child(p.get());
}

// Runs one script line. Commands this function does not know go to the extensions. A false return
// carries the run's error. Each successful command ends by logging the windows it opened or
// closed.
bool snapshot_run::run_line(const std::vector<std::string>& t, const std::vector<bool>& quoted, int line_no)
{
    const std::string& op = t[0];
    size_t i = 1;
    window* w = nullptr;
    double x = 0, y = 0;
    auto arg = [&](size_t k) { return k < t.size() ? t[k] : std::string(); };
    if (op == "move") {
        if (!resolve_pos(t, i, w, x, y))
            return false;
        backend.mouse_move(w, x, y);
    } else if (op == "leave") {
        backend.mouse_leave();
    } else if (op == "down" || op == "up") {
        // The button word is optional and defaults to left. The event goes to the current window
        // with no position, so the press lands where the last move left the mouse.
        int b = t.size() > 1 ? parse_button(t[1]) : 1;
        if (!b)
            return fail_with("bad button " + t[1]);
        backend.mouse_button(current ? current : main, b, op == "down" ? 1 : 0);
    } else if (op == "click" || op == "dblclick") {
        if (!resolve_pos(t, i, w, x, y))
            return false;
        int b = i < t.size() ? parse_button(t[i]) : 1;
        if (!b)
            return fail_with("bad button " + t[i]);
        backend.mouse_move(w, x, y);
        backend.mouse_button(w, b, 1);
        backend.mouse_button(w, b, 0);
        if (op == "dblclick") {
            backend.mouse_button(w, b, 2);
            backend.mouse_button(w, b, 0);
        }
    } else if (op == "drag") {
        window* w2 = nullptr;
        double x2 = 0, y2 = 0;
        if (!resolve_pos(t, i, w, x, y) || !resolve_pos(t, i, w2, x2, y2))
            return false;
        // The steps default to 5, and anything below 1 counts as 1. The left button is held for
        // the whole drag.
        int steps = i < t.size() ? std::atoi(t[i].c_str()) : 5;
        if (steps < 1)
            steps = 1;
        backend.mouse_move(w, x, y);
        backend.mouse_button(w, 1, 1);
        // The second position in the first window's client pixels.
        ipoint o1 = w->platform->client_origin(), o2 = w2->platform->client_origin();
        // All moves go to the first window. The end point is brought into its client pixels
        // through both origins: with origins (100,100) and (300,150), x2 = 10 becomes 10 + 300 -
        // 100 = 210.
        double tx = x2 + o2.x - o1.x, ty = y2 + o2.y - o1.y;
        for (int k = 1; k <= steps; ++k)
            backend.mouse_move(w, x + (tx - x) * k / steps, y + (ty - y) * k / steps);
        backend.mouse_button(w, 1, 0);
    } else if (op == "wheel") {
        backend.mouse_wheel(current ? current : main, float(std::atof(arg(1).c_str())));
    } else if (op == "key") {
        // "Ctrl+Shift+A" is split at '+'. Every name is checked before any key is sent, so an
        // unknown one sends nothing. Empty names between '+' signs are skipped.
        std::vector<int32_t> codes;
        std::string chord = arg(1);
        size_t start = 0;
        while (start <= chord.size()) {
            size_t plus = chord.find('+', start);
            std::string name = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            if (!name.empty()) {
                int32_t code = key_code_from_name(text_ref::from_chars(name.c_str(), int32_t(name.size())));
                if (!code)
                    return fail_with("unknown key " + name);
                codes.push_back(code);
            }
            if (plus == std::string::npos)
                break;
            start = plus + 1;
        }
        // Keys are pressed in the chord's order and released in reverse, as a user lets go of a
        // shortcut.
        for (int32_t c : codes)
            backend.key(c, true);
        for (size_t k = codes.size(); k-- > 0;)
            backend.key(codes[k], false);
    } else if (op == "keydown" || op == "keyup") {
        int32_t code = key_code_from_name(text_ref::from_chars(arg(1).c_str(), -1));
        if (!code)
            return fail_with("unknown key " + arg(1));
        backend.key(code, op == "keydown");
    } else if (op == "type") {
        std::vector<uint32_t> cps;
        if (t.size() < 2 || !decode_text(t[1], cps))
            return fail_with("type needs a quoted text");
        // Code points above U+FFFF are sent as a UTF-16 surrogate pair. U+1F600 becomes 0xF600
        // after the subtraction, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        for (uint32_t cp : cps) {
            if (cp >= 0x10000) {
                cp -= 0x10000;
                backend.character(int32_t(0xD800 + (cp >> 10)));
                backend.character(int32_t(0xDC00 + (cp & 0x3ff)));
            } else {
                backend.character(int32_t(cp));
            }
        }
    } else if (op == "frame") {
        // "frame N" runs N frames, 1 by default, each of 1/150 s. A count of 0 or less runs none.
        int n = t.size() > 1 ? std::atoi(t[1].c_str()) : 1;
        for (int k = 0; k < n; ++k)
            run_frame(1.0f / 150.0f);
    } else if (op == "wait") {
        // Simulated time in 1000/150 ms frames, without sleeping. "wait 20" runs 3 frames. The
        // 1e-9 slack keeps rounding in the sum from adding a fourth frame when three steps come
        // out just under 20.
        double ms = std::atof(arg(1).c_str());
        for (double done = 0; done < ms - 1e-9; done += 1000.0 / 150.0)
            run_frame(1.0f / 150.0f);
    } else if (op == "wait-log") {
        // Frames, in real time, until a log line holds the text or the time is up.
        std::vector<uint32_t> cps;
        if (t.size() < 3 || !decode_text(t[1], cps))
            return fail_with("usage: wait-log \"TEXT\" MS");
        const std::string wanted = utf8_of(cps);
        // Real time, with frames running. all_lines holds every line since the start, so text
        // logged before this command already satisfies it. Running out of time is not an error:
        // the script goes on.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(t[2].c_str()));
        while (all_lines.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            run_frame(1.0f / 150.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (op == "wait-dump") {
        // Frames, in real time, until the dump holds the text or the time is up: a script
        // waits for what a background job or an engine brings, however long it takes,
        // instead of for a fixed time.
        std::vector<uint32_t> cps;
        if (t.size() < 3 || !decode_text(t[1], cps))
            return fail_with("usage: wait-dump \"TEXT\" MS");
        const std::string wanted = utf8_of(cps);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(t[2].c_str()));
        // The whole dump text is rebuilt on each pass. As with wait-log, running out of time does
        // not fail.
        while (dump_text().find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            run_frame(1.0f / 150.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (op == "sleep") {
        // Real time with frames running, as the program runs while time passes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(arg(1).c_str()));
        // A do-while, so even "sleep 0" runs one frame.
        do {
            run_frame(1.0f / 150.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    } else if (op == "clipboard") {
        std::vector<uint32_t> cps;
        if (t.size() < 2 || !decode_text(t[1], cps))
            return fail_with("clipboard needs a quoted text");
        // The null backend's clipboard is set directly, as if another program had copied the text.
        backend.clipboard = string(utf8_of(cps).c_str());
    } else if (op == "drop") {
        array<string> paths;
        // Every word is decoded, quoted or not. One bad escape fails the whole drop before
        // anything is sent.
        for (size_t k = 1; k < t.size(); ++k) {
            std::vector<uint32_t> cps;
            if (!decode_text(t[k], cps))
                return fail_with("bad path text");
            paths.push(string(utf8_of(cps).c_str()));
        }
        // The files are dropped on the current window, else the main one. The main window logs the
        // paths through its drop handler.
        backend.drop_files(current ? current : main, paths);
    } else if (op == "resize") {
        // resize and dpi act on the main window only, whatever window is current.
        backend.resize(main, std::atoi(arg(1).c_str()), std::atoi(arg(2).c_str()));
    } else if (op == "dpi") {
        backend.change_dpi(main, std::atoi(arg(1).c_str()));
    } else if (op == "activate" || op == "deactivate" || op == "close") {
        // The window is found by its watched name among open windows, for example "activate popup"
        // or "close main".
        window* target = window_named(arg(1));
        if (!target)
            return fail_with("no open window " + arg(1));
        if (op == "activate")
            backend.activate(target);
        else if (op == "deactivate")
            backend.deactivate(target);
        else
            backend.close_request(target);
    } else if (op == "focus") {
        widget* target = find_widget(arg(1));
        if (!target)
            return fail_with("no widget named " + arg(1));
        target->set_focus();
    } else if (op == "set") {
        widget* target = find_widget(arg(1));
        if (!target)
            return fail_with("no widget named " + arg(1));
        std::string prop = arg(2);
        int handled = 0;
        for (const check::scene_extension& e : check::scene_extensions())
            if (!handled && e.set_property)
                handled = e.set_property(target, t, *this);
        if (handled < 0)
            return false;
        if (handled) {
        } else if (prop == "background") {
            uint32_t c;
            if (!colour_from_text(arg(3), c))
                return fail_with("bad colour " + arg(3));
            target->set_background_color(c);
        } else if (prop == "visible") {
            // Any value but "0" counts as true, a missing value included.
            target->set_visible(arg(3) != "0");
        } else if (prop == "enabled") {
            target->set_enabled(arg(3) != "0");
        } else if (prop == "hide") {
            target->change_hide_count(std::atoi(arg(3).c_str()));
        } else if (prop == "size") {
            target->set_size(std::atoi(arg(3).c_str()), std::atoi(arg(4).c_str()));
        } else if (prop == "position") {
            target->set_position(ipoint{std::atoi(arg(3).c_str()), std::atoi(arg(4).c_str())});
        } else if (prop == "tooltip") {
            std::vector<uint32_t> cps;
            if (!decode_text(arg(3), cps))
                return fail_with("bad tooltip text");
            target->set_tooltip_string(string(utf8_of(cps).c_str()));
        } else if (prop == "flags") {
            std::string f = arg(3);
            uint32_t bit;
            // "+name" sets a flag and "-name" clears it. A bare name, or an unknown one, fails.
            if (f.size() < 2 || (f[0] != '+' && f[0] != '-') || !flag_from_name(f.substr(1), bit))
                return fail_with("bad flag change " + f);
            target->set_flags(bit, f[0] == '+');
        } else {
            return fail_with("unknown property " + prop);
        }
    } else if (op == "command") {
        // The state is changed in command_states first, which the command delegates report from
        // then on.
        std::string id = arg(1), what = arg(2);
        auto it = command_states.find(id);
        if (it == command_states.end())
            return fail_with("no command " + id);
        if (what == "enabled" || what == "disabled")
            it->second.first = what == "enabled";
        else if (what == "checked" || what == "unchecked")
            it->second.second = what == "checked";
        else
            return fail_with("bad command state " + what);
        // Seen at once, as after the next frame's refresh.
        for (strong_ref<window>& win : app->windows_snapshot()) {
            // Window-level commands are updated through find_command on each window.
            widget* root = win.get();
            command* c = root->find_command(text_ref::from_chars(id.c_str(), int32_t(id.size())));
            if (c) {
                c->enabled = it->second.first;
                c->checked = it->second.second;
            }
        }
        // Every widget of every window is walked with an explicit stack, child windows included as
        // they are children too. Each command with the id has its fields set.
        std::vector<widget*> stack;
        for (strong_ref<window>& win : app->windows_snapshot())
            stack.push_back(win.get());
        while (!stack.empty()) {
            widget* wd = stack.back();
            stack.pop_back();
            if (command_info* r = wd->get_commands())
                if (command* c = r->find(text_ref::from_chars(id.c_str(), int32_t(id.size())))) {
                    c->enabled = it->second.first;
                    c->checked = it->second.second;
                }
            for (int32_t k = 0; k < wd->child_count(); ++k)
                stack.push_back(wd->child(k));
        }
    } else if (op == "modal") {
        // "modal close" on no open modal does nothing. Only a word other than open or close fails.
        if (arg(1) == "open") {
            open_modal();
        } else if (arg(1) == "close") {
            window* m = window_named("modal");
            if (m)
                m->send_close();
        } else {
            return fail_with("modal open|close");
        }
    } else if (op == "snapshot") {
        // Writes the main window's current picture now. A script may take several, for example
        // before and after a click.
        if (!write_snapshot(arg(1)))
            return false;
    } else if (op == "dump") {
        // With a file name the dump goes to that file. Without one it goes to the log output,
        // among the log lines.
        std::string text = dump_text();
        if (t.size() > 1) {
            std::ofstream out(t[1], std::ios::binary);
            out << text;
            if (!out)
                return fail_with("cannot write " + t[1]);
        } else {
            std::fputs(text.c_str(), log_out);
            std::fflush(log_out);
        }
    } else {
        // Each extension with a script command is asked until one answers. 0 from all of them
        // makes the command unknown.
        int handled = 0;
        for (const check::scene_extension& e : check::scene_extensions())
            if (!handled && e.script_command)
                handled = e.script_command(t, *this);
        if (handled < 0)
            return false;
        if (!handled)
            return fail_with("unknown script command " + op);
    }
    (void)quoted;
    (void)line_no;
    // Windows a command opened or closed are logged right after it, before the next line runs.
    note_closed_windows();
    return true;
}

std::string snapshot_run::text_of(const std::string& word)
{
    // A bad escape ends decoding. text_of returns the code points decoded up to it, with no error.
    std::vector<uint32_t> cps;
    decode_text(word, cps);
    return utf8_of(cps);
}

bool snapshot_run::run_script(const std::string& file)
{
    // The script is read line by line. Blank and comment-only lines are skipped. A failing line
    // appends " (line N)" to the error.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail_with("cannot read " + file);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        // An unterminated quote fails with its line number in the message itself.
        if (!split_line(line, words, quoted))
            return fail_with("unterminated text at line " + std::to_string(line_no));
        if (words.empty())
            continue;
        if (!run_line(words, quoted, line_no)) {
            error += " (line " + std::to_string(line_no) + ")";
            return false;
        }
        // A closed main window ends the script.
        if (!window_named("main"))
            break;
    }
    return true;
}

// The built-in scene: probes in nested layouts, with a tooltip, a hand cursor, a
// capturing probe, a disabled one and a command with a shortcut.
const char* const probes_scene = R"({
  "size": [320, 240], "title": "probes",
  "commands": [ {"id": "cm_probe", "caption": "Probe", "description": "A probe command", "shortcut": "Ctrl-P"} ],
  "root": { "type": "layout", "name": "root", "orient": "v", "stack_from_top": true, "spacing": 4, "margin": 4,
    "children": [
      { "type": "probe", "name": "top", "size": "px:40", "fill": "0xffd04040", "tooltip": "the top probe",
        "focus_on_click": true },
      { "type": "layout", "name": "row", "orient": "h", "spacing": 4, "size": "w:1",
        "children": [
          { "type": "probe", "name": "left", "size": "w:1", "fill": "0xff40a040", "capture": true, "focus_on_click": true },
          { "type": "probe", "name": "right", "size": "w:2", "fill": "0xff4060d0", "cursor": 3, "log_draw": true,
            "commands": [ {"id": "cm_local", "caption": "Local", "shortcut": "Ctrl-L"} ] },
          { "type": "spacer", "name": "gap", "size": "px:10" }
        ] },
      { "type": "probe", "name": "bottom", "size": "px:30", "fill": "0xffe0c020", "flags": ["disabled"],
        "pref": [100, 30] }
    ] } })";

// Returns false, leaving out unchanged, when the file cannot be opened or is no font load_font's
// face can read.
bool load_font(const std::string& file, strong_ref<font_face>& out)
{
    strong_ref<tessel::file> in = make_ref<tessel::file>(string(file.c_str()), 1, 7);
    if ((in->caps() & stream_open) == 0)
        return false;
    strong_ref<font_face> face = make_ref<font_face>();
    if (!face->load(*in))
        return false;
    out = face;
    return true;
}

// What a run of a scene is made of, whatever the window backend.
struct scene_setup {
    std::string scene_arg;
    std::string fonts_dir = "/usr/share/fonts/truetype/noto";
    std::string theme_name = "light";
    std::string title;  // empty: the scene's own ("orvane" when it has none)
    // -1 for the size and ui_scale means the scene's own values. pos is used only when has_pos is
    // set.
    int size_w = -1, size_h = -1, pos_x = 0, pos_y = 0;
    bool has_pos = false;
    bool no_cursor = false;
    float ui_scale = -1;
};

bool read_scene_text(const std::string& scene_arg, std::string& text)
{
    // "probes" is the built-in scene. Extensions' built-in scenes are tried next in registration
    // order. Anything else is read as a file path.
    if (scene_arg == "probes") {
        text = probes_scene;
        return true;
    }
    for (const check::scene_extension& e : check::scene_extensions())
        if (const char* builtin = e.builtin_scene ? e.builtin_scene(scene_arg) : nullptr) {
            text = builtin;
            return true;
        }
    std::ifstream in(scene_arg, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// Log lines of the application's messages, status texts and user messages; fonts and
// theme.
void prepare_app(snapshot_run& run, app_base& app, log_callback& sink, const scene_setup& s)
{
    // Routes the application's log messages, status texts and user messages into log lines. It
    // loads the four Noto fonts into slots 0..3 and again into 4..7, and sets the dark theme when
    // asked.
    run.app = &app;
    app.set_no_wake(false);
    sink.bind_method<&snapshot_run::log_message>(&run);
    // The sink is added to the logger here, and end_run removes it. Both sink and run are in the
    // caller's scope, which outlives the application's frames.
    logger::instance()->add_callback(sink);
    app.status_text = delegate<void(text_ref)>(
        [&run](text_ref t) { run.log_line("status \"" + check::c_escape(t.text, t.length) + "\""); });
    app.user_message = delegate<void(int32_t, text_ref)>([&run](int32_t level, text_ref t) {
        run.log_line("user_message " + std::to_string(level) + " \"" + check::c_escape(t.text, t.length) + "\"");
    });
    const char* font_files[4] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansMono-Regular.ttf",
                                 "NotoSansMono-Bold.ttf"};
    // A font that fails to load leaves face null, and the slot is still set from it. Slots 4..7
    // use the same faces with 0.25 as font::make's second argument.
    for (int slot = 0; slot < 4; ++slot) {
        strong_ref<font_face> face;
        load_font(s.fonts_dir + "/" + font_files[slot], face);
        app.set_font(slot, font::make(face, 0));
        app.set_font(slot + 4, font::make(face, 0.25));
    }
    // Only "dark" changes the theme. Any other name keeps the one the application starts with.
    if (s.theme_name == "dark")
        app.set_theme(theme::dark());
}

// The scene's main window, made as the program makes its own; null (and run.error)
// when the scene is refused.
window* make_scene_window(snapshot_run& run, app_base& app, const std::string& scene_text, const scene_setup& s)
{
    // The scene's size, scale, title, commands and root come first. Command-line options then
    // override them. With no error recorded, the main window is made as the program makes its own.
    json_document doc;
    strong_ref<memory_stream> text_stream = memory_stream::from_cstr(scene_text.c_str());
    strong_ref<widget> root;
    int32_t width = 640, height = 480;
    std::string title = "orvane";
    // A parse failure records the error but still runs the overrides. The null root then makes the
    // function return null.
    if (!json_value::parse_stream(doc, *text_stream, string(s.scene_arg.c_str())) || doc.root.type != json_object) {
        run.fail_with("the scene is not a JSON object");
    } else {
        const json_value& scene = doc.root;
        if (const json_value* v = scene.member(text_ref::literal("size")))
            if (v->items.count == 2) {
                width = v->items.data[0].get_int().value_or(width);
                height = v->items.data[1].get_int().value_or(height);
            }
        if (const json_value* v = scene.member(text_ref::literal("ui_scale")))
            if (v->type == json_number)
                app.set_ui_scale(float(v->number));
        if (const json_value* v = scene.member(text_ref::literal("title")))
            title = v->text.c_str();
        // The result is not checked here. A failure still sets run.error, which the check below
        // catches.
        if (const json_value* c = scene.member(text_ref::literal("commands")))
            run.build_commands(*c, nullptr);
        if (const json_value* r = scene.member(text_ref::literal("root"))) {
            size_spec unused;
            root = run.build(*r, false, unused);
        } else {
            root = make_ref<widget>();
        }
    }
    // Applied after the scene's ui_scale, so the command line wins.
    if (s.ui_scale > 0)
        app.set_ui_scale(s.ui_scale);
    // --size replaces both sides, but only when the width is positive.
    if (s.size_w > 0) {
        width = s.size_w;
        height = s.size_h;
    }
    if (!s.title.empty())
        title = s.title;
    // An error from any step, commands included, means no window.
    if (!root || !run.error.empty())
        return nullptr;
    window_desc desc;
    desc.app = &app;
    desc.title = string(title.c_str());
    desc.x = s.pos_x;
    desc.y = s.pos_y;
    // Without --window-pos the platform picks the position.
    desc.default_position = s.has_pos ? 0 : 1;
    desc.width = width;
    desc.height = height;
    desc.accept_files = 1;
    desc.back_buffer = 1;
    desc.scale_by_dpi = 1;
    desc.no_erase = 1;
    desc.no_cursor = s.no_cursor ? 1 : 0;
    desc.background = app.get_theme()->background;
    desc.quality = 16;
    desc.main_window = 1;
    desc.root = root.get();
    window* main = window::create(desc);
    // The local reference is dropped once the window has been made with the root.
    root.reset();
    if (!main) {
        run.fail_with("the main window was not made");
        return nullptr;
    }
    // The main window becomes the current window for plain positions. Watching it logs "opened
    // main" and installs its resize, dpi and drop handlers.
    run.main = main;
    run.current = main;
    run.titles[main] = title;
    run.watch_window(main, "main");
    return main;
}

void end_run(snapshot_run& run, app_base& app, log_callback& sink)
{
    // The log callback goes first, so nothing is logged into a run being taken apart. Everything
    // else is released before the application itself ends.
    logger::instance()->remove_callback(sink);
    check::release_scene_config();
    run.main = nullptr;
    run.current = nullptr;
    // Weak references and bound lambdas live in pools that the application's end frees.
    run.windows.clear();
    // The cursor delegate captures the run, and the clipboard string belongs to the backend, so
    // both are cleared before the application ends.
    run.backend.cursor_set.reset();
    run.backend.clipboard.clear();
    app.frame_hook.reset();
    // Queued work runs or is dropped now, while the run still exists.
    app.drain_queues();
}

int cmd_ui_snapshot(int argc, char** argv)
{
    if (argc < 3)
        return check::fail("usage: ui-snapshot SCENE OUT.pam [options]");
    scene_setup setup;
    setup.scene_arg = argv[1];
    std::string out_file = argv[2];
    std::string events, log_file, dump_file;
    int dpi = 96;
    bool verify = false;
    bool mounts = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // --verify-repaint is the only option without a value. The value check comes before the
        // name is matched, so an unknown last option reports that it needs a value.
        bool has_value = i + 1 < argc;
        if (a == "--verify-repaint") {
            verify = true;
        } else if (!has_value) {
            return check::fail("option %s needs a value", a.c_str());
        } else if (a == "--events") {
            events = argv[++i];
        } else if (a == "--log") {
            log_file = argv[++i];
        } else if (a == "--dump") {
            dump_file = argv[++i];
        } else if (a == "--fonts") {
            setup.fonts_dir = argv[++i];
        } else if (a == "--size") {
            // No positivity check here. make_scene_window applies the size only when the width is
            // above 0.
            if (std::sscanf(argv[++i], "%dx%d", &setup.size_w, &setup.size_h) != 2)
                return check::fail("--size WxH");
        } else if (a == "--ui-scale") {
            setup.ui_scale = float(std::atof(argv[++i]));
        } else if (a == "--dpi") {
            dpi = std::atoi(argv[++i]);
        } else if (a == "--config") {
            check::set_scene_config_dir(argv[++i]);
        } else if (a == "--mount") {
            check::add_scene_mount(argv[++i]);
            mounts = true;
        } else if (a == "--theme") {
            setup.theme_name = argv[++i];
            if (setup.theme_name != "light" && setup.theme_name != "dark")
                return check::fail("--theme light|dark");
        } else if (a == "--window-pos") {
            if (std::sscanf(argv[++i], "%d,%d", &setup.pos_x, &setup.pos_y) != 2)
                return check::fail("--window-pos X,Y");
            setup.has_pos = true;
        } else {
            return check::fail("unknown option %s", a.c_str());
        }
    }

    std::string scene_text;
    if (!read_scene_text(setup.scene_arg, scene_text))
        return check::fail("cannot read scene %s", setup.scene_arg.c_str());

    // The run outlives the application block below, so lambdas holding &run stay valid for every
    // frame.
    snapshot_run run;
    FILE* log_handle = nullptr;
    if (!log_file.empty()) {
        log_handle = std::fopen(log_file.c_str(), "wb");
        if (!log_handle)
            return check::fail("cannot write %s", log_file.c_str());
        run.log_out = log_handle;
    }
    run.verify_repaint = verify;
    run.backend.dpi = dpi;
    int result = 0;
    {
        // The application and the sink end at the close of this block, after end_run and before
        // the log file is closed.
        app_base app(nullptr, &run.backend);
        log_callback sink;
        prepare_app(run, app, sink, setup);
        if (mounts)
            check::mount_scene_archive();
        // Each cursor change the backend receives is logged, for example "cursor 3" over the right
        // probe of the built-in scene.
        run.backend.cursor_set = delegate<void(uint8_t)>([&run](uint8_t k) { run.log_line("cursor " + std::to_string(k)); });
        if (make_scene_window(run, app, scene_text, setup)) {
            // One frame before the script lays the scene out and draws it, so positions resolve
            // against real rectangles.
            run.run_frame(1.0f / 150.0f);
            // A script failure sets the error, and the snapshot and dump are then skipped.
            if (!events.empty())
                run.run_script(events);
            if (run.error.empty()) {
                // One more frame after the script, so its last changes are drawn before the
                // picture is taken.
                run.run_frame(1.0f / 150.0f);
                // A script that closed the main window leaves its last frame, if any.
                if (run.window_named("main"))
                    run.write_snapshot(out_file);
                else if (!run.last_frame.is_empty() && check::write_pam(out_file.c_str(), run.last_frame, true))
                    std::fprintf(stderr, "orvane-check: the main window was closed: its last frame written\n");
                else
                    std::fprintf(stderr, "orvane-check: the main window was closed: no picture written\n");
            }
            // The dump is written only after a run without errors.
            if (!dump_file.empty() && run.error.empty()) {
                std::ofstream out(dump_file, std::ios::binary);
                out << run.dump_text();
                if (!out)
                    run.fail_with("cannot write " + dump_file);
            }
        }
        // An error is printed and fails the command. Repaint mismatches were printed to stderr
        // already and only set the exit code to 1.
        if (!run.error.empty())
            result = check::fail("%s", run.error.c_str());
        else if (run.mismatches > 0)
            result = 1;
        end_run(run, app, sink);
    }
    if (log_handle)
        std::fclose(log_handle);
    return result;
}

}  // namespace

CHECK_COMMAND("ui-snapshot",
              "SCENE OUT.pam [--events FILE] [--log FILE] [--dump FILE] [--fonts DIR] [--size WxH] [--ui-scale S] "
              "[--dpi D] [--theme light|dark] [--window-pos X,Y] [--config DIR] [--mount DIR] [--verify-repaint]: "
              "a scene (probes or a JSON file) on the null window backend, an event script, the main window as PAM",
              cmd_ui_snapshot);

namespace check {

int run_scene_in_os_window(const os_scene_options& o, int (*loop)(os_scene_run& r))
{
    // The same setup as ui-snapshot, filled from ui-run's options, on the real backend the options
    // carry.
    scene_setup setup;
    setup.scene_arg = o.scene;
    if (!o.fonts_dir.empty())
        setup.fonts_dir = o.fonts_dir;
    if (!o.theme_name.empty())
        setup.theme_name = o.theme_name;
    setup.title = o.title;
    setup.size_w = o.width;
    setup.size_h = o.height;
    setup.has_pos = o.has_pos;
    setup.pos_x = o.x;
    setup.pos_y = o.y;
    setup.no_cursor = o.no_cursor;
    setup.ui_scale = o.ui_scale;
    std::string scene_text;
    if (!read_scene_text(setup.scene_arg, scene_text))
        return check::fail("cannot read scene %s", setup.scene_arg.c_str());
    snapshot_run run;
    int result = 0;
    {
        app_base app(nullptr, o.backend);
        log_callback sink;
        prepare_app(run, app, sink, setup);
        std::string before;
        // Lines logged while the window is made ("opened main" and the rest) are held, so they
        // come after the ready line.
        run.held_lines = &before;
        window* main = make_scene_window(run, app, scene_text, setup);
        run.held_lines = nullptr;
        if (main) {
            // The display's DPI took effect as the window was made: said as a change would be.
            float factor = main->platform->dpi_factor;
            if (factor != 1.0f)
                run.log_line("dpi " + fmt_g(factor));
            // This replaces the handler watch_window installed: the request is logged and the
            // close refused.
            if (o.refuse_close)
                main->close_handler = delegate<bool()>([&run] {
                    run.log_line("close-request main");
                    return false;
                });
            // The loop ends with the last window.
            auto started = std::chrono::steady_clock::now();
            int exit_after = o.exit_after_ms;
            // Each frame quits the application once exit_after milliseconds have passed, when that
            // is 0 or more, or once no watched window is open.
            app.frame_hook = delegate<void(float)>([&run, &app, started, exit_after](float) {
                if (exit_after >= 0 &&
                    std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(exit_after))
                    app.quit(0);
                run.note_closed_windows();
                bool any = false;
                for (known_window& k : run.windows)
                    any |= k.open;
                if (!any)
                    app.quit(0);
            });
            // held starts with the lines from window creation and gathers more until the loop's
            // release_held prints them.
            std::string held = before;
            run.held_lines = &held;
            os_scene_run r;
            r.held_lines = &held;
            // Stops holding and prints everything held at once.
            r.release_held = [](os_scene_run& self) {
                snapshot_run& sr = static_cast<snapshot_run&>(*self.log);
                sr.held_lines = nullptr;
                std::fputs(self.held_lines->c_str(), sr.log_out);
                std::fflush(sr.log_out);
            };
            r.app = &app;
            r.main = main;
            r.log = &run;
            // One frame of 1/150 s, the same step as ui-snapshot's.
            r.first_frame = [](os_scene_run& self) {
                snapshot_run& sr = static_cast<snapshot_run&>(*self.log);
                sr.run_frame(1.0f / 150.0f);
            };
            // The loop's answer is the result, unless the run recorded an error.
            result = loop(r);
        }
        if (!run.error.empty())
            result = check::fail("%s", run.error.c_str());
        end_run(run, app, sink);
    }
    return result;
}

}  // namespace check
