// question_window: a question or notice over a window in a modal window holding a
// message box (the "Overwrite existing tournament?", "Abort tournament", "Cannot edit
// tournament:" and "Really quit?" questions, the "Warning: already running" notice).
// The answer delegate gets the code of the button pressed (messagebox_ok,
// messagebox_yes, ...), or 0 when the window is closed otherwise; it runs once, so a
// caller that holds something until the answer always gets to let it go.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {
class window;
}

namespace orvane {

// False when there is no owner window or the window cannot open (the answer then never
// runs). The window's name is its title, for the test driver; the message box takes
// the focus.
bool open_question_window(tessel::window* owner, const char* title, int32_t width, int32_t height,
                          const tessel::string& text, int32_t kind, const tessel::delegate<void(int32_t)>& answer);

}  // namespace orvane
