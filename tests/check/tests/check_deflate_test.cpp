/*
 * Sends a fixed, generated sample through orvane-check's deflate command in raw, zlib and gzip
 * form at levels 0 to 11. Each output must be smaller than the input and must get a nonzero result
 * from zlib_decodes. When the combined output of an orvane-check run with no command shows an
 * inflate line, each output is also unpacked again and compared byte for byte. Further tests pin
 * the exact gzip header produced for a given name and time, and expect exit status 1 for each
 * malformed command line. Every test works inside a temp_folder that is deleted when the test
 * ends.
 */
#include "tests/check/tests/check_deflate_test.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A fresh folder under the system's temporary folder, removed with the test.
class temp_folder {
public:
    temp_folder()
    {
        std::error_code ec;
        // The random suffix keeps separate runs from sharing a folder. Errors are absorbed rather
        // than thrown, so a failure here shows up later when the files cannot be written.
        path_ = (std::filesystem::temp_directory_path(ec) /
                 ("orvane-check-deflate-" + std::to_string(std::random_device{}())))
                    .string();
        std::filesystem::create_directories(path_, ec);
    }
    ~temp_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

void write_file(const std::string& name, const std::string& content)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// Text with repeats at all distances, a stretch of noise and a long run.
std::string sample_input()
{
    // A fixed seed makes the sample identical on every run: 2500 text lines with repeats, then
    // 20000 noise bytes taken from the top byte of each step, then a run of 3000 '='.
    std::string s;
    uint32_t x = 12345;
    for (int i = 0; i < 2500; ++i) {
        x = x * 1664525u + 1013904223u;
        s += "line " + std::to_string(x % 997) + " of the sample, with the engine at depth " +
             std::to_string(x % 31) + "\n";
    }
    for (int i = 0; i < 20000; ++i) {
        x = x * 1664525u + 1013904223u;
        s += char(x >> 24);
    }
    s += std::string(3000, '=');
    return s;
}

bool has_inflate_command()
{
    // Runs orvane-check with no command, with stderr merged into stdout, and looks for a line
    // beginning "  inflate ".
    return run_check("2>&1").out.find("\n  inflate ") != std::string::npos;
}

}  // namespace

TEST(check_deflate, every_level_and_container_decodes_to_the_input)
{
    temp_folder dir;
    std::string input = dir.file("input.bin");
    std::string original = sample_input();
    write_file(input, original);
    bool inflate_command = has_inflate_command();
    struct container {
        const char* name;
        int window_bits;
    };
    // Window-bits values as zlib reads them: negative for raw deflate, 15 for a zlib wrapper, and
    // 15 + 16 for gzip.
    const container containers[] = {{"raw", -15}, {"zlib", 15}, {"gzip", 31}};
    for (const container& c : containers) {
        for (int level = 0; level <= 11; ++level) {
            std::string packed = dir.file(std::string("packed.") + c.name + std::to_string(level));
            check_result r = run_check(std::string("deflate --format ") + c.name + " --level " +
                                       std::to_string(level) + " " + in_quotes(input) + " " + in_quotes(packed));
            ASSERT_EQ(r.exit_code, 0) << c.name << " " << level;
            EXPECT_EQ(r.out, "");
            std::string bytes = read_file_bytes(packed);
            // Every level, 0 included, must shrink the sample.
            EXPECT_LT(bytes.size(), original.size()) << c.name << " " << level;
            int by_zlib = zlib_decodes(input, packed, c.window_bits);
            EXPECT_NE(by_zlib, 0) << c.name << " " << level;
            if (inflate_command) {
                std::string unpacked = packed + ".out";
                check_result back = run_check(std::string("inflate --format ") + c.name + " " + in_quotes(packed) +
                                              " " + in_quotes(unpacked));
                EXPECT_EQ(back.exit_code, 0) << c.name << " " << level;
                EXPECT_TRUE(read_file_bytes(unpacked) == original) << c.name << " " << level;
            }
        }
    }
}

TEST(check_deflate, gzip_header_carries_the_name_and_time)
{
    temp_folder dir;
    std::string input = dir.file("in.json");
    std::string packed = dir.file("in.json.gz");
    write_file(input, "{\"engines\": []}\n");
    check_result r = run_check("deflate --format gzip --level 9 --name engines.json --time 1700000000 " +
                               in_quotes(input) + " " + in_quotes(packed));
    ASSERT_EQ(r.exit_code, 0);
    std::string bytes = read_file_bytes(packed);
    // 1700000000 is 0x6553F100, written least significant byte first.
    std::string expected_head("\x1f\x8b\x08\x08\x00\xf1\x53\x65\x02\xff" "engines.json", 22);
    expected_head += '\0';
    EXPECT_EQ(bytes.substr(0, expected_head.size()), expected_head);
    EXPECT_NE(zlib_decodes(input, packed, 31), 0);
}

TEST(check_deflate, refuses_bad_arguments)
{
    temp_folder dir;
    std::string input = dir.file("in.txt");
    write_file(input, "text");
    const std::string out = in_quotes(dir.file("out"));
    // In order: an unknown format, level 12, level -1, no level, no output path, and an input file
    // that does not exist.
    const std::string bad[] = {
        "deflate --format lzma --level 9 " + in_quotes(input) + " " + out,
        "deflate --format raw --level 12 " + in_quotes(input) + " " + out,
        "deflate --format raw --level -1 " + in_quotes(input) + " " + out,
        "deflate --format raw " + in_quotes(input) + " " + out,
        "deflate --format raw --level 6 " + in_quotes(input),
        "deflate --format raw --level 6 " + in_quotes(dir.file("missing")) + " " + out,
    };
    for (const std::string& args : bad)
        EXPECT_EQ(run_check(args + " 2>&1").exit_code, 1) << args;
}
