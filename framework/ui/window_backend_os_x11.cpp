// The X11 window backend. Until it exists the program runs on the null backend.
#include "framework/ui/window_backend.h"

namespace tessel {

window_backend* os_window_backend() { return nullptr; }

}  // namespace tessel
