/*
 * Runs a text script of UI actions and waits against the running program, one line at a time, and
 * stops the program with exit code 3 at the first line that fails. parse_script turns the file
 * into script_line entries of words, and load hooks a log callback so that waits can match log
 * lines written later. Each tick either polls the current wait through check_wait or posts
 * run_next to run after the frame; run_next echoes the line and calls run_action. run_action
 * either closes the line at once through succeed or fail, or leaves a wait_state that tick keeps
 * checking until it is met or its deadline passes. Actions behave as a user would: key, character
 * and mouse events go into a target window found by name or title, and controls are found by kind,
 * text or label line in reading order, while dump writes program state as "script: " log lines.
 */
#include "app_shell/script_driver.h"

#include "app_shell/main_layout.h"
#include "app_shell/ui_user_message.h"
#include "chess/pgn_game.h"
#include "configuration/new_game_settings.h"
#include "configuration/tournament_settings.h"
#include "engines/engine_player.h"
#include "framework/core/json_value.h"
#include "framework/io/json_file.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/image.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/virtual_keys.h"
#include "framework/ui/command.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "tools/ui_analysis.h"
#include "views/ui_board.h"
#include "views/ui_console.h"
#include "views/ui_epd.h"
#include "views/ui_pgn.h"
#include "views/ui_record_list.h"

#include <cstdio>
#include <cstdlib>

using namespace tessel;

namespace orvane {

namespace {

// Kinds of wait_state a line can leave behind; check_wait switches on them, and wait_none (0)
// means nothing to wait for.
enum : int32_t {
    wait_none = 0,
    wait_time = 1,
    wait_frames = 2,
    wait_log = 3,
    wait_window = 4,
    wait_closed = 5,
    wait_file = 6,
    wait_label = 7,
    wait_row = 8,  // `pgn <i>` / `epd <i>`: text "pgn <i>" or "epd <i>"
    wait_move = 9,   // `move <from> <to>`: text "<from> <to>"
    wait_moves = 10, // `wait_moves <n>`: frames counts the moves wanted
    wait_loaded = 11,
};

// Seconds a wait may last when its line gives no time of its own.
constexpr double default_timeout = 30.0;

// The clock counts microseconds; dividing by 1e6 gives seconds, so 2500000 becomes 2.5.
double now_seconds() { return double(tessel::clock::elapsed_us()) / 1e6; }

// Accepts only a whole word that is a number from 0 up to but not including 1e9: "1.5" passes,
// while "2s", "-1" and an empty word are rejected. A NaN fails both comparisons and is rejected
// too.
bool parse_number(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // A null or non-terminating end means strtod left characters unread.
    return end && *end == 0 && out >= 0 && out < 1e9;
}

// The virtual key that gives a key code (0 when none does).
int32_t virtual_key_of(int32_t code)
{
    // A linear search over all virtual keys; the first one that maps to the code wins.
    for (int32_t vk = 1; vk < virtual_key_count; ++vk)
        if (key_code_of_virtual_key(vk) == code)
            return vk;
    return 0;
}

// Visible widgets of a window's tree in reading order: top to bottom, then left to
// right (window coordinates grow upwards).
void collect_visible(widget* w, array<widget*>& out)
{
    // A hidden widget hides its whole subtree, so none of its children are listed.
    if (!w->is_visible())
        return;
    out.push(w);
    // Child windows are left out, so that the listing covers only this window's own widgets.
    for (int32_t i = 0; i < w->child_count(); ++i)
        if (!w->child(i)->is_window())
            collect_visible(w->child(i), out);
}

// Insertion sort over window rectangles. Because y grows upwards, the higher top (larger y1) comes
// first; on equal tops, the smaller x0 comes first. For example, tops 300 and 500 end up ordered
// 500 and then 300.
void reading_order(array<widget*>& list)
{
    for (int32_t i = 1; i < list.count; ++i)
        for (int32_t j = i; j > 0; --j) {
            const rect a = list.data[j - 1]->rect_to_window(list.data[j - 1]->local_rect());
            const rect b = list.data[j]->rect_to_window(list.data[j]->local_rect());
            // True when the earlier entry belongs after the later one, meaning it is lower or
            // further right on the same line; that pair is swapped and the scan goes on leftwards.
            const bool later = a.y1 < b.y1 || (a.y1 == b.y1 && a.x0 > b.x0);
            // The prefix before j is already sorted, so the first pair in order ends this pass.
            if (!later)
                break;
            widget* t = list.data[j - 1];
            list.data[j - 1] = list.data[j];
            list.data[j] = t;
        }
}

// What a user reads on a widget, and its kind for dumps; empty kind for widgets that
// are not controls.
void describe(widget* w, std::string& kind, std::string& text)
{
    kind.clear();
    text.clear();
    // The order of these casts decides the kind: a widget that matches several types gets the
    // first kind tried. Lists and multiline edits give no text here.
    if (button* b = dynamic_cast<button*>(w)) {
        kind = "button";
        text = b->caption.c_str();
    } else if (checkbox* c = dynamic_cast<checkbox*>(w)) {
        kind = "check";
        text = c->text.c_str();
    } else if (combobox* c = dynamic_cast<combobox*>(w)) {
        kind = "combo";
        text = c->text.c_str();
    } else if (listbox* l = dynamic_cast<listbox*>(w)) {
        kind = "list";
        (void)l;
    } else if (spinbox* sb = dynamic_cast<spinbox*>(w)) {
        kind = "spin";
        text = sb->text.c_str();
    } else if (edit* e = dynamic_cast<edit*>(w)) {
        kind = "edit";
        text = e->text.c_str();
    } else if (multi_edit* m = dynamic_cast<multi_edit*>(w)) {
        kind = "multiline";
        (void)m;
    } else if (label* l = dynamic_cast<label*>(w)) {
        kind = "label";
        text = l->text.c_str();
    }
}

// The first visible, enabled control of the kind in reading order, showing `text`
// unless that is null; with a label text, the nearest such control on the label's
// line: to the label's right, its vertical middle within the label's height. Null when
// none is found or no label shows that text.
widget* find_control_in(window* target, const char* kind, const std::string* text, const std::string& on_label)
{
    // Both searches work on the same reading-ordered list, so a label that shows its text more
    // than once resolves to the topmost, leftmost one.
    array<widget*> all;
    collect_visible(target, all);
    reading_order(all);
    rect line_of = empty_rect;
    if (!on_label.empty()) {
        for (widget* x : all) {
            std::string k, t;
            describe(x, k, t);
            if (k == "label" && t == on_label) {
                line_of = x->rect_to_window(x->local_rect());
                break;
            }
        }
        // A label text that no label shows gives null at once, rather than falling back to the
        // unrestricted search.
        if (rect_is_empty(line_of))
            return nullptr;
    }
    widget* best = nullptr;
    int32_t best_distance = 0;
    for (widget* x : all) {
        std::string k, t;
        describe(x, k, t);
        // The text must match exactly, and disabled controls are never chosen.
        if (k != kind || (text && t != *text) || !x->is_enabled())
            continue;
        // With no label to match, the first match in reading order is the answer.
        if (rect_is_empty(line_of))
            return x;
        const rect r = x->rect_to_window(x->local_rect());
        const int32_t middle = (r.y0 + r.y1) / 2;
        // A candidate must start at or right of the label's right edge, and its vertical middle
        // must fall inside the label's height, with y1 exclusive.
        if (r.x0 < line_of.x1 || middle < line_of.y0 || middle >= line_of.y1)
            continue;
        // Keeps the nearest one: for a label ending at x 200, controls at x0 210 and 260 give
        // distances 10 and 60, so the one at 210 is chosen.
        if (!best || r.x0 - line_of.x1 < best_distance) {
            best = x;
            best_distance = r.x0 - line_of.x1;
        }
    }
    return best;
}

// Types UTF-8 text through the window's character path (surrogate pairs above the
// basic plane, as the platform layers deliver them).
void type_text(window* target, const std::string& t)
{
    // Decodes UTF-8 by its lead byte. For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. A
    // byte below 0xC0, including a stray continuation byte, is passed on as a code point of its
    // own.
    for (size_t i = 0; i < t.size();) {
        const uint8_t b = uint8_t(t[i]);
        int32_t cp = b, extra = 0;
        if (b >= 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        }
        ++i;
        // Stops at the end of the text, so a truncated sequence sends whatever bits it has
        // gathered.
        for (int32_t e = 0; e < extra && i < t.size(); ++e, ++i)
            cp = (cp << 6) | (uint8_t(t[i]) & 0x3F);
        // Splits code points above 0xFFFF into a pair: 0x1F600 minus 0x10000 is 0xF600, which
        // gives 0xD800 + 0x3D = 0xD83D and then 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            target->os_char(0xD800 + ((cp - 0x10000) >> 10));
            target->os_char(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            target->os_char(cp);
        }
    }
}

// The picture as a PAM file (RGB_ALPHA, rows top first as repaint_whole_into gives them).
bool write_pam(const std::string& name, const image& picture)
{
    // The file is opened in binary mode, so the header's newlines and the pixel bytes are written
    // exactly as given.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", picture.width,
                 picture.height);
    // Each row is packed into four bytes per pixel and written with a single fwrite.
    std::vector<uint8_t> row(size_t(picture.width) * 4);
    bool ok = true;
    for (int32_t y = 0; y < picture.height && ok; ++y) {
        const uint32_t* src = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            // Takes bits 16 to 23, 8 to 15 and 0 to 7 as the three colour bytes and always writes
            // alpha as 255: 0x00336699 becomes 0x33 0x66 0x99 0xFF.
            const uint32_t p = src[x];
            row[size_t(x) * 4 + 0] = uint8_t(p >> 16);
            row[size_t(x) * 4 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 4 + 2] = uint8_t(p);
            row[size_t(x) * 4 + 3] = 255;
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // The file is closed even after a failed write, and a failure from either step returns false.
    return std::fclose(f) == 0 && ok;
}

// The first board shown in the window's tree, null when none is.
ui_board* shown_board(window* target)
{
    // Collection follows tree order, without reading order, so "first" means the first board met
    // in the tree walk.
    array<widget*> all;
    collect_visible(target, all);
    for (widget* x : all)
        if (ui_board* b = dynamic_cast<ui_board*>(x))
            return b;
    return nullptr;
}

// A square's rectangle in window coordinates by its name ("e2"); false for no square.
bool board_square(ui_board* b, const std::string& name, rect& out)
{
    // Board parts are looked up by name, and the matching part's rectangle is turned into window
    // coordinates.
    for (int32_t j = 0; j < b->part_count(); ++j)
        if (b->part_name(j).equals_cstr(name.c_str())) {
            out = b->rect_to_window(b->part_rect(j));
            return true;
        }
    return false;
}

// Only a lowercase file letter a to h followed by a rank 1 to 8 counts, so "e2" is accepted and
// "E2" or "e9" is not.
bool is_square_name(const std::string& name)
{
    return name.size() == 2 && name[0] >= 'a' && name[0] <= 'h' && name[1] >= '1' && name[1] <= '8';
}

// get_fen returns the end of what it wrote, and that spot is terminated before the buffer is
// turned into a string.
std::string fen_of(const board& position)
{
    char fen[256];
    *position.get_fen(fen, false) = 0;
    return fen;
}

}  // namespace

bool split_script_words(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= n)
            break;
        std::string word;
        // A quoted "" gives an empty word, which is still pushed.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch != '\\') {
                    word += ch;
                    continue;
                }
                // A backslash as the last character leaves closed false, so the result is reported
                // as an unterminated quote.
                if (i >= n)
                    break;
                const char e = line[i++];
                if (e == '"' || e == '\\')
                    word += e;
                else if (e == 'n')
                    word += '\n';
                else {
                    error = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            if (!closed) {
                error = "unterminated quote";
                return false;
            }
        } else {
            // Outside quotes, backslashes and quote marks are kept as plain characters up to the
            // next blank.
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

// Numbers every physical line, blank and comment lines included, so errors and echoes point at
// lines in the file. Lines whose first non-blank character is '#' are skipped, and lines that
// yield no words are dropped.
bool parse_script(const std::string& text, std::vector<script_line>& out, std::string& error)
{
    out.clear();
    size_t start = 0;
    int32_t number = 0;
    // A text ending in '\n' makes one last pass over an empty line, which is dropped; the check on
    // end below then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first line is checked for this three-byte prefix, and it is removed before the
        // blank check.
        if (number == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        size_t first = line.find_first_not_of(" \t");
        // A line of only carriage returns gets past this test but splits into no words, so it is
        // not kept.
        if (first != std::string::npos && line[first] != '#') {
            script_line s;
            s.number = number;
            s.text = line.substr(first);
            std::string why;
            if (!split_script_words(s.text, s.words, why)) {
                // The first bad line ends parsing, and its number is put in front of the reason.
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
            if (!s.words.empty())
                out.push_back(s);
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return true;
}

// Keeps each dumped value on one log line: a backslash is doubled, a newline becomes \n, and a
// carriage return is dropped. For example, a, backslash, b, newline, c comes out as a\\b\\nc.
std::string escape_dump_text(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '\\')
            out += "\\\\";
        else if (ch == '\n')
            out += "\\n";
        else if (ch != '\r')
            out += ch;
    }
    return out;
}

// layout and main_window are pointers to the owner's pointers, so the driver always sees the
// current layout and main window even after they are replaced.
script_driver::script_driver(app_base* app, main_layout** layout, window** main_window)
    : app(app), layout(layout), main_window(main_window)
{
    // The delegate is built once, so the same value can be both added and removed from the logger.
    log_sink = delegate<void(int, text_ref)>([this](int level, text_ref message) { on_log(level, message); });
}

script_driver::~script_driver()
{
    // load adds the callback only when there are lines to run, so removing it under the same
    // condition keeps the add and remove paired.
    if (logger* l = logger::instance())
        if (!lines.empty())
            l->remove_callback(log_sink);
}

// Reads the whole file in 4 KiB chunks and parses it. A parse error leaves no lines and returns
// false. A script with no actions succeeds without hooking the log or printing the start line.
bool script_driver::load(const char* file_name)
{
    std::FILE* f = std::fopen(file_name, "rb");
    if (!f) {
        log_printf_level(5, "script: error cannot read %s", file_name);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, got);
    std::fclose(f);
    std::string error;
    if (!parse_script(text, lines, error)) {
        lines.clear();
        log_printf_level(5, "script: error %s", error.c_str());
        return false;
    }
    if (lines.empty())
        return true;
    if (logger* l = logger::instance())
        l->add_callback(log_sink);
    log_printf("script: started");
    return true;
}

// Each log line is copied under log_lock, since log_holds reads the same list. A null message text
// is stored as an empty line.
void script_driver::on_log(int level, text_ref message)
{
    mutex::lock hold(log_lock);
    log_lines.emplace_back(message.text ? message.text : "", message.text ? size_t(message.length) : 0);
}

// A wait_log condition is met when any line logged since load contains the text as a substring.
bool script_driver::log_holds(const std::string& text)
{
    mutex::lock hold(log_lock);
    for (const std::string& l : log_lines)
        // The driver's own echo of each action line ("script: 7: wait_log x") would
        // always match: those are skipped.
        if (l.find(text) != std::string::npos &&
            !(l.size() > 8 && l.compare(0, 8, "script: ") == 0 && l[8] >= '0' && l[8] <= '9'))
            return true;
    return false;
}

// Dump output goes through the log, so it lands in the same stream as the echoes and results.
void script_driver::out(const std::string& line) { log_printf("%s", line.c_str()); }

// Called once per frame. It tracks frame statistics for "dump frames", keeps frames coming while
// the script runs, and moves the script forward by one step.
void script_driver::tick(float dt)
{
    ++frame_count;
    frame_clock += dt;
    if (dt > longest_frame)
        longest_frame = dt;
    // Every step of a script wants the next frame at once, except a wait for a time or
    // a file, which the program may sleep through at rest.
    const bool timed_wait = busy && (wait.kind == wait_time || wait.kind == wait_file);
    if (!finished() && !timed_wait)
        app->ask_frame();
    // While a wait is pending, the tick only polls it; nothing new is posted until succeed or fail
    // clears busy.
    if (busy && !posted && wait.kind != wait_none) {
        if (check_wait())
            succeed();
        return;
    }
    // posted prevents a second run_next from being queued before the first one runs.
    if (busy || posted || next >= lines.size())
        return;
    posted = true;
    // run_next runs after the frame, so every action starts from a fully updated frame.
    app->post_after_frame(main_thread_callable([this] { run_next(); }));
}

// Takes the next line, marks it busy, echoes "script: <number>: <text>" and clears any old wait
// before running the action.
void script_driver::run_next()
{
    posted = false;
    if (next >= lines.size())
        return;
    current = &lines[next++];
    busy = true;
    log_printf("script: %d: %s", current->number, current->text.c_str());
    wait = wait_state();
    if (run_action(*current)) {
        // run_action reported the result itself.
    }
}

// Logs "script: <number>: ok" and frees the driver for the next line. Without a current line it
// does nothing.
void script_driver::succeed()
{
    if (!current)
        return;
    log_printf("script: %d: ok", current->number);
    busy = false;
    wait = wait_state();
}

// Logs the reason at level 5 against the current line, or against 0 if there is none, moves next
// past the end so nothing else runs, and quits with exit code 3.
void script_driver::fail(const std::string& reason)
{
    const int32_t number = current ? current->number : 0;
    log_printf_level(5, "script: %d: error %s", number, reason.c_str());
    busy = false;
    wait = wait_state();
    next = lines.size();  // nothing more runs
    app->quit(3);
}

// The window's name takes precedence; its title is used only when the name is empty.
std::string script_driver::window_title(window* w)
{
    if (!w)
        return std::string();
    const string name = w->get_name();
    return std::string(name.length() > 0 ? name.c_str() : w->title.c_str());
}

// Windows are searched newest first, by name and then by title, so the most recent of several
// windows with the same title wins. "main" always means the main window.
window* script_driver::find_window(const std::string& title)
{
    array<strong_ref<window>> all = app->windows_snapshot();
    if (title == "main")
        return *main_window;
    // The name first; a window without one (a message box, the engine details) is
    // known by its title.
    for (int32_t i = all.count - 1; i >= 0; --i)
        if (std::string(all.data[i]->get_name().c_str()) == title)
            return all.data[i].get();
    for (int32_t i = all.count - 1; i >= 0; --i)
        if (std::string(all.data[i]->title.c_str()) == title)
            return all.data[i].get();
    return nullptr;
}

// With no title chosen by a `window` line, the newest window is the target, for example a dialog
// that just opened.
window* script_driver::target_window()
{
    if (!target_title.empty())
        return find_window(target_title);
    array<strong_ref<window>> all = app->windows_snapshot();
    return all.count > 0 ? all.data[all.count - 1].get() : nullptr;
}

// Unlike press and toggle, a substring is enough here, and disabled labels count as well.
bool script_driver::label_shows(const std::string& text)
{
    window* target = target_window();
    if (!target)
        return false;
    array<widget*> all;
    collect_visible(target, all);
    for (widget* x : all)
        if (label* l = dynamic_cast<label*>(x))
            if (std::string(l->text.c_str()).find(text) != std::string::npos)
                return true;
    return false;
}

// Returns true when the pending wait is met. A deadline that passes calls fail and returns false,
// and the caller then sees busy cleared. Time and frame waits never go through the deadline check.
bool script_driver::check_wait()
{
    const double now = now_seconds();
    bool met = false;
    switch (wait.kind) {
    case wait_time:
        return now >= wait.deadline;
    case wait_frames:
        // Counts down on each check: `wait_frames 3` is met on the third tick that polls it.
        return --wait.frames <= 0;
    case wait_log:
        met = log_holds(wait.text);
        break;
    case wait_window:
        met = find_window(wait.text) != nullptr;
        break;
    case wait_closed:
        met = find_window(wait.text) == nullptr;
        break;
    case wait_file: {
        // A file comes from outside the program: looking every 50 ms is soon enough
        // and keeps a long wait from costing a file-system call every frame.
        if (now < wait.next_look)
            break;
        wait.next_look = now + 0.05;
        const string name(wait.text.c_str());
        if (wait.text.find_first_of("*?") == std::string::npos) {
            met = file_exists(name);
        } else if (vfs* v = vfs::instance()) {
            array<string> found;
            v->list_disk_files(found, name, false);
            met = found.count > 0;
        }
        break;
    }
    case wait_label:
        met = label_shows(wait.text);
        break;
    case wait_row: {
        // Activates the row once the current tab's list shows it.
        main_layout* ml = *layout;
        tab_record* t = ml ? ml->find_tab(ml->current_tab.get()) : nullptr;
        ui_record_list* records = nullptr;
        if (t)
            records = wait.text.compare(0, 3, "pgn") == 0 ? static_cast<ui_record_list*>(t->pgn_list.get())
                                                          : static_cast<ui_record_list*>(t->epd_list.get());
        // The index comes after the four characters "pgn " or "epd ", so "pgn 3" gives 3.
        const int32_t index = std::atoi(wait.text.c_str() + 4);
        listbox* l = records ? records->list : nullptr;
        // The index counts rows as listed on screen, and listed maps it to the row itself.
        if (l && index >= 0 && index < l->listed_count()) {
            const int32_t row = l->listed.data[index];
            // The wait is cleared before acting, so the row is activated once and the next poll
            // does not activate it again.
            wait.kind = wait_none;
            l->select(row);
            l->on_double_click(row);
            return true;
        }
        break;
    }
    case wait_move: {
        // Plays the move by two clicks once the board shown takes moves from the user;
        // the board must then show the move played (or the promotion chooser open).
        window* target = target_window();
        ui_board* b = target ? shown_board(target) : nullptr;
        if (!b || !b->position || !b->accepts_user_moves())
            break;
        // The text has the form "<from> <to>", for example "e2 e4", and is split at its single
        // space.
        const std::string played = wait.text;
        const size_t space = played.find(' ');
        rect from, to;
        if (!board_square(b, played.substr(0, space), from) || !board_square(b, played.substr(space + 1), to)) {
            fail("no board square in " + played);
            return false;
        }
        // Cleared before the clicks, so the move is played only once.
        wait.kind = wait_none;
        const std::string before = fen_of(*b->position);
        click_at(target, from, false);
        click_at(target, to, false);
        // Comparing FEN strings taken before and after the clicks detects a board that ignored
        // them. An open "promote" window counts as taking the move.
        if (fen_of(*b->position) == before && !find_window("promote")) {
            fail("the board did not take the move " + played);
            return false;
        }
        return true;
    }
    case wait_moves: {
        main_layout* ml = *layout;
        game_controller* c = ml ? ml->current_tab.get() : nullptr;
        if (c && c->state.record) {
            rw_mutex::read_lock guard(c->state.record->lock);
            // wait.frames holds the wanted move count for this kind, and the record is read under
            // its read lock.
            met = c->state.record->move_count() >= wait.frames;
        }
        break;
    }
    case wait_loaded: {
        // The current tab's game and position lists have read all their records (the
        // first record opens with the first row listed, before that).
        main_layout* ml = *layout;
        tab_record* t = ml ? ml->find_tab(ml->current_tab.get()) : nullptr;
        met = t && !(t->pgn_list && t->pgn_list->loading()) && !(t->epd_list && t->epd_list->loading());
        break;
    }
    default:
        return true;
    }
    // An unmet wait whose deadline has not passed is polled again on the next tick.
    if (met)
        return true;
    if (now >= wait.deadline) {
        const int32_t kind = wait.kind;
        const std::string what = wait.text;
        // Both wait_window and wait_closed time out with the "no window " message.
        fail((kind == wait_log     ? "no log line holds "
              : kind == wait_file  ? "no file "
              : kind == wait_label ? "no label shows "
              : kind == wait_row   ? "no list row "
              : kind == wait_move  ? "the board took no move "
              : kind == wait_moves ? "the current game did not reach the move count "
              : kind == wait_loaded ? "the current tab's lists did not load"
                                   : "no window ") +
             what + " in time");
        return false;
    }
    return false;
}

// Runs one script line by its first word. It returns true when the line has already been closed
// through succeed or fail, and false when it leaves a wait for tick to poll. Usage errors fail the
// line and stop the script.
bool script_driver::run_action(const script_line& line)
{
    const std::vector<std::string>& w = line.words;
    const std::string& action = w[0];
    main_layout* ml = *layout;
    // Starts at 30 seconds; optional_timeout overwrites it with a time given on the line.
    double seconds = default_timeout;
    auto optional_timeout = [&](size_t index) {
        if (w.size() > index && !parse_number(w[index], seconds)) {
            fail("bad time " + w[index]);
            return false;
        }
        return true;
    };
    // Checks once straight away, so a condition that already holds closes the line within the same
    // frame.
    auto start_wait = [&](int32_t kind, const std::string& text) {
        wait.kind = kind;
        wait.text = text;
        wait.deadline = now_seconds() + seconds;
        if (check_wait()) {
            succeed();
            return true;
        }
        // busy is false here only if check_wait failed the line, and true is returned then because
        // the line has its result.
        return busy ? false : true;
    };

    if (action == "wait") {
        if (w.size() != 2 || !parse_number(w[1], seconds)) {
            fail("usage: wait <seconds>");
            return true;
        }
        // Time waits are not checked here, so even `wait 0` ends on a later tick.
        wait.kind = wait_time;
        wait.deadline = now_seconds() + seconds;
        return false;
    }
    if (action == "wait_frames") {
        double n = 0;
        if (w.size() != 2 || !parse_number(w[1], n)) {
            fail("usage: wait_frames <n>");
            return true;
        }
        wait.kind = wait_frames;
        wait.frames = int64_t(n);
        // The far deadline keeps a frame wait from ever timing out.
        wait.deadline = now_seconds() + 1e9;
        return false;
    }
    if (action == "wait_log" || action == "wait_window" || action == "wait_closed" || action == "wait_file" ||
        action == "wait_label") {
        if (w.size() < 2 || w.size() > 3) {
            fail("usage: " + action + " <text> [seconds]");
            return true;
        }
        if (!optional_timeout(2))
            return true;
        // Any action in this group that is not matched by name falls through to wait_file.
        const int32_t kind = action == "wait_log"      ? wait_log
                             : action == "wait_window" ? wait_window
                             : action == "wait_closed" ? wait_closed
                             : action == "wait_label"  ? wait_label
                                                       : wait_file;
        return start_wait(kind, w[1]);
    }
    if (action == "wait_moves") {
        double n = 0;
        if (w.size() < 2 || w.size() > 3 || !parse_number(w[1], n)) {
            fail("usage: wait_moves <n> [seconds]");
            return true;
        }
        if (!optional_timeout(2))
            return true;
        // The count goes into wait.frames before start_wait, which checks at once. The text w[1]
        // only appears in the timeout message.
        wait.frames = int64_t(n);
        return start_wait(wait_moves, w[1]);
    }
    if (action == "wait_loaded") {
        // When optional_timeout fails it has already called fail and cleared busy, so the usage
        // failure is reported only for too many words.
        if (w.size() > 2 || !optional_timeout(1)) {
            if (busy)
                fail("usage: wait_loaded [seconds]");
            return true;
        }
        return start_wait(wait_loaded, std::string());
    }
    if (action == "move") {
        // As a user playing a move at the board, once the board takes one: a game
        // starting its engines, or an engine on the move, holds the board back.
        if (w.size() < 3 || w.size() > 4 || !is_square_name(w[1]) || !is_square_name(w[2])) {
            fail("usage: move <from> <to> [seconds]");
            return true;
        }
        if (!optional_timeout(3))
            return true;
        // Polls as wait_move until the board accepts moves, then plays the move with two clicks
        // inside check_wait.
        return start_wait(wait_move, w[1] + " " + w[2]);
    }
    if (action == "dump") {
        std::string error;
        // A dump finishes within the frame, and its error text becomes the failure reason.
        if (!dump(w, error))
            fail(error);
        else
            succeed();
        return true;
    }
    if (action == "window") {
        if (w.size() != 2) {
            fail("usage: window <title>");
            return true;
        }
        // A window a command just opened may need a frame or two to appear (on
        // Windows it joins the list once the system has made it): waited for.
        target_title = w[1];
        return start_wait(wait_window, w[1]);
    }
    if (action == "cmd") {
        if (w.size() != 2) {
            fail("usage: cmd <id>");
            return true;
        }
        command* c = app->find_command(text_ref::from_chars(w[1].c_str(), int32_t(w[1].size())));
        if (!c) {
            fail("unknown command " + w[1]);
            return true;
        }
        // update_state refreshes enabled before the check, so the command's current state decides
        // whether it runs.
        c->update_state();
        if (!c->enabled) {
            fail("command " + w[1] + " is disabled");
            return true;
        }
        // The ok is logged before the command runs, so it comes ahead of whatever the command logs
        // or opens.
        succeed();
        c->execute();
        return true;
    }
    if (action == "quit") {
        succeed();
        // The quit command is used when it exists, so quitting follows the same path as a user's
        // quit; otherwise the program quits with code 0.
        if (command* c = app->find_command(text_ref::literal("cm_quit")))
            c->execute();
        else
            app->quit(0);
        return true;
    }
    if (action == "open") {
        // Without a layout the line fails with the usage message as well.
        if (w.size() != 2 || !ml) {
            fail("usage: open <path>");
            return true;
        }
        ml->open_file(string(w[1].c_str()));
        succeed();
        return true;
    }
    if (action == "drop") {
        window* target = target_window();
        if (w.size() < 2 || !target) {
            fail("usage: drop <path>...");
            return true;
        }
        // All words after the action are dropped as one set of paths, in order.
        array<string> paths;
        for (size_t i = 1; i < w.size(); ++i)
            paths.push(string(w[i].c_str()));
        succeed();
        target->os_files_dropped(paths);
        return true;
    }
    if (action == "clipboard_file") {
        // The clipboard takes a file's bytes (texts too big for a script line).
        window* mw = *main_window;
        std::string text;
        // A wrong word count leaves f null, so the single failure below covers usage, an
        // unreadable file, a missing main window and a refusal by the clipboard.
        std::FILE* f = w.size() == 2 ? std::fopen(w[1].c_str(), "rb") : nullptr;
        if (f) {
            char buffer[65536];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, got);
            std::fclose(f);
        }
        if (!f || !mw || !mw->set_clipboard_text(string::from_chars(text.data(), int32_t(text.size())))) {
            fail("usage: clipboard_file <path> (a readable file the clipboard takes)");
            return true;
        }
        succeed();
        return true;
    }
    if (action == "clipboard") {
        window* mw = *main_window;
        if (w.size() != 2 || !mw) {
            fail("usage: clipboard <text>");
            return true;
        }
        if (!mw->set_clipboard_text(string(w[1].c_str()))) {
            fail("the clipboard refused the text");
            return true;
        }
        succeed();
        return true;
    }
    if (action == "close") {
        window* target = w.size() >= 2 ? find_window(w[1]) : target_window();
        if (!target) {
            fail("no window to close");
            return true;
        }
        succeed();
        target->send_close();
        return true;
    }
    if (action == "key") {
        window* target = target_window();
        array<key_binding> keys;
        if (w.size() != 2 || !target) {
            fail("usage: key <keys>");
            return true;
        }
        // The text is parsed as a shortcut, and only its first binding is used.
        if (!parse_shortcut(string(w[1].c_str()), string("script"), 0, keys) || keys.count == 0) {
            fail("unknown key " + w[1]);
            return true;
        }
        const key_binding& k = keys.data[0];
        array<int32_t> sequence;
        // Modifiers are pressed in key-code order from key_shift to key_win, then the binding's
        // keys are pressed; all of them are released in reverse order below.
        for (int32_t code = key_shift; code <= key_win; ++code)
            if (k.modifiers & key_modifier_bit(code))
                sequence.push(code);
        for (int32_t code : k.keys)
            sequence.push(code);
        succeed();
        // virtual_key_of gives 0 for a code that no virtual key maps to.
        for (int32_t code : sequence)
            target->os_key(code, virtual_key_of(code), true);
        // Return, Backspace, Tab and Escape also give their control character, as the
        // platform layers deliver them (edits act on the character).
        const bool plain = !(k.modifiers & (key_modifier_bit(key_control) | key_modifier_bit(key_alt)));
        if (plain && k.keys.count == 1) {
            const int32_t code = k.keys.data[0];
            if (code == key_enter || code == key_backspace || code == key_tab || code == key_escape)
                target->os_char(code);
        }
        for (int32_t i = sequence.count - 1; i >= 0; --i)
            target->os_key(sequence.data[i], virtual_key_of(sequence.data[i]), false);
        return true;
    }
    if (action == "type") {
        window* target = target_window();
        if (w.size() != 2 || !target) {
            fail("usage: type <text>");
            return true;
        }
        succeed();
        type_text(target, w[1]);
        return true;
    }
    if (action == "press" || action == "toggle") {
        window* target = target_window();
        const bool press = action == "press";
        // press takes an optional label word as its third word, while toggle takes exactly one
        // text word.
        if (w.size() < 2 || w.size() > (press ? 3u : 2u) || !target) {
            fail(press ? "usage: press <caption> [<label>]" : "usage: toggle <text>");
            return true;
        }
        // The caption or text must match exactly; the label word, when given, narrows the search
        // to controls on that label's line.
        widget* hit = find_control(target, press ? "button" : "check", w[1], w.size() == 3 ? w[2] : std::string());
        if (!hit) {
            fail("no enabled " + std::string(press ? "button " : "check box ") + w[1]);
            return true;
        }
        if (press) {
            succeed();
            click_widget(target, hit, false);
            return true;
        }
        // A check box takes clicks on its box alone, where a user clicks.
        checkbox* box = static_cast<checkbox*>(hit);
        const int32_t before = box->state;
        click_at(target, box->rect_to_window(box->box_rect()), false);
        // Fails when the click left the state unchanged, for example when it landed outside the
        // box.
        if (box->state == before)
            fail("check box " + w[1] + " did not change");
        else
            succeed();
        return true;
    }
    if (action == "select" || action == "activate") {
        window* target = target_window();
        if (w.size() != 2 || !target) {
            fail("usage: " + action + " <row text>");
            return true;
        }
        array<widget*> all;
        collect_visible(target, all);
        reading_order(all);
        // The first enabled list in reading order that has the row wins; other lists are not
        // searched after that.
        for (widget* x : all) {
            listbox* l = dynamic_cast<listbox*>(x);
            if (!l || !l->is_enabled())
                continue;
            const int32_t row = l->find_row(text_ref::from_chars(w[1].c_str(), int32_t(w[1].size())));
            if (row < 0)
                continue;
            succeed();
            l->select(row);
            // Activation is sent as a double click on the row, after it has been selected.
            if (action == "activate")
                l->on_double_click(row);
            return true;
        }
        fail("no row " + w[1]);
        return true;
    }
    if (action == "file") {
        // As a user choosing a file in the target window's file dialog: its folder and
        // name lines take the path's folder and file name, then Ok.
        window* target = target_window();
        file_dialog* dialog = nullptr;
        array<widget*> all;
        if (target)
            collect_visible(target, all);
        for (widget* x : all)
            if ((dialog = dynamic_cast<file_dialog*>(x)))
                break;
        if (w.size() != 2 || !dialog || !dialog->path_line || !dialog->name_line) {
            fail(dialog ? "usage: file <path>" : "no file dialog");
            return true;
        }
        // A relative path is resolved against the current directory before being split into folder
        // and file name.
        path chosen = path::from_string(string(w[1].c_str()));
        chosen.make_absolute(get_current_directory());
        dialog->path_line->set_text(chosen.parent().str().view());
        dialog->name_line->set_text(chosen.file_name().str().view());
        succeed();
        // succeed comes before confirm, so the ok is logged before the dialog acts on the path.
        dialog->confirm();
        return true;
    }
    if (action == "pgn" || action == "epd") {
        double index = 0;
        // parse_number already rejects negative numbers. A fraction is truncated below, so "pgn
        // 2.7" waits for row 2.
        if (w.size() < 2 || w.size() > 3 || !parse_number(w[1], index) || index < 0) {
            fail("usage: " + action + " <i> [seconds]");
            return true;
        }
        if (!optional_timeout(2))
            return true;
        // The text has the form "<action> <index>", the format the wait_row case parses.
        return start_wait(wait_row, action + " " + std::to_string(int64_t(index)));
    }
    if (action == "set") {
        // As a user enters a value into the control on the label's line: an edit (or
        // spin box) gets the text typed and Return, a combo box chooses the row.
        window* target = target_window();
        if (w.size() != 3 || !target) {
            fail("usage: set <label> <value>");
            return true;
        }
        widget* control = nullptr;
        // Looks for an edit, a spin box and a combo box on the label's line and keeps the leftmost
        // of those found. An empty label word finds nothing.
        for (const char* kind : {"edit", "spin", "combo"}) {
            widget* found = w[1].empty() ? nullptr : find_control_in(target, kind, nullptr, w[1]);
            if (!found)
                continue;
            const rect a = found->rect_to_window(found->local_rect());
            // For the first control found, b equals a, so the test below still chooses it through
            // !control.
            const rect b = control ? control->rect_to_window(control->local_rect()) : a;
            if (!control || a.x0 < b.x0)
                control = found;
        }
        if (!control) {
            fail("no enabled control on the line of " + w[1]);
            return true;
        }
        const text_ref value = text_ref::from_chars(w[2].c_str(), int32_t(w[2].size()));
        if (combobox* c = dynamic_cast<combobox*>(control)) {
            // The value must be an existing row of the combo box's list; when there is no list,
            // row is -1.
            const int32_t row = c->list ? c->list->find_row(value) : -1;
            if (row < 0) {
                fail("no row " + w[2] + " in the combo box of " + w[1]);
                return true;
            }
            succeed();
            c->list->select(row);
            return true;
        }
        edit* e = static_cast<edit*>(control);
        succeed();
        // Focus, select all and delete clear the old text, so the typed value replaces it rather
        // than being added to it.
        e->set_focus();
        e->select_all();
        e->delete_selection();
        type_text(target, w[2]);
        // Return as the platform layers deliver it: the key, and its character 13,
        // which is what an edit commits on.
        target->os_key(key_enter, virtual_key_of(key_enter), true);
        target->os_char(key_enter);
        target->os_key(key_enter, virtual_key_of(key_enter), false);
        return true;
    }
    if (action == "start_game") {
        // As the new-game dialog's Ok: two engines of the engine list, one time control
        // set for both.
        double tc = 0;
        // The time control index is optional and defaults to 0; a fraction is truncated.
        if ((w.size() != 3 && w.size() != 4) || !ml || (w.size() == 4 && !parse_number(w[3], tc))) {
            fail("usage: start_game <white>|human <black>|human [<tc index>]");
            return true;
        }
        new_game_settings settings;
        for (int side = 0; side < 2; ++side) {
            // "human" plays that side at the board.
            settings.engine_player[side] = w[1 + side] != "human";
            if (settings.engine_player[side])
                settings.engine_name[side] = string(w[1 + side].c_str());
            else
                settings.human_name[side] = string("Human");
            // Both sides always get the same time control index.
            settings.tc_set[side] = int32_t(tc);
        }
        if (!ml->start_engine_game(settings)) {
            fail("game not started");
            return true;
        }
        succeed();
        return true;
    }
    if (action == "square") {
        // A click on a square of the board shown ("square e2", "square e4": a move).
        window* target = target_window();
        if (w.size() != 2 || !target) {
            fail("usage: square <a1..h8>");
            return true;
        }
        ui_board* b = shown_board(target);
        rect r;
        // A missing board and an unknown square name fail the same way.
        if (b && board_square(b, w[1], r)) {
            succeed();
            click_at(target, r, false);
            return true;
        }
        fail("no board square " + w[1]);
        return true;
    }
    if (action == "start_tournament") {
        // As the new-tournament dialog's Ok: {"name", "file", "settings"} where the
        // settings are a "new_tour" object with its participants.
        if (w.size() != 2 || !ml) {
            fail("usage: start_tournament <file>");
            return true;
        }
        json_document doc;
        if (!json_load_file(doc, string(w[1].c_str())) || doc.root.type != json_object) {
            fail("cannot read " + w[1]);
            return true;
        }
        tournament_setup request;
        // Each of the three members is optional: a missing one keeps the value the setup starts
        // with.
        const json_value* settings = doc.root.member(text_ref::literal("settings"));
        if (settings && settings->type == json_object)
            request.settings.read_json(*settings);
        if (const json_value* name = doc.root.member(text_ref::literal("name")))
            request.name = name->get_string().value_or(string());
        if (const json_value* file = doc.root.member(text_ref::literal("file")))
            request.tour_file = file->get_string().value_or(string());
        // The participants come from the settings' own list, not from a separate member of the
        // file.
        request.participants = request.settings.participants;
        // A swiss round pairs everybody: an odd field gets the bye.
        if (request.settings.type == tournament_swiss && request.participants.count % 2 == 1)
            request.participants.push(string("_BYE_"));
        if (!ml->start_tournament(request)) {
            fail("tournament not started");
            return true;
        }
        succeed();
        return true;
    }
    if (action == "schedule") {
        double row = 0;
        // The only third word accepted is "activate", which also double clicks the row.
        if (w.size() < 2 || w.size() > 3 || !ml || !parse_number(w[1], row) ||
            (w.size() == 3 && w[2] != "activate")) {
            fail("usage: schedule <i> [activate]");
            return true;
        }
        tournament* t = ml->current_tournament();
        // The schedule must be on screen, so the row is picked in the view a user would see.
        if (!t || !ml->schedule_list || !ml->schedule_box || !ml->schedule_box->is_visible()) {
            fail("no tournament tab is current");
            return true;
        }
        // Negative rows are already rejected by parse_number, so only the upper bound is checked
        // here.
        if (int32_t(row) >= t->pairings.pairings.count) {
            fail("no schedule row " + w[1]);
            return true;
        }
        succeed();
        ml->schedule_list->select(int32_t(row));
        if (w.size() == 3)
            ml->schedule_list->on_double_click(int32_t(row));
        return true;
    }
    if (action == "snapshot") {
        window* target = target_window();
        if (w.size() != 2 || !target) {
            fail("usage: snapshot <file.pam>");
            return true;
        }
        image picture;
        // The whole window is repainted into the image and then written as PAM; a failure in
        // either step reports the file name.
        if (!target->repaint_whole_into(picture) || !write_pam(w[1], picture)) {
            fail("cannot write " + w[1]);
            return true;
        }
        succeed();
        return true;
    }
    fail("unknown action " + action);
    return true;
}

// Unlike find_control_in, a text is always required, and it must match the control's text exactly.
widget* script_driver::find_control(window* target, const std::string& kind, const std::string& text,
                                    const std::string& on_label)
{
    return find_control_in(target, kind.c_str(), &text, on_label);
}

void script_driver::click_widget(window* target, widget* x, bool double_click)
{
    click_at(target, x->rect_to_window(x->local_rect()), double_click);
}

// Clicks the rectangle's centre. Window y grows upwards while mouse y grows downwards, so y is
// flipped: in a 600-pixel-high window, a rect from y 100 to 120 is clicked at y 490.
void script_driver::click_at(window* target, const rect& r, bool double_click)
{
    const double cx = (r.x0 + r.x1) / 2.0;
    const double cy = (r.y0 + r.y1) / 2.0;
    target->os_mouse_move(cx, double(target->height()) - cy);
    target->os_mouse_button(1, 1);
    target->os_mouse_button(1, 0);
    // A double click sends a second press with the value 2 after the first press and release.
    if (double_click) {
        target->os_mouse_button(1, 2);
        target->os_mouse_button(1, 0);
    }
}

// Writes the state named by w[1] as "script: " lines, escaping each text value. It returns false
// with a message in error for an unknown name or for missing state; an extra third word names the
// window for "window", "rects" and "clipped".
bool script_driver::dump(const std::vector<std::string>& w, std::string& error)
{
    if (w.size() < 2) {
        error = "usage: dump <what>";
        return false;
    }
    const std::string& what = w[1];
    main_layout* ml = *layout;
    char line[512];
    if (what == "tabs") {
        if (!ml) {
            error = "no main window";
            return false;
        }
        for (tab_record* t : ml->tabs_in_bar_order()) {
            const bool current = ml->current_tab.get() == t->controller.get();
            const bool shown = t->button && t->button->is_visible();
            // Tabs are listed in tab bar order; current and shown are written as 1 or 0, and the
            // title goes last so it may hold spaces.
            std::snprintf(line, sizeof line, "script: tab id=%llu kind=%d current=%d shown=%d title=",
                          (unsigned long long)t->id, t->kind, current ? 1 : 0, shown ? 1 : 0);
            out(line + escape_dump_text(t->title.c_str()));
        }
        return true;
    }
    if (what == "game") {
        // The current tab's game as PGN, a "script: pgn " line per line of text.
        game_controller* c = ml ? ml->current_tab.get() : nullptr;
        if (!c || !c->game) {
            error = "no game tab";
            return false;
        }
        string_builder text;
        c->game->write(text);
        std::string all(text.c_str());
        size_t at = 0;
        // Splits the PGN at newlines into one line each; a final newline adds no empty line,
        // because at then reaches the size.
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos)
                end = all.size();
            out("script: pgn " + all.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    if (what == "tournaments") {
        if (!ml) {
            error = "no main window";
            return false;
        }
        for (const strong_ref<tournament>& t : ml->tournaments) {
            // One line per tournament with its counts, then one "participant <i>" line per
            // entrant, numbered from 0.
            std::snprintf(line, sizeof line,
                          "script: tournament type=%d paused=%d finished=%d games=%d done=%d running=%d cycles=%d "
                          "rounds=%d file=",
                          int32_t(t->settings.type), t->paused ? 1 : 0, t->is_finished() ? 1 : 0,
                          t->pairings.pairings.count, t->finished_count, t->running.count(), t->settings.cycles,
                          t->settings.rounds);
            out(line + escape_dump_text(t->tour_path.c_str()) + " name=" + escape_dump_text(t->display_name.c_str()));
            for (int32_t i = 0; i < t->participants.count; ++i) {
                std::snprintf(line, sizeof line, "script: participant %d ", i);
                out(line + escape_dump_text(t->participants[i].c_str()));
            }
        }
        return true;
    }
    if (what == "windows") {
        array<strong_ref<window>> all = app->windows_snapshot();
        for (strong_ref<window>& win : all) {
            // Every open window is listed, hidden ones included, in the order of the snapshot.
            std::snprintf(line, sizeof line, "script: window modal=%d title=", win->is_modal() ? 1 : 0);
            out(line + escape_dump_text(window_title(win.get())));
        }
        return true;
    }
    if (what == "commands") {
        if (!ml) {
            error = "no main window";
            return false;
        }
        // Only ids listed by the layout are dumped, and ids with no command are skipped.
        // update_state refreshes enabled and checked before they are printed.
        for (const string& id : ml->command_ids) {
            command* c = app->find_command(text_ref::from_string(id));
            if (!c)
                continue;
            c->update_state();
            std::snprintf(line, sizeof line, "script: command %s enabled=%d checked=%d caption=", id.c_str(),
                          c->enabled ? 1 : 0, c->checked ? 1 : 0);
            out(line + escape_dump_text(c->get_caption().c_str()));
        }
        return true;
    }
    if (what == "window") {
        window* target = w.size() >= 3 ? find_window(w[2]) : target_window();
        if (!target) {
            error = "no window";
            return false;
        }
        out("script: window title=" + escape_dump_text(window_title(target)));
        array<widget*> all;
        collect_visible(target, all);
        reading_order(all);
        // Only controls are written, one widget line each in reading order. state is a check flag
        // or value, or "listed/total:selected" for a list, or "-" when none applies.
        for (widget* x : all) {
            std::string kind, text;
            describe(x, kind, text);
            if (kind.empty())
                continue;
            std::string state = "-";
            if (button* b = dynamic_cast<button*>(x))
                state = b->checked ? "1" : "0";
            else if (checkbox* c = dynamic_cast<checkbox*>(x))
                state = std::to_string(c->state);
            if (spinbox* sb = dynamic_cast<spinbox*>(x)) {
                char number[64];
                std::snprintf(number, sizeof number, "%.15g", sb->value);
                state = number;
            }
            listbox* l = dynamic_cast<listbox*>(x);
            if (l)
                state = std::to_string(l->listed_count()) + "/" + std::to_string(l->get_row_count()) + ":" +
                        std::to_string(l->selected_row());
            std::snprintf(line, sizeof line, "script: widget %s enabled=%d state=%s ", kind.c_str(),
                          x->is_enabled() ? 1 : 0, state.c_str());
            out(line + escape_dump_text(text));
            if (l)
                for (int32_t i = 0; i < l->listed_count() && i < 200; ++i) {
                    const listbox_row* r = l->row(l->listed.data[i]);
                    if (!r)
                        continue;
                    std::string row_text = std::string("script: row ") + std::to_string(i) + " " + r->text.c_str();
                    if (!r->detail.is_empty())
                        row_text += std::string(" | ") + r->detail.c_str();
                    out(escape_dump_text(row_text));
                }
            // The debug console's list paints the logged lines and holds no rows: its
            // newest 40.
            for (widget* up = l ? l->parent() : nullptr; up; up = up->parent())
                if (ui_console* con = dynamic_cast<ui_console*>(up)) {
                    console_line kept;
                    const int32_t held = con->list == l ? con->row_count() : 0;
                    // Stops early when the console gives no line for an index.
                    for (int32_t k = held > 40 ? held - 40 : 0; k < held && con->line(k, kept); ++k)
                        out("script: line " + escape_dump_text(kept.text.c_str()));
                    break;
                }
            if (multi_edit* m = dynamic_cast<multi_edit*>(x)) {
                const array<string> texts = m->line_texts();
                // Only the last 40 text lines are written, as with the console.
                for (int32_t i = texts.count > 40 ? texts.count - 40 : 0; i < texts.count; ++i)
                    out("script: line " + escape_dump_text(texts.data[i].c_str()));
            }
            const string tip = x->get_tooltip();
            if (!tip.is_empty())
                out("script: tooltip " + escape_dump_text(tip.c_str()));
        }
        return true;
    }
    if (what == "rects" || what == "clipped") {
        window* target = w.size() >= 3 ? find_window(w[2]) : target_window();
        if (!target) {
            error = "no window";
            return false;
        }
        array<widget*> all;
        collect_visible(target, all);
        // Both dumps collect the same visible widgets; only "clipped" sorts them into reading
        // order.
        if (what == "clipped") {
            // The labels whose text drawing cuts, in reading order, then their count.
            reading_order(all);
            int32_t cut = 0;
            for (widget* x : all)
                if (label* l = dynamic_cast<label*>(x); l && !l->shows_whole_text()) {
                    out("script: clipped " + escape_dump_text(l->text.c_str()));
                    ++cut;
                }
            std::snprintf(line, sizeof line, "script: clipped count=%d", cut);
            out(line);
            return true;
        }
        // Every shown widget in tree order with its place in window pixels, the origin
        // at the top left: controls by their kind and text, other widgets by their
        // type name.
        for (widget* x : all) {
            std::string kind, text;
            describe(x, kind, text);
            if (kind.empty()) {
                const text_ref type = x->type_name();
                // Widgets that are not controls are named by their type name instead.
                kind.assign(type.text, size_t(type.length));
            }
            const rect r = x->rect_to_window(x->local_rect());
            const int32_t width = rect_is_empty(r) ? 0 : r.x1 - r.x0;
            const int32_t height = rect_is_empty(r) ? 0 : r.y1 - r.y0;
            // The top is flipped into a top-left origin: in a 600-pixel-high window, a rect from y
            // 100 to 120 is written as top 480, height 20. An empty rect has width and height 0.
            std::snprintf(line, sizeof line, "script: rect %s %d %d %d %d ", kind.c_str(), r.x0, target->height() - r.y1,
                          width, height);
            out(line + escape_dump_text(text));
        }
        return true;
    }
    if (what == "analysis") {
        if (!ml) {
            error = "no main window";
            return false;
        }
        budget reserved;
        ui_analysis* view = ml->analysis_view.get();
        // reserved is printed only when a view exists and reports a reservation; otherwise "none"
        // is written.
        if (view && view->reserved(reserved))
            std::snprintf(line, sizeof line, "script: analysis running=%d reserved=%d,%d,%d,%d",
                          ml->analysing ? 1 : 0, reserved.memory, reserved.cores, reserved.io_cores, reserved.gpu);
        else
            std::snprintf(line, sizeof line, "script: analysis running=%d reserved=none", ml->analysing ? 1 : 0);
        out(line);
        // Slots are numbered from 1, and loaded is 1 only when the slot has an engine that reports
        // itself loaded.
        for (int32_t i = 0; view && i < view->slots.count; ++i) {
            const analysis_slot& slot = *view->slots[i];
            const bool loaded = slot.engine && slot.engine->is_loaded();
            std::snprintf(line, sizeof line, "script: slot %d loaded=%d name=", i + 1, loaded ? 1 : 0);
            out(line + escape_dump_text(slot.name.c_str()));
        }
        return true;
    }
    if (what == "messages") {
        if (!ml || !ml->message_overlay) {
            error = "no message overlay";
            return false;
        }
        // An entry the overlay does not give back is skipped, without writing any line.
        for (int32_t i = 0; i < ml->message_overlay->count(); ++i) {
            int32_t level = 0;
            string text;
            if (ml->message_overlay->entry(i, level, text)) {
                std::snprintf(line, sizeof line, "script: message level=%d ", level);
                out(line + escape_dump_text(text.c_str()));
            }
        }
        return true;
    }
    if (what == "frames") {
        // Frames since the last dump of them (or the script's start): their count, the
        // longest one, the time they took and the rests the loop took between them.
        const uint64_t rests = app->rest_count();
        // rests_seen holds the rest count at the last dump, so the difference counts only rests
        // taken since then.
        std::snprintf(line, sizeof line, "script: frames n=%lld longest=%.1f ms over %.3f s rests=%llu",
                      (long long)frame_count, longest_frame * 1000.0, frame_clock,
                      (unsigned long long)(rests - rests_seen));
        out(line);
        // Every counter is reset, so the next "dump frames" covers only the frames after this one.
        rests_seen = rests;
        frame_count = 0;
        longest_frame = 0;
        frame_clock = 0;
        return true;
    }
    if (what == "clipboard") {
        window* mw = *main_window;
        // Without a main window an empty clipboard line is written rather than failing the line.
        const string text = mw ? mw->get_clipboard_text() : string();
        out("script: clipboard " + escape_dump_text(text.c_str()));
        return true;
    }
    if (what == "scheduler") {
        if (!ml || !ml->scheduler) {
            error = "no scheduler";
            return false;
        }
        // Used and limits are written as memory, cores, io cores and gpu, in that order.
        const budget used = ml->scheduler->used();
        const budget limits = ml->scheduler->limits();
        std::snprintf(line, sizeof line, "script: scheduler tasks=%d used=%d,%d,%d,%d limits=%d,%d,%d,%d",
                      ml->scheduler->task_count(), used.memory, used.cores, used.io_cores, used.gpu, limits.memory,
                      limits.cores, limits.io_cores, limits.gpu);
        out(line);
        return true;
    }
    // Any other name fails the line with this message.
    error = "cannot dump " + what;
    return false;
}

}  // namespace orvane
