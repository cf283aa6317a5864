#include "framework/core/date_time.h"

#include <gtest/gtest.h>

using tessel::date_time;

namespace {

struct calendar_case {
    int64_t seconds;
    int year, month, day, hour, minute, second, weekday;
};

// Epoch, leap days (a year divisible by 400, an ordinary leap year), the last second
// of a leap year, 2100 (divisible by 100, not a leap year) and the 32-bit wrap.
constexpr calendar_case k_cases[] = {
    {0, 1970, 1, 1, 0, 0, 0, 4},
    {951782400, 2000, 2, 29, 0, 0, 0, 2},
    {951868800, 2000, 3, 1, 0, 0, 0, 3},
    {1709164800 + 3723, 2024, 2, 29, 1, 2, 3, 4},
    {1735689599, 2024, 12, 31, 23, 59, 59, 2},
    {4107542400, 2100, 3, 1, 0, 0, 0, 1},
    {2147483648, 2038, 1, 19, 3, 14, 8, 2},
    {2005949145599, 65535, 12, 31, 23, 59, 59, 2},
};

}  // namespace

TEST(date_time, from_and_to_unix_seconds)
{
    for (const calendar_case& c : k_cases) {
        SCOPED_TRACE(c.seconds);
        date_time d;
        ASSERT_TRUE(date_time::from_unix_seconds(c.seconds, d));
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_EQ(d.second, c.second);
        EXPECT_EQ(d.weekday, c.weekday);
        EXPECT_EQ(d.millisecond, 0);
        EXPECT_EQ(d.to_unix_seconds(), c.seconds);
    }
}

TEST(date_time, every_day_boundary_round_trips)
{
    // Walks day by day across 1970-2105, catching off-by-one errors at year and month
    // ends that single cases miss.
    date_time previous;
    ASSERT_TRUE(date_time::from_unix_seconds(0, previous));
    for (int64_t day = 1; day < 49700; ++day) {
        date_time d;
        ASSERT_TRUE(date_time::from_unix_seconds(day * 86400 + 86399, d));
        ASSERT_EQ(d.to_unix_seconds(), day * 86400 + 86399);
        ASSERT_EQ(d.weekday, (previous.weekday + 1) % 7);
        bool next_day = d.day == previous.day + 1 && d.month == previous.month;
        bool next_month = d.day == 1 && (d.month == previous.month + 1 || (d.month == 1 && previous.month == 12));
        ASSERT_TRUE(next_day || next_month) << d.year << "-" << int(d.month) << "-" << int(d.day);
        previous = d;
    }
}

TEST(date_time, refusals_and_defaults)
{
    date_time d;
    EXPECT_EQ(d.to_unix_seconds(), 0);  // the default is the epoch, a Thursday
    EXPECT_EQ(d.weekday, 4);
    d.year = 2001;
    EXPECT_FALSE(date_time::from_unix_seconds(-1, d));
    // Beyond the 16-bit year the date would wrap into a wrong one: refused.
    EXPECT_FALSE(date_time::from_unix_seconds(date_time::max_unix_seconds + 1, d));
    EXPECT_FALSE(date_time::from_unix_seconds(INT64_MAX, d));
    EXPECT_EQ(d.year, 2001);  // unchanged on failure

    date_time before_epoch;
    before_epoch.year = 1969;
    before_epoch.month = 12;
    before_epoch.day = 31;
    EXPECT_EQ(before_epoch.to_unix_seconds(), 0);

    EXPECT_EQ(tessel::filetime_to_unix_seconds(0), 0);
    EXPECT_EQ(tessel::filetime_to_unix_seconds(116444736000000000ull), 0);
    EXPECT_EQ(tessel::filetime_to_unix_seconds(116444736000000000ull + 15 * 10000000ull), 15);
}

TEST(date_time, now_is_a_plausible_date)
{
    date_time utc;
    utc.now_utc();
    EXPECT_GE(utc.year, 2024);
    EXPECT_GE(utc.month, 1);
    EXPECT_LE(utc.month, 12);
    EXPECT_LT(utc.millisecond, 1000);
    // The weekday the system reports agrees with the calendar arithmetic.
    date_time check;
    ASSERT_TRUE(date_time::from_unix_seconds(utc.to_unix_seconds(), check));
    EXPECT_EQ(check.weekday, utc.weekday);

    date_time local;
    local.now_local();
    EXPECT_GE(local.year, 2024);
}
