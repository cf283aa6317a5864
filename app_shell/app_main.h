// app_main: the whole run of orvane, from the working folder to the last release. It
// prepares what the main window needs in a fixed order (working folder, first-run
// configuration, folders, data archive, chess tables, configuration, application
// object, appearance, fonts, frame rate), creates the main window with a main_layout
// as its root widget, opens the files named on the command line, runs the frame loop
// and takes everything down again in a fixed order. Nothing of the run is global.
#pragma once

#include "framework/core/array.h"
#include "framework/core/string.h"

namespace orvane {

// The program's arguments without the program path; answers the exit code.
int32_t app_main(tessel::array<tessel::string>& arguments);

// The process entry's half: core start-up, the arguments, app_main, core shutdown.
int32_t app_entry(int argc, char** argv);

// The program's arguments, the program path removed: argv as it is on Linux, the
// process command line split by the C runtime's rules on Windows.
tessel::array<tessel::string> program_arguments(int argc, char** argv);

// Gives the window the program's icon: icon resource 100 on Windows, _NET_WM_ICON
// under the X11 backend; nothing for other backends (the null one).
void set_window_icon(const char* backend_name, void* native_handle);

}  // namespace orvane
