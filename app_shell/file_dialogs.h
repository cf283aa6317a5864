// file_dialogs: the main window's file dialogs ("Open file", "Save pgn as", the engine
// list imports) open the same way: modal over the main window, named after their title
// so the test driver finds them, the name field focused, and a handler that holds the
// main layout weakly. main_layout::show_open_dialog lives in file_dialogs.cpp.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {
class file_dialog;
}

namespace orvane {

class main_layout;

// `chosen` runs when the user confirms a file while the main layout lives; its answer
// says whether the dialog closes. Null when no window could be opened.
tessel::file_dialog* open_shell_file_dialog(main_layout& ml, const char* title, int32_t mode, const char* filter,
                                            const tessel::string& folder,
                                            tessel::delegate<bool(main_layout&, tessel::file_dialog&)> chosen);

}  // namespace orvane
