/*
 * POSIX environment setting, and the program path in ORVANE_BIN_DIR without an extension.
 */
#include "shell_test_support.h"

#include <cstdlib>

namespace shell_test {

void set_environment(const char* name, const char* value)
{
    if (value && *value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::string program_path(const char* name) { return std::string(ORVANE_BIN_DIR) + "/" + name; }

}  // namespace shell_test
