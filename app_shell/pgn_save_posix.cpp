#include "app_shell/pgn_save.h"

#include <csignal>

namespace orvane {

// By default a write past RLIMIT_FSIZE ends the process with SIGXFSZ halfway through an
// append; ignored, the write fails with EFBIG and the save cuts the file back.
void make_file_size_limit_fail_writes() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace orvane
