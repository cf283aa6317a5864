// The log sink of the orvane-check commands that show the libraries' log messages: each
// message on stderr as written, one line each.
#pragma once

#include "framework/core/logger.h"

#include <cstdio>

namespace check {

struct stderr_log {
    // Messages of a lower level are dropped (4 keeps warnings and failures).
    int min_level = 0;

    void receive(int level, tessel::text_ref message)
    {
        if (level >= min_level)
            std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
    }
};

}  // namespace check
