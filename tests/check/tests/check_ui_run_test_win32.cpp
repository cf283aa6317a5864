// orvane-check ui-run on Windows (Wine in CI): the scene's DIB section against
// ui-snapshot, a refusing close handler, and the running-instance lookup.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// The folder gets a random number in its name and is made at construction and removed with all its
// files at destruction; errors go into error_code and are dropped, so a failed creation shows only
// when a run cannot write its file.
struct temp_dir {
    std::filesystem::path path;
    temp_dir()
    {
        std::error_code ec;
        path = std::filesystem::temp_directory_path(ec) / ("orvane-ui-run-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path, ec);
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace

TEST(ui_run_win32, the_dib_equals_the_snapshot)
{
    temp_dir dir;
    std::string snap = dir.file("snap.pam"), dump = dir.file("run.pam");
    ASSERT_EQ(run_check("ui-snapshot probes \"" + snap + "\"").exit_code, 0);
    // --exit-after 800 ends the run by its own clock, so no close request is needed before the
    // dump is written.
    check_result r = run_check("ui-run probes --exit-after 800 --dump-on-exit \"" + dump + "\"");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.compare(0, 8, "ready 0x"), 0) << r.out;
    EXPECT_NE(r.out.find("opened main"), std::string::npos) << r.out;
    std::string a = read_file_bytes(snap), b = read_file_bytes(dump);
    // Without this, two failed reads would compare equal as empty strings.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(ui_run_win32, no_instance_without_its_window)
{
    // No run holds this title here, so the lookup must answer "not found".
    EXPECT_EQ(run_check("find-instance \"orvane-check ui-run test\"").out, "not found\n");
}
