/*
 * Converts between Unix seconds and Gregorian calendar fields using integer arithmetic only.
 * from_unix_seconds splits off the time of day and the weekday, starts from a lower bound on the
 * year, then walks years and months forward. to_unix_seconds gets the days before the year from a
 * closed formula and adds the month lengths. Both rest on is_leap_year and month_length.
 */
#include "framework/core/date_time.h"

namespace tessel {

namespace {

constexpr int k_month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int month_length(int month_index, int year)
{
    // month_index counts from 0, so only index 1, February, varies with the year.
    return month_index == 1 && is_leap_year(year) ? 29 : k_month_days[month_index];
}

// Leap days in the years 1970 .. year - 1.
int64_t leap_days_before(int64_t year)
{
    auto leaps_through = [](int64_t y) { return y / 4 - y / 100 + y / 400; };
    // For 1973: leaps_through(1972) is 493 - 19 + 4 = 478 and leaps_through(1969) is 477, giving
    // 1, the leap day of 1972.
    return leaps_through(year - 1) - leaps_through(1969);
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool date_time::from_unix_seconds(int64_t seconds, date_time& out)
{
    if (seconds < 0 || seconds > max_unix_seconds)
        return false;
    int64_t days = seconds / 86400;
    int64_t s = seconds % 86400;
    date_time result;
    result.hour = uint8_t(s / 3600);
    result.minute = uint8_t(s / 60 % 60);
    result.second = uint8_t(s % 60);
    // Day 0 was a Thursday (4), so day 1 gives 5, a Friday.
    result.weekday = uint8_t((days + 4) % 7);

    // Start from a lower bound on the year (counting every year as 366 days), then
    // walk forward.
    int64_t e = seconds / 31622400;
    int64_t year = 1970 + e;
    // remaining cannot be negative: with at most e leap days, 365e + leaps is at most 366e. For
    // 1971-01-01, e is 0 and remaining is 365; the loop then moves to 1971 with remaining 0.
    int64_t remaining = days - (365 * e + leap_days_before(year));
    while (remaining >= (is_leap_year(int(year)) ? 366 : 365)) {
        remaining -= is_leap_year(int(year)) ? 366 : 365;
        ++year;
    }
    int month = 0;
    // Stopping at 11 lets December take whatever remains.
    while (month < 11 && remaining >= month_length(month, int(year))) {
        remaining -= month_length(month, int(year));
        ++month;
    }
    result.year = uint16_t(year);
    result.month = uint8_t(month + 1);
    result.day = uint8_t(remaining + 1);
    result.millisecond = 0;
    out = result;
    return true;
}

int64_t date_time::to_unix_seconds() const
{
    if (year < 1970)
        return 0;
    int64_t y = year;
    // 719527 is the value of the rest of the expression at 1970. For 1971 the expression gives
    // 719892 - 719527 = 365.
    int64_t days = y == 1970 ? 0 : y * 365 + (y - 1) / 4 + (y - 1) / 400 - (y - 1) / 100 - 719527;
    // m < 12 keeps a month field above 12 inside k_month_days.
    for (int m = 0; m + 1 < month && m < 12; ++m)
        days += month_length(m, year);
    days += day - 1;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t filetime_to_unix_seconds(uint64_t filetime)
{
    // 11644473600 seconds, the span from 1601 to 1970, expressed in 100 ns ticks.
    if (filetime < 116444736000000000ull)
        return 0;
    return int64_t(filetime / 10000000u) - 11644473600;
}

}  // namespace tessel
