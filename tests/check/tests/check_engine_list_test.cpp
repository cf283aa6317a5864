/*
 * Drives the engines subcommand of orvane-check against engine-list files in a temporary folder,
 * and each test makes a fresh engines_folder that removes itself. Imports from the cutechess and
 * banksia fixture files fill a .gz list. Add, query, option and remove work on a plain
 * engines.json list. An unreadable list is moved aside before a write, and python3 reads a written
 * list back. The commands of a test run in sequence on the same file, so each step sees what the
 * earlier ones left.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct engines_folder {
    engines_folder()
    {
        // The clock count in the name keeps the folders of separate tests apart.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_engines_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    ~engines_folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor; the
        // folder is then left behind.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Joins with a forward slash; the commands receive this string as their path.
    std::string at(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const
    {
        // Binary mode with truncation writes the bytes exactly as given and replaces any earlier
        // content.
        std::ofstream out(fs::path(at(name)), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string dir;
};

// The list path is quoted, but args are appended as they are, so callers can add shell
// redirections such as 2> err.txt.
std::string engines(const engines_folder& folder, const std::string& file, const std::string& args)
{
    return "engines --file " + in_quotes(folder.at(file)) + " " + args;
}

// The fixtures live in the configuration tests' data folder, reached by climbing four levels from
// ORVANE_TEST_DATA.
const std::string engine_fixtures = ORVANE_TEST_DATA "/../../../../configuration/tests/data/engines/";

}  // namespace

TEST(check_engines, import_list_and_import_again)
{
    engines_folder folder;
    check_result r = run_check(
        engines(folder, "engines.json.gz", "import-cutechess " + in_quotes(engine_fixtures + "cutechess_engines.json")));
    EXPECT_EQ(r.exit_code, 0);
    // 6 of the file's 9 entries are imported.
    EXPECT_EQ(r.out, "imported 6/9\n");
    std::string written = read_file_bytes(folder.at("engines.json.gz"));
    ASSERT_FALSE(written.empty());

    r = run_check(engines(folder, "engines.json.gz", "list"));
    EXPECT_EQ(r.exit_code, 0);
    // Only the first 74 characters of the first line are compared: the Stockfish entry starts with
    // name, command and working_folder in that order.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1).substr(0, 74),
              R"({"name":"Stockfish","command":"stockfish","working_folder":"/usr/games","i)");
    EXPECT_NE(
        r.out.find(
            "\n"
            R"({"name":"Lc0","command":"lc0","working_folder":"/opt/lc0","arguments":["--weights=net.pb"],"protocol":"uci"})"
            "\n"),
        std::string::npos)
        << r.out;
    // One JSON line per engine: 6 lines for the 6 imported.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);

    // Nothing new: the file is not written again.
    r = run_check(
        engines(folder, "engines.json.gz", "import-cutechess " + in_quotes(engine_fixtures + "cutechess_engines.json")));
    EXPECT_EQ(r.out, "imported 0/9\n");
    // Byte equality is what shows the file was left untouched.
    EXPECT_EQ(read_file_bytes(folder.at("engines.json.gz")), written);

    r = run_check(engines(folder, "engines.json.gz", "import-banksia " + in_quotes(engine_fixtures + "banksiaengines.json")));
    EXPECT_EQ(r.out, "imported 4/6\n");
    r = run_check(engines(folder, "engines.json.gz", "list"));
    // The earlier 6 plus the 4 banksia imports make 10 lines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);

    r = run_check(engines(folder, "engines.json.gz",
                          "import-banksia " + in_quotes(folder.at("missing.json")) + " 2> " + in_quotes(folder.at("err.txt"))));
    EXPECT_EQ(r.exit_code, 1);
    // A missing import file gives exit 1 and 0/0, and the error text goes to err.txt through the
    // shell redirection.
    EXPECT_EQ(r.out, "imported 0/0\n");
    EXPECT_NE(read_file_bytes(folder.at("err.txt")).find("import failed"), std::string::npos);
}

// a.json has a working folder that holds engine.exe, and b.json names a command that does not
// exist; the query results depend on both.
TEST(check_engines, add_query_option_and_remove)
{
    engines_folder folder;
    folder.put("engine.exe", "not really a program");
    folder.put("a.json", R"({"name":"A","command":"engine.exe","working_folder":")" + folder.dir +
                             R"(","logo":"a.png","options":[{"name":"Threads","value":3.5},)"
                             R"({"name":"Hash Size","alias":"Hash","value":-8}]})");
    folder.put("b.json", R"({"name":"B","command":"missing.exe","protocol":"xboard",)"
                         R"("options":[{"name":"cores","value":0},{"name":"memory","value":512}]})");
    folder.put("bye.json", R"({"name":"_BYE_"})");
    const std::string list = "engines.json";
    // add prints the new entry's index: 0, then 1.
    EXPECT_EQ(run_check(engines(folder, list, "add @" + in_quotes(folder.at("a.json")))).out, "0\n");
    EXPECT_EQ(run_check(engines(folder, list, "add @" + in_quotes(folder.at("b.json")))).out, "1\n");
    // A second A and an entry named _BYE_ are both refused.
    EXPECT_EQ(run_check(engines(folder, list, "add @" + in_quotes(folder.at("a.json")))).out, "refused\n");
    EXPECT_EQ(run_check(engines(folder, list, "add @" + in_quotes(folder.at("bye.json")))).out, "refused\n");

    check_result r = run_check(engines(folder, list, "query A"));
    EXPECT_EQ(r.exit_code, 0);
    // Paths come back normalised: a drive letter in lower case.
    std::string dir = folder.dir;
    // For a path such as C:/..., only the drive letter is lowered to match the normalised path the
    // command prints.
    if (dir.size() > 1 && dir[1] == ':')
        dir[0] = char(std::tolower(dir[0]));
    // As expected here, Threads 3.5 reads as 4, Hash -8 reads as 0, and the logo is joined to the
    // working folder.
    EXPECT_EQ(r.out, "available yes\nthreads 4\nhash 0\nlogo " + dir + "/a.png\n");
    // B has no existing program, so it is unavailable; cores 0 reads as 1 thread, and memory 512
    // gives hash 512.
    EXPECT_EQ(run_check(engines(folder, list, "query B")).out, "available no\nthreads 1\nhash 512\nlogo \n");
    EXPECT_EQ(run_check(engines(folder, list, "query _BYE_")).out, "available yes\nthreads 1\nhash 0\nlogo \n");
    r = run_check(engines(folder, list, "query C"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "not found\n");

    // The option is found by its alias, and the whole stored record is printed.
    EXPECT_EQ(run_check(engines(folder, list, "option A Hash")).out, R"({"name":"Hash Size","alias":"Hash","value":-8})"
                                                                     "\n");
    EXPECT_EQ(run_check(engines(folder, list, "option A Ponder")).out, "none\n");

    EXPECT_EQ(run_check(engines(folder, list, "remove A")).out, "removed\n");
    r = run_check(engines(folder, list, "remove A"));
    EXPECT_EQ(r.out, "not found\n");
    EXPECT_EQ(r.exit_code, 1);
    // After the removal only B is left, written as tab-indented JSON with an empty working_folder
    // filled in.
    EXPECT_EQ(read_file_bytes(folder.at(list)),
              "[\n\t{\n\t\t\"name\" : \"B\",\n\t\t\"command\" : \"missing.exe\",\n\t\t\"working_folder\" : \"\",\n"
              "\t\t\"protocol\" : \"xboard\",\n\t\t\"options\" : [\n"
              "\t\t\t{\n\t\t\t\t\"name\" : \"cores\",\n\t\t\t\t\"value\" : 0\n\t\t\t},\n"
              "\t\t\t{\n\t\t\t\t\"name\" : \"memory\",\n\t\t\t\t\"value\" : 512\n\t\t\t}\n\t\t]\n\t}\n]\n");
}

TEST(check_engines, an_unreadable_list_is_kept)
{
    engines_folder folder;
    // The list holds bytes that cannot be read as a list.
    folder.put("engines.json.gz", "\x1f\x8b\x08\x00 cut short");
    folder.put("a.json", R"({"name":"A"})");
    check_result r = run_check(engines(folder, "engines.json.gz", "list"));
    EXPECT_EQ(r.exit_code, 1);
    r = run_check(engines(folder, "engines.json.gz",
                          "add @" + in_quotes(folder.at("a.json")) + " 2> " + in_quotes(folder.at("err.txt"))));
    // The add still succeeds: the unreadable file is kept under a .bak name, and a new list is
    // started.
    EXPECT_EQ(r.exit_code, 0);
    std::string err = read_file_bytes(folder.at("err.txt"));
    EXPECT_NE(err.find("kept unreadable " + folder.at("engines.json.gz") + " as " + folder.at("engines.json.gz.bak")),
              std::string::npos)
        << err;
    // The backup keeps the original bytes unchanged.
    EXPECT_EQ(read_file_bytes(folder.at("engines.json.gz.bak")), std::string("\x1f\x8b\x08\x00 cut short"));
    // The new list holds only A, with empty command and working_folder added.
    EXPECT_EQ(run_check(engines(folder, "engines.json.gz", "list")).out,
              R"({"name":"A","command":"","working_folder":""})"
              "\n");
}

TEST(check_engines, the_written_list_reads_in_python)
{
    // Under Wine the command interpreter finds no python3: skipped there.
    if (std::system("python3 -c \"import gzip\"") != 0)
        GTEST_SKIP() << "python3 is not available";
    engines_folder folder;
    check_result r = run_check(
        engines(folder, "engines.json.gz", "import-cutechess " + in_quotes(engine_fixtures + "cutechess_engines.json")));
    ASSERT_EQ(r.out, "imported 6/9\n");
    // The name and comment carry UTF-8 text and an escaped tab, which Python must read back as the
    // same characters.
    folder.put("accent.json", "{\"name\":\"Caf\xc3\xa9\",\"comment\":\"tab\\there \xe2\x99\x9e\"}");
    ASSERT_EQ(run_check(engines(folder, "engines.json.gz", "add @" + in_quotes(folder.at("accent.json")))).out, "6\n");
    std::string script = folder.at("read.py");
    // The script checks the gzip header's stored file name and its modification time
    // (little-endian at bytes 4 to 8), which must fall within 600 seconds of now.
    folder.put("read.py",
               "import gzip, json, sys, time\n"
               "raw = open(sys.argv[1], 'rb').read()\n"
               "d = json.loads(gzip.decompress(raw))\n"
               "name = raw[10:raw.index(b'\\0', 10)].decode()\n"
               "age = time.time() - int.from_bytes(raw[4:8], 'little')\n"
               "print(len(d), d[3]['arguments'], name, 0 <= age < 600, d[6]['name'] == 'Caf\\u00e9',\n"
               "      d[6]['comment'] == 'tab\\there \\u265e')\n");
    std::string command = "python3 " + in_quotes(script) + " " + in_quotes(folder.at("engines.json.gz")) + " > " +
                          in_quotes(folder.at("out.txt"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 6 imported plus the added entry make 7; entry 3 carries the Lc0 arguments, and the stored
    // name is the file name without .gz.
    EXPECT_EQ(read_file_bytes(folder.at("out.txt")), "7 ['--weights=net.pb'] engines.json True True True\n");
}
