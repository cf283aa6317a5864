// date_time: a Gregorian calendar time (10 bytes) without a time zone; whoever fills it
// decides whether it is local time or UTC. Tournament dates, PGN dates, log names and
// file dates use it.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct date_time {
    uint16_t year = 1970;
    uint16_t millisecond = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t weekday = 4;  // 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday
    uint8_t day = 1;      // 1-31
    uint8_t month = 1;    // 1-12

    void now_local();
    void now_utc();

    // The last second whose year fits the 16-bit year field: 65535-12-31 23:59:59.
    static constexpr int64_t max_unix_seconds = 2005949145599;

    // The UTC calendar time of seconds since 1970-01-01 00:00:00, millisecond 0.
    // False (and out unchanged) for negative seconds and for years beyond 65535.
    static bool from_unix_seconds(int64_t seconds, date_time& out);
    // Seconds since 1970-01-01 00:00:00 (millisecond and weekday ignored); 0 for years
    // before 1970.
    int64_t to_unix_seconds() const;
};

static_assert(sizeof(date_time) == 10);

bool is_leap_year(int year);

// A Windows file time (100 ns units since 1601) as Unix seconds; 0 before 1970.
int64_t filetime_to_unix_seconds(uint64_t filetime);

}  // namespace tessel
