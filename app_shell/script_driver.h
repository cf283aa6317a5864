// script_driver: the ORVANE_SCRIPT test driver. When the environment variable names a
// file, the program reads it after start-up (UTF-8, one action per line; blank lines
// and lines starting with '#' skipped; words separated by blanks, a double-quoted word
// may hold blanks and the escapes \" \\ \n) and runs the actions one at a time from the
// after-frame queue, each in the frame after the previous one ended. Every action goes
// the way a user's input goes (commands, key presses, close requests, dropped files).
//
// It writes to the log: "script: started" once; before each action
// "script: <line>: <the line>"; after it "script: <line>: ok" or
// "script: <line>: error <text>". After an error the program shuts down as usual with
// exit code 3. A script ending without `quit` leaves the program running.
//
// Main thread only, but for the log capture, which any thread feeds.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/mutex.h"
#include "framework/core/string.h"

#include <string>
#include <vector>

namespace tessel {
struct rect;
class app_base;
class widget;
class window;
}  // namespace tessel

namespace orvane {

class main_layout;

struct script_line {
    int32_t number = 0;  // 1-based line of the file
    std::string text;    // the line as written
    std::vector<std::string> words;
};

// Splits one line into words; false (with the reason) for an unterminated quote or
// an unknown escape.
bool split_script_words(const std::string& line, std::vector<std::string>& words, std::string& error);

// Reads a script text into its action lines; false with the reason and line.
bool parse_script(const std::string& text, std::vector<script_line>& out, std::string& error);

// Escapes line breaks and backslashes as \n and \\ for dump output.
std::string escape_dump_text(const std::string& text);

class script_driver {
public:
    // The layout pointer is read every time it is needed, so the driver sees it go.
    script_driver(tessel::app_base* app, main_layout** layout, tessel::window** main_window);
    ~script_driver();

    // Reads the file; false (logged as "script: error ...") when it cannot be read or
    // parsed.
    bool load(const char* file_name);
    // Once per frame, from the program's frame hook: starts the next action (posted to
    // the after-frame queue) or checks a running wait.
    void tick(float dt);
    bool finished() const { return next >= lines.size() && !busy; }

private:
    struct wait_state {
        int32_t kind = 0;  // 0 none; see script_driver.cpp
        double deadline = 0;
        double next_look = 0;  // wait_file: the time of the next look at the disk
        int64_t frames = 0;  // wait_frames: the frames left; wait_moves: the moves wanted
        std::string text;
    };

    void run_next();
    // Runs one action; answers true when it ended (ok or error), false when it waits.
    bool run_action(const script_line& line);
    bool check_wait();
    void succeed();
    void fail(const std::string& reason);
    void on_log(int level, tessel::text_ref message);
    bool log_holds(const std::string& text);
    // A visible label of the target window shows the text (as a part).
    bool label_shows(const std::string& text);
    bool dump(const std::vector<std::string>& words, std::string& error);
    tessel::window* target_window();
    tessel::window* find_window(const std::string& title);
    std::string window_title(tessel::window* w);
    void out(const std::string& line);
    // The first visible, enabled control of the kind showing the text, or with a label
    // given the nearest such control on that label's line.
    tessel::widget* find_control(tessel::window* target, const std::string& kind, const std::string& text,
                                 const std::string& on_label);
    // A left click at the widget's centre through the window's mouse path.
    void click_widget(tessel::window* target, tessel::widget* x, bool double_click);
    // A left click at the middle of a rectangle in window coordinates.
    void click_at(tessel::window* target, const tessel::rect& r, bool double_click);

    tessel::app_base* app;
    main_layout** layout;
    tessel::window** main_window;
    std::vector<script_line> lines;
    size_t next = 0;
    bool busy = false;
    bool posted = false;
    const script_line* current = nullptr;
    wait_state wait;
    double clock = 0;
    // Frames since the last "dump frames".
    int64_t frame_count = 0;
    double longest_frame = 0;
    uint64_t rests_seen = 0;
    double frame_clock = 0;
    std::string target_title;  // after `window <title>`; empty: the newest window
    tessel::mutex log_lock;
    std::vector<std::string> log_lines;  // since the script started
    tessel::delegate<void(int, tessel::text_ref)> log_sink;
};

}  // namespace orvane
