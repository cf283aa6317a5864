// Shared pieces of the toolkit's orvane-check commands (check_ui.cpp,
// check_ui_snapshot.cpp): quoting and the session that brings the core up with log
// messages on stderr.
#pragma once

#include "framework/core/logger.h"

#include <cstdint>
#include <string>
#include <vector>

namespace check {

// A text as the checks quote it: \" \\ \n \r \t, other bytes below 32 as \xHH.
std::string c_escape(const char* text, int length);
std::string c_escape(const std::string& text);

}  // namespace check

namespace tessel {
class json_value;
class string;
}  // namespace tessel

namespace check {

// The text escaped as c_escape does, between double quotes, as the scene dumps print
// a field's text.
std::string quoted(const char* text);
std::string quoted(const std::string& text);
std::string quoted(const tessel::string& text);

// The member KEY of a scene's JSON description; null where it has none.
const tessel::json_value* member(const tessel::json_value& desc, const char* key);

// Numbers as the scene dumps print them: printf's %g and %.9g, and a colour as eight
// lower-case hex digits.
std::string fmt_g(double v);
std::string fmt_9g(double v);
std::string hex8(uint32_t v);

// Core and draw layers up; every log message (with level >= min_level) goes to stderr
// as written, one line each.
struct ui_session {
    explicit ui_session(int min_level = 0);
    ~ui_session();
    int min_level;
    tessel::log_callback callback;
    void receive(int level, tessel::text_ref message);
};

}  // namespace check

namespace orvane {
struct config_set;
}

namespace tessel {
class app_base;
}

namespace tessel {
class json_value;
class widget;
template <class T>
class strong_ref;
}  // namespace tessel

namespace check {

// A widget's name as the scene dumps show it: "-" for none or no widget.
std::string name_of(const tessel::widget* w);

class scene_builder;

// Makes a widget of a scene type from its JSON description; null refuses the
// description (after a message). Children and the common fields (name, size, rect,
// flags, background, tooltip, cursor, hide) are handled by the builder.
using scene_widget_factory = tessel::strong_ref<tessel::widget> (*)(const tessel::json_value& desc,
                                                                      scene_builder& builder);

// Registers a scene widget type for ui-snapshot (from a static initialiser of a check
// file); a name registered twice keeps the first.
struct scene_type_registrar {
    scene_type_registrar(const char* type, scene_widget_factory factory);
};

// What factories may use: the log output of the run.
class scene_builder {
public:
    virtual ~scene_builder() = default;
    // One line of the log output (without its newline).
    virtual void log_line(const std::string& line) = 0;
    // The widget of that name in any open window, or null.
    virtual tessel::widget* widget_named(const std::string& name) = 0;
    // Records the run's error (the first one counts); false.
    virtual bool refuse(const std::string& message) = 0;
    // A quoted script word with its escapes decoded, as UTF-8.
    virtual std::string text_of(const std::string& word) = 0;
    // The configuration of `--config DIR` with its appearance applied as start-up
    // does; null without the option (views then use the defaults).
    virtual orvane::config_set* scene_config() { return nullptr; }
    // Runs one frame of the scene (1/150 s), as the script's frame command does.
    virtual void run_frame() {}
};

// What a widget set adds to ui-snapshot: fields of the dump lines of its widgets,
// `set` properties, script commands and built-in scenes. Each member may be null.
struct scene_extension {
    // Appends " key=value" fields to the dump line of a widget it knows.
    void (*dump_fields)(tessel::widget* w, std::string& out) = nullptr;
    // `set NAME PROPERTY ARGS...` (words[0] is "set"), tried before the built-in
    // properties: 1 done, 0 not this extension's, -1 refused (after refuse).
    int (*set_property)(tessel::widget* w, const std::vector<std::string>& words, scene_builder& b) = nullptr;
    // A script command the core lacks: 1 done, 0 not this extension's, -1 failed.
    int (*script_command)(const std::vector<std::string>& words, scene_builder& b) = nullptr;
    // The JSON text of a built-in scene of that name, or null.
    const char* (*builtin_scene)(const std::string& name) = nullptr;
    // Appends fields to the line `rows NAME` prints for row `row` of a list box it
    // knows (after the row's quoted text).
    void (*row_fields)(tessel::widget* list, int32_t row, std::string& out) = nullptr;
};

struct scene_extension_registrar {
    explicit scene_extension_registrar(const scene_extension& e);
};

// Every registered extension, in registration order.
std::vector<scene_extension>& scene_extensions();

// ui-snapshot --config DIR (check_board_scenes.cpp): the folder holding the record
// files ("appearance.json", "general.json", "recent.json", "engines.json.gz", ...).
// scene_config_for builds the set once, with "gui_data.zip" beside the program
// mounted and the appearance applied to the application as start-up does;
// release_scene_config ends it with the run, writing the records' pending saves.
void set_scene_config_dir(const std::string& dir);
// ui-snapshot --mount DIR: folders mounted into the virtual file system after
// "gui_data.zip", so searched before it. mount_scene_archive mounts the archive and
// the folders once, when the first scene needs them.
void add_scene_mount(const std::string& dir);
void mount_scene_archive();
orvane::config_set* scene_config_for(tessel::app_base* app);
void release_scene_config();

}  // namespace check

namespace tessel {
class app_base;
class window;
class window_backend;
}  // namespace tessel

namespace check {

// ui-run (check_ui_run.cpp): a ui-snapshot scene in a window of another backend.
struct os_scene_options {
    tessel::window_backend* backend = nullptr;
    std::string scene;
    std::string fonts_dir;   // empty: ui-snapshot's
    std::string theme_name;  // empty: light
    std::string title;       // empty: the scene's
    int width = -1, height = -1;
    bool has_pos = false;
    int x = 0, y = 0;
    bool no_cursor = false;
    bool refuse_close = false;  // the main window's close handler logs and refuses
    int exit_after_ms = -1;     // the loop quits with 0 after this time (-1: never)
    float ui_scale = -1;
};

struct os_scene_run {
    tessel::app_base* app = nullptr;
    tessel::window* main = nullptr;
    scene_builder* log = nullptr;
    // One frame as ui-snapshot runs it (windows closed since are logged).
    void (*first_frame)(os_scene_run& self) = nullptr;
    // The log lines so far wait until release_held prints them.
    std::string* held_lines = nullptr;
    void (*release_held)(os_scene_run& self) = nullptr;
};

// Builds the scene's main window as ui-snapshot does (the same log lines on stdout) and
// hands it to loop; after the loop everything is torn down. The loop's result, or 1
// after a message when the scene is refused.
int run_scene_in_os_window(const os_scene_options& options, int (*loop)(os_scene_run& run));

}  // namespace check
