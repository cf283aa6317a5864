#include "dialogs/ui_engine_detail.h"

namespace orvane {

// Programs on this platform carry no extension: every file is offered.
const char* engine_command_filter() { return "Executables|*"; }

}  // namespace orvane
