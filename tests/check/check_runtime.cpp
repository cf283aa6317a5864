// Commands of the runtime layer: calendar conversion.
#include "framework/core/date_time.h"
#include "tests/check/check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// date UNIX_SECONDS: the UTC calendar time of a Unix time stamp.
int cmd_date(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: date UNIX_SECONDS");
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(argv[1], &end, 10);
    if (end == argv[1] || *end != 0 || errno == ERANGE)
        return check::fail("not a number: %s", argv[1]);
    tessel::date_time d;
    if (!tessel::date_time::from_unix_seconds(seconds, d))
        return check::fail("no calendar date before 1970: %s", argv[1]);
    std::printf("%04d-%02d-%02d %02d:%02d:%02d wd=%d\n", d.year, d.month, d.day, d.hour,
                d.minute, d.second, d.weekday);
    return 0;
}

}  // namespace

CHECK_COMMAND("date", "UNIX_SECONDS", cmd_date);
