// Collects what the process-wide log receives while it lives; holds a core reference
// for the log's sake.
#pragma once

#include "framework/core/text_ref.h"

#include <mutex>
#include <string>

class log_capture {
public:
    log_capture();
    ~log_capture();
    // Every message so far, each followed by a newline.
    std::string text();

    void receive(int level, tessel::text_ref message);

private:
    std::mutex lock_;
    std::string text_;
};
