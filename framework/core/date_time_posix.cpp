#include "framework/core/date_time.h"

#include <time.h>

namespace tessel {

static void fill(date_time& out, bool local)
{
    out = date_time();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    if (!(local ? localtime_r(&now.tv_sec, &parts) : gmtime_r(&now.tv_sec, &parts)))
        return;
    out.year = uint16_t(parts.tm_year + 1900);
    out.month = uint8_t(parts.tm_mon + 1);
    out.weekday = uint8_t(parts.tm_wday);
    out.day = uint8_t(parts.tm_mday);
    out.hour = uint8_t(parts.tm_hour);
    out.minute = uint8_t(parts.tm_min);
    // A leap second (60) is shown as the last second of the minute, as Windows does.
    out.second = uint8_t(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    out.millisecond = uint16_t(now.tv_nsec / 1000000);
}

void date_time::now_local() { fill(*this, true); }

void date_time::now_utc() { fill(*this, false); }

}  // namespace tessel
