// orvane-check sysinfo: the machine facts the framework sizes itself by.
#include "tests/check/check.h"

#include "framework/core/system_info.h"

#include <cstdio>

// Any argument gives the usage message. The three facts are printed only after read_system_info
// has filled them in.
static int cmd_sysinfo(int argc, char** argv)
{
    if (argc != 1)
        return check::fail("usage: sysinfo");
    tessel::read_system_info();
    tessel::restore_error_mode();
    std::printf("physical_memory %llu\n", static_cast<unsigned long long>(tessel::system_physical_memory));
    std::printf("logical_processors %d\n", static_cast<int>(tessel::system_logical_processors));
    std::printf("cores %d\n", static_cast<int>(tessel::system_cores));
    return 0;
}

CHECK_COMMAND("sysinfo", "(physical memory, logical processors and cores)", cmd_sysinfo);
