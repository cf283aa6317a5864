// The data archives against outside references, on Linux where they are installed:
// Info-ZIP's unzip and Python's zipfile read them, the Debian files come out byte for
// byte, ECO classification through the archive matches Debian's file, and the pieces
// draw as rsvg-convert draws them.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

const std::string bin_dir = ORVANE_BIN_DIR;
const std::string data_dir = std::string(ORVANE_TEST_DATA) + "/../../../../data";

// Only the fixed /usr/bin path is tested for execute permission; PATH is not searched.
bool have(const char* program) { return access(program, X_OK) == 0; }

// A randomly named folder under the system temporary folder. Errors when creating or removing it
// are absorbed into error_code, and the whole tree is removed when the object goes out of scope.
struct temp_dir {
    std::string path;
    temp_dir()
    {
        std::error_code ec;
        auto d = std::filesystem::temp_directory_path(ec) / ("orvane-data-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d, ec);
        path = d.string();
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(check_data_posix, info_zip_and_python_read_both_archives_without_complaint)
{
    if (!have("/usr/bin/unzip") || !have("/usr/bin/python3"))
        GTEST_SKIP() << "unzip or python3 is not installed";
    for (const char* name : {"gui_data.zip", "bundle_config.dat"}) {
        const std::string archive = bin_dir + "/" + name;
        // unzip -t tests every member and -q silences the listing, so the check rests on the exit
        // status alone.
        EXPECT_EQ(std::system(("unzip -tq '" + archive + "' >/dev/null 2>&1").c_str()), 0) << name;
        // The script exits with 1 when testzip reports a damaged member or the archive has no
        // names. -W error turns any warning Python raises during this into a failure.
        const std::string script = "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "sys.exit(1 if z.testzip() is not None or not z.namelist() else 0)\n";
        // The script is wrapped in single quotes for the shell and contains none itself.
        EXPECT_EQ(std::system(("python3 -W error -c '" + script + "' '" + archive + "'").c_str()), 0) << name;
    }
}

TEST(check_data_posix, debian_files_come_out_of_the_archive_byte_for_byte)
{
    const struct {
        const char* member;
        const char* debian;
    } files[] = {
        {"fonts/notosans/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
        {"fonts/notosans/NotoSans-Bold.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
        {"fonts/notosans_mono/NotoSansMono-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf"},
        {"fonts/notosans_mono/NotoSansMono-Bold.ttf", "/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf"},
        {"eco_codes/eco_codes.pgn", "/usr/share/pgn-extract/eco.pgn"},
    };
    for (const auto& f : files) {
        // An empty reference fails here, so a missing Debian file cannot make the comparison pass
        // vacuously.
        const std::string expected = read_file_bytes(f.debian);
        ASSERT_FALSE(expected.empty()) << f.debian;
        check_result r = run_check("vfs --mount '" + bin_dir + "/gui_data.zip' cat " + f.member);
        EXPECT_EQ(r.exit_code, 0) << f.member;
        // Comparing with == rather than EXPECT_EQ keeps a mismatch from printing whole binary
        // files.
        EXPECT_TRUE(r.out == expected) << f.member << " differs from " << f.debian;
    }
}

// Debian's eco.pgn is copied to the same path it has inside the archive and mounted from a plain
// folder, so any difference in the archived copy or in reading it through the archive shows up as
// different output for one of the six move lines.
TEST(check_data_posix, eco_classification_through_the_archive_matches_debians_file)
{
    temp_dir dir;
    std::filesystem::create_directories(dir.path + "/eco_codes");
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/pgn-extract/eco.pgn", dir.path + "/eco_codes/eco_codes.pgn", ec);
    ASSERT_FALSE(ec) << "Debian's eco.pgn (pgn-extract) is missing";
    for (const char* line : {"e4 e5 Nf3 Nc6 Bb5 a6", "d4 Nf6 c4 g6 Nc3 Bg7 e4 d6", "c4", "e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6",
                             "Nf3 d5 g3", "e4 e6 d4 d5 Nc3 Bb4"}) {
        check_result archive = run_check("eco --mount '" + bin_dir + "/gui_data.zip' " + line);
        check_result debian = run_check("eco --mount '" + dir.path + "' " + line);
        EXPECT_EQ(archive.exit_code, 0) << line;
        EXPECT_FALSE(archive.out.empty()) << line;
        EXPECT_EQ(archive.out, debian.out) << line;
    }
}

// The reference render has four channels (alpha included) and the own render has three, so the
// strides differ. Only RGB is compared, over 12288 channel values: the mean difference must stay
// below 3, and fewer than 64 values may differ by more than 96.
TEST(check_data_posix, pieces_draw_as_rsvg_convert_draws_them)
{
    if (!have("/usr/bin/rsvg-convert"))
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    temp_dir dir;
    for (const char* name : {"wp", "wn", "wb", "wr", "wq", "wk", "bp", "bn", "bb", "br", "bq", "bk"}) {
        const std::string svg = data_dir + "/pieces/meridian/" + name + ".svg";
        const std::string png = dir.path + "/" + name + ".png";
        ASSERT_EQ(std::system(("rsvg-convert -w 64 -h 64 -b white '" + svg + "' -o '" + png + "'").c_str()), 0);
        ASSERT_EQ(run_check("image-decode '" + png + "' '" + dir.path + "/ref.pam'").exit_code, 0);
        ASSERT_EQ(run_check("svg-render '" + svg + "' 64 64 '" + dir.path + "/own.pam'").exit_code, 0);
        const std::string ref = read_file_bytes(dir.path + "/ref.pam"), own = read_file_bytes(dir.path + "/own.pam");
        const size_t ref_start = ref.find("ENDHDR\n") + 7, own_start = own.find("ENDHDR\n") + 7;
        ASSERT_EQ(ref.size() - ref_start, size_t(64 * 64 * 4)) << name;
        ASSERT_EQ(own.size() - own_start, size_t(64 * 64 * 3)) << name;
        double total = 0;
        int far = 0;
        for (size_t i = 0; i < 64 * 64; ++i)
            for (size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(uint8_t(ref[ref_start + i * 4 + c])) - int(uint8_t(own[own_start + i * 3 + c])));
                total += d;
                far += d > 96;
            }
        EXPECT_LT(total / (64 * 64 * 3), 3.0) << name << ": mean difference per channel";
        EXPECT_LT(far, 64) << name << ": channels far from the reference";
    }
}
