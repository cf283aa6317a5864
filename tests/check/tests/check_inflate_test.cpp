/*
 * Runs inflate on gzip and zlib fixtures and zip-ls and zip-cat on zip archives from the io
 * library's data, checking sizes or texts. A failing inflate must leave the earlier output file
 * unchanged. A missing password, a missing member, a non-archive and an unknown format must each
 * end with exit code 1.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

// The io library's fixtures, relative to the test's working folder.
const std::string io_data = "../../../framework/io/tests/data/";

}  // namespace

TEST(check_inflate, decodes_each_container_and_keeps_out_on_failure)
{
    std::string dir = made_temp_folder("orvane-check-inflate-");
    std::string out = dir + "/out.txt";
    check_result r = run_check("inflate --format gzip " + io_data + "headers.gz \"" + out + "\"");
    EXPECT_EQ(r.exit_code, 0);
    // headers.gz decompresses to exactly 1000 bytes.
    EXPECT_EQ(read_file_bytes(out).size(), 1000u);

    r = run_check("inflate --format zlib " + io_data + "empty.zlib \"" + out + "\"");
    EXPECT_EQ(r.exit_code, 0);
    // An empty zlib stream writes an empty file, not a failure.
    EXPECT_TRUE(read_file_bytes(out).empty());

    // Wrong container: fails, and the earlier OUT stays as it was.
    run_check("inflate --format gzip " + io_data + "headers.gz \"" + out + "\"");
    // gzip data read as zlib fails; OUT keeps the 1000 bytes written just before.
    r = run_check("inflate --format zlib " + io_data + "headers.gz \"" + out + "\" 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("corrupt or truncated"), std::string::npos);
    EXPECT_EQ(read_file_bytes(out).size(), 1000u);
    // An unknown format name is refused.
    EXPECT_EQ(run_check("inflate --format lzma a b 2>&1").exit_code, 1);

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(check_zip, lists_and_prints_members)
{
    check_result r = run_check("zip-ls " + io_data + "py_plain.zip");
    EXPECT_EQ(r.exit_code, 0);
    // Members come in archive order, folders with their trailing slash.
    EXPECT_EQ(r.out, "fonts/\nfonts/readme.txt\nhelp/manual.txt\nempty.txt\nCase.txt\n");

    std::string text = read_file_bytes(io_data + "zip_text.txt");
    ASSERT_FALSE(text.empty());
    // The password contains a space, so it is quoted.
    r = run_check("zip-cat " + io_data + "infozip_secret.zip manual.txt --password \"orvane pass\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, text);
    r = run_check("zip-cat " + io_data + "py_zip64.zip b.txt");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "zip64 member b\n");

    // The encrypted member without a password fails.
    EXPECT_EQ(run_check("zip-cat " + io_data + "infozip_secret.zip manual.txt 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("zip-cat " + io_data + "py_plain.zip nothing 2>&1").exit_code, 1);
    EXPECT_EQ(run_check("zip-ls " + io_data + "zip_text.txt 2>&1").exit_code, 1);
}
