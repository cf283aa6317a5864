// The program's arguments on Linux: argv as the shell split it.
#include "app_shell/app_main.h"

using namespace tessel;

namespace orvane {

array<string> program_arguments(int argc, char** argv)
{
    array<string> out;
    for (int i = 1; i < argc; ++i)
        out.push(string(argv[i]));
    return out;
}

}  // namespace orvane
