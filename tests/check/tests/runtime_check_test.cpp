/*
 * Checks the date and jobs commands of orvane-check by exit status and exact output.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

TEST(orvane_check, date_prints_utc_calendar_time)
{
    // 951782400 s is 11016 days, 2000-02-29, a leap day; 11016 % 7 = 5 days after Thursday (wd=4)
    // gives Tuesday, wd=2.
    check_result r = run_check("date 951782400");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "2000-02-29 00:00:00 wd=2\n");
    r = run_check("date 0");
    EXPECT_EQ(r.out, "1970-01-01 00:00:00 wd=4\n");
    // Negative and non-numeric timestamps both exit with 1.
    EXPECT_EQ(run_check("date -1").exit_code, 1);
    EXPECT_EQ(run_check("date x12").exit_code, 1);
}

TEST(orvane_check, jobs_run_once_and_parents_finish_last)
{
    check_result r = run_check("jobs --count 200 --depth 5");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(run_check("jobs --count 0 --depth 0").out, "ok\n");
    EXPECT_EQ(run_check("jobs --count 3").exit_code, 1);
    EXPECT_EQ(run_check("jobs --count 10 --depth 30").exit_code, 1);
}
