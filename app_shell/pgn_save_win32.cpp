#include "app_shell/pgn_save.h"

namespace orvane {

// Windows has no file-size limit signal: a write over a quota just fails.
void make_file_size_limit_fail_writes() {}

}  // namespace orvane
