/*
 * Checks that an unknown command exits with 1, its message read through 2>&1.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

TEST(orvane_check, unknown_command_fails)
{
    check_result r = run_check("no-such-command 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("unknown command"), std::string::npos);
}
