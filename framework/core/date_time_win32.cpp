/*
 * Reads the current time with the Windows calls GetLocalTime (local time) and GetSystemTime (UTC),
 * then copies each SYSTEMTIME field into date_time. SYSTEMTIME also counts the weekday from Sunday
 * as 0.
 */
#include "framework/core/date_time.h"

#include <windows.h>

namespace tessel {

static void fill(date_time& out, const SYSTEMTIME& t)
{
    out = date_time();
    out.year = t.wYear;
    out.month = uint8_t(t.wMonth);
    out.weekday = uint8_t(t.wDayOfWeek);
    out.day = uint8_t(t.wDay);
    out.hour = uint8_t(t.wHour);
    out.minute = uint8_t(t.wMinute);
    out.second = uint8_t(t.wSecond);
    out.millisecond = t.wMilliseconds;
}

void date_time::now_local()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    fill(*this, t);
}

void date_time::now_utc()
{
    SYSTEMTIME t;
    GetSystemTime(&t);
    fill(*this, t);
}

}  // namespace tessel
