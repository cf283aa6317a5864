/*
 * Windows versions: a null value removes the variable, and program paths get ".exe".
 */
#include "shell_test_support.h"

#include <windows.h>

namespace shell_test {

void set_environment(const char* name, const char* value)
{
    SetEnvironmentVariableA(name, value && *value ? value : nullptr);
}

std::string program_path(const char* name) { return std::string(ORVANE_BIN_DIR) + "/" + name + ".exe"; }

}  // namespace shell_test
