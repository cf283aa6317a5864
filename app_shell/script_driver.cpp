#include "app_shell/script_driver.h"

#include "app_shell/main_layout.h"
#include "app_shell/ui_user_message.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/scheduler.h"
#include "framework/graphics/image.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/command.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"

#include <cstdio>
#include <cstdlib>

using namespace tessel;

namespace orvane {

namespace {

enum : int32_t {
    wait_none = 0,
    wait_time = 1,
    wait_frames = 2,
    wait_log = 3,
    wait_window = 4,
    wait_closed = 5,
    wait_file = 6,
};

constexpr double default_timeout = 30.0;

double now_seconds() { return double(tessel::clock::elapsed_us()) / 1e6; }

bool parse_number(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && out >= 0 && out < 1e9;
}

// The picture as a PAM file (RGB_ALPHA, rows top first as repaint_whole_into gives them).
bool write_pam(const std::string& name, const image& picture)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", picture.width,
                 picture.height);
    std::vector<uint8_t> row(size_t(picture.width) * 4);
    bool ok = true;
    for (int32_t y = 0; y < picture.height && ok; ++y) {
        const uint32_t* src = picture.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = src[x];
            row[size_t(x) * 4 + 0] = uint8_t(p >> 16);
            row[size_t(x) * 4 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 4 + 2] = uint8_t(p);
            row[size_t(x) * 4 + 3] = 255;
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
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
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

bool parse_script(const std::string& text, std::vector<script_line>& out, std::string& error)
{
    out.clear();
    size_t start = 0;
    int32_t number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#') {
            script_line s;
            s.number = number;
            s.text = line.substr(first);
            std::string why;
            if (!split_script_words(s.text, s.words, why)) {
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

script_driver::script_driver(app_base* app, main_layout** layout, window** main_window)
    : app(app), layout(layout), main_window(main_window)
{
    log_sink = delegate<void(int, text_ref)>([this](int level, text_ref message) { on_log(level, message); });
}

script_driver::~script_driver()
{
    if (logger* l = logger::instance())
        if (!lines.empty())
            l->remove_callback(log_sink);
}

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

void script_driver::on_log(int level, text_ref message)
{
    mutex::lock hold(log_lock);
    log_lines.emplace_back(message.text ? message.text : "", message.text ? size_t(message.length) : 0);
}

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

void script_driver::out(const std::string& line) { log_printf("%s", line.c_str()); }

void script_driver::tick(float dt)
{
    if (busy && !posted && wait.kind != wait_none) {
        if (check_wait())
            succeed();
        return;
    }
    if (busy || posted || next >= lines.size())
        return;
    posted = true;
    app->post_after_frame(main_thread_callable([this] { run_next(); }));
}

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

void script_driver::succeed()
{
    if (!current)
        return;
    log_printf("script: %d: ok", current->number);
    busy = false;
    wait = wait_state();
}

void script_driver::fail(const std::string& reason)
{
    const int32_t number = current ? current->number : 0;
    log_printf_level(5, "script: %d: error %s", number, reason.c_str());
    busy = false;
    wait = wait_state();
    next = lines.size();  // nothing more runs
    app->quit(3);
}

std::string script_driver::window_title(window* w)
{
    if (!w)
        return std::string();
    return std::string(w->get_name().c_str());
}

window* script_driver::find_window(const std::string& title)
{
    array<strong_ref<window>> all = app->windows_snapshot();
    if (title == "main")
        return *main_window;
    for (int32_t i = all.count - 1; i >= 0; --i)
        if (window_title(all.data[i].get()) == title)
            return all.data[i].get();
    return nullptr;
}

window* script_driver::target_window()
{
    if (!target_title.empty())
        return find_window(target_title);
    array<strong_ref<window>> all = app->windows_snapshot();
    return all.count > 0 ? all.data[all.count - 1].get() : nullptr;
}

bool script_driver::check_wait()
{
    const double now = now_seconds();
    bool met = false;
    switch (wait.kind) {
    case wait_time:
        return now >= wait.deadline;
    case wait_frames:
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
    default:
        return true;
    }
    if (met)
        return true;
    if (now >= wait.deadline) {
        const int32_t kind = wait.kind;
        const std::string what = wait.text;
        fail((kind == wait_log ? "no log line holds " : kind == wait_file ? "no file " : "no window ") + what +
             " in time");
        return false;
    }
    return false;
}

bool script_driver::run_action(const script_line& line)
{
    const std::vector<std::string>& w = line.words;
    const std::string& action = w[0];
    main_layout* ml = *layout;
    double seconds = default_timeout;
    auto optional_timeout = [&](size_t index) {
        if (w.size() > index && !parse_number(w[index], seconds)) {
            fail("bad time " + w[index]);
            return false;
        }
        return true;
    };
    auto start_wait = [&](int32_t kind, const std::string& text) {
        wait.kind = kind;
        wait.text = text;
        wait.deadline = now_seconds() + seconds;
        if (check_wait()) {
            succeed();
            return true;
        }
        return busy ? false : true;
    };

    if (action == "wait") {
        if (w.size() != 2 || !parse_number(w[1], seconds)) {
            fail("usage: wait <seconds>");
            return true;
        }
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
        wait.deadline = now_seconds() + 1e9;
        return false;
    }
    if (action == "wait_log" || action == "wait_window" || action == "wait_closed" || action == "wait_file") {
        if (w.size() < 2 || w.size() > 3) {
            fail("usage: " + action + " <text> [seconds]");
            return true;
        }
        if (!optional_timeout(2))
            return true;
        const int32_t kind = action == "wait_log"      ? wait_log
                             : action == "wait_window" ? wait_window
                             : action == "wait_closed" ? wait_closed
                                                       : wait_file;
        return start_wait(kind, w[1]);
    }
    if (action == "dump") {
        std::string error;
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
        if (!find_window(w[1])) {
            fail("no window " + w[1]);
            return true;
        }
        target_title = w[1];
        succeed();
        return true;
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
        c->update_state();
        if (!c->enabled) {
            fail("command " + w[1] + " is disabled");
            return true;
        }
        succeed();
        c->execute();
        return true;
    }
    if (action == "quit") {
        succeed();
        if (command* c = app->find_command(text_ref::literal("cm_quit")))
            c->execute();
        else
            app->quit(0);
        return true;
    }
    if (action == "open") {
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
        array<string> paths;
        for (size_t i = 1; i < w.size(); ++i)
            paths.push(string(w[i].c_str()));
        succeed();
        target->os_files_dropped(paths);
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
    if (action == "snapshot") {
        window* target = target_window();
        if (w.size() != 2 || !target) {
            fail("usage: snapshot <file.pam>");
            return true;
        }
        image picture;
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
            std::snprintf(line, sizeof line, "script: tab id=%llu kind=%d current=%d shown=%d title=",
                          (unsigned long long)t->id, t->kind, current ? 1 : 0, shown ? 1 : 0);
            out(line + escape_dump_text(t->title.c_str()));
        }
        return true;
    }
    if (what == "windows") {
        array<strong_ref<window>> all = app->windows_snapshot();
        for (strong_ref<window>& win : all) {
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
    if (what == "messages") {
        if (!ml || !ml->message_overlay) {
            error = "no message overlay";
            return false;
        }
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
    if (what == "clipboard") {
        window* mw = *main_window;
        const string text = mw ? mw->get_clipboard_text() : string();
        out("script: clipboard " + escape_dump_text(text.c_str()));
        return true;
    }
    if (what == "scheduler") {
        if (!ml || !ml->scheduler) {
            error = "no scheduler";
            return false;
        }
        const budget used = ml->scheduler->used();
        const budget limits = ml->scheduler->limits();
        std::snprintf(line, sizeof line, "script: scheduler tasks=%d used=%d,%d,%d,%d limits=%d,%d,%d,%d",
                      ml->scheduler->task_count(), used.memory, used.cores, used.io_cores, used.gpu, limits.memory,
                      limits.cores, limits.io_cores, limits.gpu);
        out(line);
        return true;
    }
    error = "cannot dump " + what;
    return false;
}

}  // namespace orvane
