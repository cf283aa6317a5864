/*
 * Runs sysinfo and checks that its three lines parse and hold plausible values.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(orvane_check, sysinfo_prints_three_plausible_lines)
{
    check_result r = run_check("sysinfo");
    ASSERT_EQ(r.exit_code, 0);
    unsigned long long memory = 0;
    int logical = 0, cores = 0, used = 0;
    // %n stores how many characters were consumed, so comparing it with the output size rejects
    // any extra text.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "physical_memory %llu\nlogical_processors %d\ncores %d\n%n", &memory,
                          &logical, &cores, &used),
              3);
    EXPECT_EQ(size_t(used), r.out.size());
    EXPECT_GT(memory, 16ull << 20);
    EXPECT_GE(cores, 1);
    EXPECT_GE(logical, cores);
}
