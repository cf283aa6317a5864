/*
 * Runs the check tool's crc32, sha512, mt19937 and half commands and compares what they print with
 * known values. Each hash case writes its bytes into a temp_file, runs both hashes on that file,
 * and also compares the sha512 line with system_sha512, which gives the platform tool's line where
 * there is one and otherwise the tool's own output. The mt19937 outputs are checked against
 * std::mt19937 with the same seed and skip. Malformed arguments must end with exit code 1.
 */
#include "tests/check/tests/check_hash_test.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A file in a fresh folder under the system's temporary folder, removed with the test.
class temp_file {
public:
    // The folder name carries a random_device number, so each temp_file gets its own folder.
    // Errors land in ec instead of throwing; if the folder or file cannot be made, nothing is
    // written and the command's output then fails the comparison.
    temp_file(const std::string& name, const std::string& content)
    {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                    ("orvane-check-hash-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir, ec);
        path_ = (dir / name).string();
        dir_ = dir.string();
        // Binary mode keeps bytes such as 0x0a and 0x1a in byte_ramp unchanged on Windows.
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
    }
    // Removes the whole folder, not only the file, so nothing is left under the temporary folder.
    ~temp_file()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    // Quoted so a temporary path with spaces stays one argument on the command line.
    std::string quoted() const { return "\"" + path_ + "\""; }

private:
    std::string dir_;
    std::string path_;
};

// Every byte value 0 to 255 in order, repeated: 300 repeats give 76800 bytes, which is not a
// multiple of 256-byte groups of any other length. char(i) above 127 is negative as a char, but
// the stored byte is still i.
std::string byte_ramp(int repeats)
{
    std::string s;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < 256; ++i)
            s += char(i);
    return s;
}

}  // namespace

TEST(check_hash, crc32_and_sha512_of_known_files)
{
    struct {
        std::string content;
        // CRC-32 as eight lower-case hex digits; SHA-512 as 128.
        const char* crc;
        const char* sha;
    } cases[] = {
        {"", "00000000",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"123456789", "cbf43926", nullptr},
        {"abc", "352441c2",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // Larger than the command's read chunks, not a multiple of the block size.
        {std::string(1000000, 'a'), "dc25bfbc",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
         "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
        {byte_ramp(300), "bb9cf916",
         "88490cfde452f8f6bb51c47bbed794d28770b2c69f69f61d21bc6f56fed92ebe"
         "20b189f2132a4ae458e3d87acaa0523a663a47b0788663f21cba2d68167e18c1"},
    };
    for (const auto& c : cases) {
        temp_file file("data.bin", c.content);
        check_result crc = run_check("crc32 " + file.quoted());
        EXPECT_EQ(crc.exit_code, 0);
        EXPECT_EQ(crc.out, std::string(c.crc) + "\n") << c.content.size() << " bytes";
        check_result sha = run_check("sha512 " + file.quoted());
        EXPECT_EQ(sha.exit_code, 0);
        if (c.sha) {
            EXPECT_EQ(sha.out, std::string(c.sha) + "\n") << c.content.size() << " bytes";
        }
        // The command's own output is the fallback, so where no system tool exists the comparison
        // is with itself and always passes.
        EXPECT_EQ(sha.out, system_sha512(file.path(), sha.out)) << c.content.size() << " bytes";
    }
}

TEST(check_hash, missing_file_fails)
{
    for (const char* command : {"crc32", "sha512"}) {
        // A file that does not exist must fail with "cannot open"; 2>&1 brings the error text into
        // r.out.
        check_result r = run_check(std::string(command) + " no-such-file.bin 2>&1");
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_NE(r.out.find("cannot open"), std::string::npos) << command;
        // The bare command with no file argument fails as well.
        EXPECT_EQ(run_check(command).exit_code, 1) << command;
    }
}

TEST(check_hash, mt19937_outputs)
{
    // From the default seed 5489, skipping 9999 outputs leaves the 10000th, which the C++ standard
    // fixes as 4123659995 for std::mt19937.
    check_result r = run_check("mt19937 --seed 5489 --skip 9999 --count 1");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "4123659995\n");

    // discard(3) followed by five calls mirrors --skip 3 --count 5 exactly.
    std::mt19937 reference(12345);
    reference.discard(3);
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += std::to_string(reference()) + "\n";
    EXPECT_EQ(run_check("mt19937 --seed 12345 --skip 3 --count 5").out, expected);
    // Options may come in any order, and seed 0 is accepted.
    EXPECT_EQ(run_check("mt19937 --count 2 --seed 0").exit_code, 0);

    // Refused: no --count, a negative seed, 4294967296 (one more than 32 bits hold), a non-number,
    // --count with no value, and an unknown option.
    for (const char* bad : {"mt19937 --seed 1", "mt19937 --seed -1 --count 1",
                            "mt19937 --seed 4294967296 --count 1", "mt19937 --seed x --count 1",
                            "mt19937 --seed 1 --count", "mt19937 --seed 1 --count 1 --fast 2"})
        EXPECT_EQ(run_check(std::string(bad) + " 2>&1").exit_code, 1) << bad;
}

TEST(check_hash, half_both_ways)
{
    // 65504 is the largest finite half and encodes as 7bff; 65520 rounds up past it to infinity,
    // 7c00; 2047.9 rounds to 2048, 6800, because halves between 1024 and 2048 are spaced by 1.
    check_result enc = run_check("half 1 -2 65504 65520 2047.9 1e-5 -1e-5 0.5");
    EXPECT_EQ(enc.exit_code, 0);
    EXPECT_EQ(enc.out, "3c00\nc000\n7bff\n7c00\n6800\n0000\n8000\n3800\n");

    // 0001 is the smallest subnormal, 2^-24, printed to nine significant digits; 7c01 decodes as
    // nan and fc00 as -inf.
    check_result dec = run_check("half --decode 3c00 0001 7c01 fc00 3555 7bff");
    EXPECT_EQ(dec.exit_code, 0);
    EXPECT_EQ(dec.out, "1\n5.96046448e-08\nnan\n-inf\n0.333251953\n65504\n");

    // Refused: no values, no value after --decode, a non-number, five hex digits, non-hex text and
    // a negative.
    for (const char* bad : {"half", "half --decode", "half abc", "half --decode 12345",
                            "half --decode xyz", "half --decode -1"})
        EXPECT_EQ(run_check(std::string(bad) + " 2>&1").exit_code, 1) << bad;
}
