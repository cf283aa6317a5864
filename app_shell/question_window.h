// question_window: a small modal window over the main window with a centred text and a
// row of buttons (the "Overwrite existing tournament?", "Abort tournament" and
// "Cannot edit tournament:" questions). The answer delegate gets the 1-based number of
// the button pressed, or 0 when the window is closed otherwise; it runs once.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {
class window;
}

namespace orvane {

// False when there is no owner window or the window cannot open (the answer then never
// runs). The window's name is its title, for the test driver.
bool open_question_window(tessel::window* owner, const char* title, int32_t width, int32_t height,
                          const tessel::string& text, const char* const* buttons, int32_t button_count,
                          const tessel::delegate<void(int32_t)>& answer);

}  // namespace orvane
