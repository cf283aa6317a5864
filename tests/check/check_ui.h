// Shared pieces of the toolkit's orvane-check commands (check_ui.cpp,
// check_ui_snapshot.cpp): quoting and the session that brings the core up with log
// messages on stderr.
#pragma once

#include "framework/core/logger.h"

#include <string>

namespace check {

// A text as the checks quote it: \" \\ \n \r \t, other bytes below 32 as \xHH.
std::string c_escape(const char* text, int length);
std::string c_escape(const std::string& text);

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

namespace tessel {
class json_value;
class widget;
template <class T>
class strong_ref;
}  // namespace tessel

namespace check {

class scene_builder;

// Makes a widget of a scene type from its JSON description; null refuses the
// description (after a message). Children and the common fields (name, size, rect,
// flags, background, tooltip, cursor, hide) are handled by the builder.
using scene_widget_factory = tessel::strong_ref<tessel::widget> (*)(const tessel::json_value& spec,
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
};

}  // namespace check
