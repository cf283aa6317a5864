/*
 * Checks font-info against one system-installed TrueType font: its metric lines, one line per
 * character given to --chars, and failures for damaged, absent or missing file arguments. Every
 * expected number belongs to that exact file, so the test is skipped when reading it returns
 * nothing. The damaged copies are written to a temporary folder that is removed at the end.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string noto_sans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

void write_font(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

}  // namespace

TEST(check_font, font_info_prints_metrics_and_characters)
{
    // An empty read is taken to mean that the font is not installed.
    std::string font = read_file_bytes(noto_sans);
    if (font.empty())
        GTEST_SKIP() << "Noto Sans (Debian fonts-noto-core) is not installed";
    check_result r = run_check("font-info " + noto_sans + " --chars \"AV?\"");
    EXPECT_EQ(r.exit_code, 0);
    const std::string metrics =
        "units per em: 1000\nascender: 1069\ndescender: -293\nline gap: 0\nglyph count: 3317\n";
    EXPECT_EQ(r.out, metrics +
                     "U+0041 A glyph 36 advance 639\n"
                     "U+0056 V glyph 57 advance 600\n"
                     "U+003F ? glyph 34 advance 434\n");
    EXPECT_EQ(run_check("font-info " + noto_sans).out, metrics);

    // Damaged copies fail with a message: cut short, and without the hhea table.
    std::string dir = made_temp_folder("orvane-check-font-");
    // The first 4000 bytes of the font form a copy that has been cut short.
    write_font(dir + "/cut.ttf", font.substr(0, 4000));
    r = run_check("font-info \"" + dir + "/cut.ttf\" 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("cannot read the font"), std::string::npos);
    std::string renamed = font;
    size_t tag = renamed.find("hhea");
    // A TrueType table directory is a 12-byte header followed by 16-byte records. Requiring the
    // tag within the first 40 records keeps the edit in the directory rather than in table data,
    // and npos also fails this check.
    ASSERT_LT(tag, 12u + 16u * 40u);
    // Only the tag's last letter changes, so the file keeps its size and layout but no table is
    // named hhea.
    renamed[tag + 3] = 'x';
    write_font(dir + "/no_hhea.ttf", renamed);
    r = run_check("font-info \"" + dir + "/no_hhea.ttf\" 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("hhea chunk is missing"), std::string::npos);

    EXPECT_EQ(run_check("font-info \"" + dir + "/absent.ttf\" 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("font-info 2>&1").exit_code, 1);
    std::error_code ec;
    // The error_code overload keeps the cleanup from throwing.
    std::filesystem::remove_all(dir, ec);
}
