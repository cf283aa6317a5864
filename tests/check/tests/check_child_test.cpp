/*
 * Runs orvane-check child with a helper echo program as the child, feeds it lines from
 * data/child_lines.txt, and expects the child's output back as out: and err: lines followed by its
 * exit code or killed; bad use must fail.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string child(const std::string& options, const std::string& echo_args)
{
    // CHILD_ECHO_PATH is a string literal joined to its neighbours at compile time; everything
    // after -- is the child's command line.
    return "child " + options + " -- " CHILD_ECHO_PATH " " + echo_args;
}

}  // namespace

TEST(orvane_check_child, copies_input_lines_and_prints_output_and_exit_code)
{
    check_result r = run_check(child("", "--echo --exit 3") + " < data/child_lines.txt");
    // orvane-check itself exits 0; the child's code 3 appears only in the exit line.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "out: first\nout: second line\nexit 3\n");

    r = run_check(child("", "--bogus") + " < data/child_lines.txt");
    EXPECT_EQ(r.out, "err: child-echo: unknown option \"--bogus\"\nexit 2\n");
}

TEST(orvane_check_child, time_out_kills_the_child)
{
    // The output before the kill is kept; the time-out runs from the child's last line,
    // however slowly it started.
    check_result r =
        run_check(child("--timeout 300 --after-line \"second line\"", "--echo --wait") + " < data/child_lines.txt");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "out: first\nout: second line\nkilled\n");
}

TEST(orvane_check_child, bad_use_fails)
{
    EXPECT_EQ(run_check("child --timeout 5 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("child -- no-such-program-anywhere 2>&1").exit_code, 1);
}
