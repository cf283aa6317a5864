/*
 * Runs lex, which prints one token per line of a string, and json-fmt, which reads relaxed JSON
 * and writes tab-indented JSON. json-fmt's output must equal formatted_theme and stay the same
 * when formatted again. Errors must name the line and input file and leave the target untouched.
 * Files are gzip-read and written only when the name ends in lower-case ".gz". json_folder gives
 * each test its own folder under the temporary folder.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed at the end.
struct json_folder {
    json_folder()
    {
        // The folder name carries the steady clock's tick count; these filesystem calls throw on
        // failure, unlike the destructor's.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_json_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    // The error_code form of remove_all keeps a failed removal from throwing out of the
    // destructor.
    ~json_folder()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Expected output: tabs for indent, " : " between key and value, and a final newline.
const char formatted_theme[] =
    "{\n"
    "\t\"name\" : \"last wins\",\n"
    "\t\"size\" : 16,\n"
    "\t\"scale\" : 0.5,\n"
    "\t\"offset\" : -3,\n"
    "\t\"colors\" : [\n"
    "\t\t\"red\",\n"
    "\t\t\"blue\"\n"
    "\t],\n"
    "\t\"nested\" : {\n"
    "\t\t\"ok\" : true,\n"
    "\t\t\"none\" : null\n"
    "\t}\n"
    "}\n";

}  // namespace

TEST(check_json, lex_prints_one_token_per_line)
{
    // 0x1F prints as 31, .5 as 0.5, an integer too large gives an "integer overflow" line, 'A\x42'
    // becomes "AB", '#' gives a bare -2 line, and each list ends with a 0 line.
    check_result r = run_check("lex 6 \"a-b 0x1F .5 35000000000000000000 'A\\x42' true # {\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "4 a\n25 -\n4 b\n2 31\n3 0.5\n-2 integer overflow\n6 \"AB\"\n105 true\n-2\n14 {\n0\n");
    r = run_check("lex 7 \"a-b #x\"");
    // With 7 instead of 6, "a-b" comes out as one token and '#' as its own.
    EXPECT_EQ(r.out, "4 a-b\n64 #\n4 x\n0\n");
    // A non-numeric first argument fails.
    EXPECT_EQ(run_check("lex x y 2>&1").exit_code, 1);
}

TEST(check_json, json_fmt_reads_relaxed_json_and_writes_the_indented_form)
{
    json_folder folder;
    std::string in = std::string(ORVANE_TEST_DATA) + "/json/relaxed.json5";
    check_result r = run_check("json-fmt \"" + in + "\" \"" + folder.at("out.json") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("out.json")), formatted_theme);

    // The written form is a fixed point.
    r = run_check("json-fmt \"" + folder.at("out.json") + "\" \"" + folder.at("again.json") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("again.json")), formatted_theme);
}

TEST(check_json, json_fmt_reports_errors_and_keeps_the_target)
{
    json_folder folder;
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\n a: 1,\n 2: 3 }", "expected key name at line 3 in "},
        {"[1, 2", "unexpected token at line 1 in "},
        {std::string(100000, '['), "nesting too deep at line 1 in "},
    };
    for (const auto& c : cases) {
        std::string in = folder.at("in.json");
        // The temporary ofstream closes at the end of the statement, so the file is complete
        // before the command reads it.
        std::ofstream(in, std::ios::binary) << c.text;
        // Writing "old" first shows afterwards that a failed run left the target untouched.
        std::ofstream(folder.at("target.json"), std::ios::binary) << "old";
        check_result r = run_check("json-fmt \"" + in + "\" \"" + folder.at("target.json") + "\" 2>&1");
        EXPECT_EQ(r.exit_code, 1) << c.message;
        // The message ends with " in " followed by the input's path.
        EXPECT_NE(r.out.find(c.message + in), std::string::npos) << r.out;
        EXPECT_EQ(read_file_bytes(folder.at("target.json")), "old");
    }
    // A missing input must not create the output file.
    check_result r = run_check("json-fmt \"" + folder.at("missing.json") + "\" \"" + folder.at("x.json") + "\" 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(folder.at("x.json")));
}

TEST(check_json, json_fmt_reads_and_writes_gzip_by_name)
{
    json_folder folder;
    std::string in = std::string(ORVANE_TEST_DATA) + "/json/relaxed.json5";
    check_result r = run_check("json-fmt \"" + in + "\" \"" + folder.at("list.json.gz") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    std::string gz = read_file_bytes(folder.at("list.json.gz"));
    ASSERT_GT(gz.size(), 20u);
    EXPECT_EQ(gz.substr(0, 4), std::string("\x1f\x8b\x08\x08", 4));  // gzip, deflate, with a name
    // With the name flag set, the stored name starts at offset 10, right after gzip's fixed
    // header, and is the output name without ".gz", ending in a zero byte.
    EXPECT_EQ(gz.substr(10, 10), std::string("list.json\0", 10));

    r = run_check("json-fmt \"" + folder.at("list.json.gz") + "\" \"" + folder.at("back.json") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("back.json")), formatted_theme);

    // A gzip file written by another program.
    r = run_check("json-fmt \"" + std::string(ORVANE_TEST_DATA) + "/json/engines.json.gz\" \"" +
                  folder.at("engines.json") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("engines.json")),
              "{\n\t\"engines\" : [\n\t\t{\n"
              "\t\t\t\"name\" : \"Stockfish\",\n"
              "\t\t\t\"command\" : \"stockfish\",\n"
              "\t\t\t\"hash\" : 256,\n"
              "\t\t\t\"threads\" : 1.5,\n"
              "\t\t\t\"path\" : \"C:\\\\engines\\\\sf.exe\"\n"
              "\t\t}\n\t]\n}\n");

    // Only the lower-case suffix means gzip.
    std::ofstream(folder.at("plain.json.GZ"), std::ios::binary) << "[1]";
    // Plain text in a file named ".GZ" is read as plain JSON.
    r = run_check("json-fmt \"" + folder.at("plain.json.GZ") + "\" \"" + folder.at("plain.json") + "\"");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("plain.json")), "[\n\t1\n]\n");
}
