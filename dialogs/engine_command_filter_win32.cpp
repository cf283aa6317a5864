/*
 * Offers executables and batch or command scripts as engine commands.
 */
#include "dialogs/ui_engine_detail.h"

namespace orvane {

const char* engine_command_filter() { return "Executables|*.exe;*.bat;*.cmd"; }

}  // namespace orvane
