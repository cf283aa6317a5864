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
