/*
 * Tests orvane-check config and related commands against a throwaway folder from config_folder,
 * whose config() helper adds --dir to each command. The tests cover the text summaries of each
 * named set, dump against save, reporting of failed writes, when tick writes after a change,
 * concurrency defaults checked against sysinfo, and tour-setup and json-fmt output checked by a
 * Python reference script. The Python tests are skipped where python3 does not run.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A fresh folder with a "config" folder, removed at the end.
struct config_folder {
    config_folder()
    {
        // The serial keeps names apart when two folders are made within one clock tick.
        static int serial = 0;
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() /
               ("orvane_check_config_" + std::to_string(stamp) + "_" + std::to_string(serial++)))
                  .generic_string();
        // Only the config subfolder is made up front; put writes under dir and creates no folders.
        fs::create_directories(dir + "/config");
    }
    ~config_folder()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(fs::path(at(name)), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Only dir is quoted; args reach the shell as written, redirections included.
    std::string config(const std::string& args) const { return "config --dir \"" + dir + "\" " + args; }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        // Directory order is not fixed, so the names are sorted before comparing.
        for (const auto& e : fs::directory_iterator(dir + "/config"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir;
};

const std::string reference_script = ORVANE_TEST_DATA "/config/config_reference.py";

// Runs the reference script; false (after a skip message) where there is no Python,
// as under Wine.
bool python_available()
{
    // std::system returns 0 only when python3 started and the import succeeded.
    return std::system("python3 -c \"import json\"") == 0;
}

bool python(const std::string& args)
{
    return std::system(("python3 " + in_quotes(reference_script) + " " + args).c_str()) == 0;
}

// The thirteen set names in the order dump prints them, which the dump test checks.
const char* const all_names[] = {"appearance", "paths",   "analysis",     "concurrency", "general",
                                 "book",       "time_control", "recent",  "adjudication", "layout",
                                 "tournament", "render",  "sprt"};

}  // namespace

TEST(check_config, texts_of_the_named_sets)
{
    config_folder folder;
    // Set 0 is empty and prints the default 120+1; set 5 shows that 1e12 nodes print as a whole
    // number.
    folder.put("config/time_control.json", R"({"time_control": [
        {},
        {"time_control": [{"moves": 40, "base": 7200, "increment": 0}, {"base": 1800, "increment": 30}]},
        {"mode": "fixed time", "fixed_time": 0.5},
        {"mode": "infinite", "depth": 20},
        {"time_control": [{"base": 60, "increment": 0}], "nodes": 1000000},
        {"time_control": [{"base": 0.25, "increment": 0.01}], "nodes": 1e12}]})");
    // Set 1 enables every rule but gives only tb_max_men and the resign threshold, so the other
    // numbers in its text are defaults; the threshold -700 prints as 700.
    folder.put("config/adjudication.json", R"({"adjudication": [{}, {"adjudication": {
        "draw_enabled": true, "tb_enabled": true, "tb_max_men": 6, "movecount_enabled": true,
        "resign_enabled": true, "resign_both": true, "resign_threshold_cp": -700}}]})");
    // Books 0 and 1 are empty and book 3 has no filename, so all three print as no book; book 2
    // shows only the file's base name.
    folder.put("config/book.json", R"({"books": [{}, {}, {"filename": "books/main.bin", "max_plies": 16,
        "randomness": 10}, {"max_plies": 16}]})");
    // elo values print as whole numbers, -3.6 as -4 and 2.5 as 2, and alpha and beta with two
    // decimals.
    folder.put("config/sprt.json", R"({"sprt": [{}, {"elo0": -3.6, "elo1": 2.5, "alpha": 0.001, "beta": 0.1}]})");
    check_result r = run_check(folder.config("texts"));
    ASSERT_EQ(r.exit_code, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // 60 lines: twenty time controls (0 to 19), ten adjudication sets (20 to 29), twenty books (30
    // to 49) and ten SPRT sets (50 to 59), each numbered within its kind.
    ASSERT_EQ(got.size(), 60u);
    EXPECT_EQ(got[0], "tc 0 120+1");
    EXPECT_EQ(got[1], "tc 1 40/7200, 1800+30");
    EXPECT_EQ(got[2], "tc 2 0.5/move");
    EXPECT_EQ(got[3], "tc 3 infinite, depth 20");
    EXPECT_EQ(got[4], "tc 4 60, 1000000 nodes");
    EXPECT_EQ(got[5], "tc 5 0.25+0.01, 1000000000000 nodes");
    EXPECT_EQ(got[6], "tc 6");  // reset sets have no period: an empty text
    EXPECT_EQ(got[20], "adjudication 0 no draw / no tb / no movecount draw / no resign");
    EXPECT_EQ(got[21], "adjudication 1 draw move# 40 moves 20 score 10 / tb max men 6 / "
                       "count draw move# 200 score 10 / resign moves 2 score 700 both");
    EXPECT_EQ(got[30], "book 0 0: [no book]");
    EXPECT_EQ(got[32], "book 2 2: main.bin (ply:16,rnd:10%)");
    EXPECT_EQ(got[33], "book 3 3: [no book]");
    EXPECT_EQ(got[50], "sprt 0 elo0:0 elo1:5 a: 0.05 b: 0.05");
    EXPECT_EQ(got[51], "sprt 1 elo0:-4 elo1:2 a: 0.00 b: 0.10");
    EXPECT_EQ(got[59], "sprt 9 elo0:0 elo1:5 a: 0.05 b: 0.05");
}

TEST(check_config, dump_writes_nothing_and_save_writes_what_dump_shows)
{
    config_folder folder;
    // Values are clamped or rounded on load: sound_volume 250 dumps as 100 and a timeout of 9.5 as
    // 10.
    folder.put("config/general.json", R"({"sound": true, "sound_volume": 250, "engine_load_timeout_sec": 9.5})");
    check_result dump = run_check(folder.config("dump general render"));
    ASSERT_EQ(dump.exit_code, 0);
    EXPECT_EQ(dump.out,
              "== general\n{\n\t\"fast_move\" : false,\n\t\"white_pov\" : false,\n\t\"show_targets\" : true,\n"
              "\t\"sound\" : true,\n\t\"sound_volume\" : 100,\n\t\"material_info\" : true,\n"
              "\t\"engine_load_timeout_sec\" : 10,\n\t\"enable_decision_time\" : false\n}\n"
              "== render\n{\n\t\"font_subpixel_aa\" : \"rgb\",\n\t\"render_quality\" : 16\n}\n");
    // dump leaves the folder as it was: only the file written above is there.
    EXPECT_EQ(folder.files(), std::vector<std::string>{"general.json"});
    // An unknown set name fails.
    EXPECT_EQ(run_check(folder.config("dump nosuch 2>&1")).exit_code, 1);

    // All thirteen in slot order, each written as dump shows it.
    dump = run_check(folder.config("dump"));
    ASSERT_EQ(dump.exit_code, 0);
    size_t at = 0;
    for (const char* name : all_names) {
        size_t found = dump.out.find(std::string("== ") + name + "\n", at);
        ASSERT_NE(found, std::string::npos) << name;
        // Each search starts at the last match, so the names must appear in this order.
        at = found;
    }
    check_result save = run_check(folder.config("save"));
    EXPECT_EQ(save.exit_code, 0);
    // save writes all thirteen files.
    EXPECT_EQ(folder.files().size(), 13u);
    std::string written;
    for (const char* name : all_names)
        written += std::string("== ") + name + "\n" + read_file_bytes(folder.at(std::string("config/") + name + ".json"));
    // The files' bytes, under the same headers, must rebuild the dump output exactly.
    EXPECT_EQ(written, dump.out);
}

TEST(check_config, save_reports_failed_writes)
{
    config_folder folder;
    // A plain file named config stands where the folder should be, so every write under it fails.
    fs::remove_all(folder.dir + "/config");
    folder.put("config", "not a folder");
    check_result r = run_check(folder.config("save sprt render 2>&1"));
    EXPECT_EQ(r.exit_code, 1);
    // Windows writes stderr with CR LF line ends.
    r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
    EXPECT_NE(r.out.find("failed to create sprt config\nfailed to write sprt config\n"
                         "failed to create render.config\nfailed to write render config\n"),
              std::string::npos)
        << r.out;
    // The blocking file keeps its content.
    EXPECT_EQ(read_file_bytes(folder.at("config")), "not a folder");
}

TEST(check_config, tick_writes_once_per_burst)
{
    config_folder folder;
    // In these cases a change is written on the first frame at least 10 seconds after the last
    // change of its burst: book changes at 0 and 5 and writes at 15; sprt's frames fall at 0 and
    // 20, so it writes at 20; concurrency writes at 10 for the change at 0, then the changes at
    // 10.5 and 12 form a second burst written at 22. Layout's 36 frames of 0.25 never reach 10
    // seconds past its change at 1, so its write shows as release; recent has no change and writes
    // nothing.
    struct {
        std::string args;
        std::string out;
    } cases[] = {
        {"tick book --dt 0.5 --frames 40 --change-at 0,5", "write book 15.000\n"},
        {"tick sprt --dt 20 --frames 2 --change-at 0", "write sprt 20.000\n"},
        {"tick layout --dt 0.25 --frames 36 --change-at 1", "write layout release\n"},
        {"tick concurrency --dt 1 --frames 30 --change-at 0,10.5,12", "write concurrency 10.000\nwrite concurrency 22.000\n"},
        {"tick recent --dt 0.5 --frames 10", ""},
    };
    for (const auto& c : cases) {
        check_result r = run_check(folder.config(c.args));
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    EXPECT_EQ(run_check(folder.config("tick nosuch --dt 1 --frames 1 2>&1")).exit_code, 1);
    // A --dt that is not a number fails like an unknown set.
    EXPECT_EQ(run_check(folder.config("tick book --dt x --frames 1 2>&1")).exit_code, 1);
}

TEST(check_config, concurrency_defaults_follow_this_machine)
{
    check_result info = run_check("sysinfo");
    ASSERT_EQ(info.exit_code, 0);
    unsigned long long memory = 0;
    int logical = 0, cores = 0;
    // sscanf must fill all three numbers, so sysinfo's first three lines must come in this order.
    ASSERT_EQ(std::sscanf(info.out.c_str(), "physical_memory %llu\nlogical_processors %d\ncores %d", &memory, &logical,
                          &cores),
              3);
    // Bytes to MiB.
    long long mb = (long long)(memory >> 20);
    // Expected defaults: cores up to logical minus 3 but at least 1; 75 percent of memory rounded
    // up, at least 1, or 0 when memory reads 0; at most 4 I/O cores. With 16384 MiB the memory
    // budget is 12288.
    int core_budget = std::max(1, std::min(cores, logical - 3));
    long long memory_budget = memory ? std::max(1LL, (mb * 75 + 99) / 100) : 0;
    int io_budget = std::min(cores, 4);
    config_folder folder;
    check_result r = run_check(folder.config("dump concurrency"));
    EXPECT_EQ(r.out, "== concurrency\n{\n\t\"core_budget\" : " + std::to_string(core_budget) +
                         ",\n\t\"memory_budget\" : " + std::to_string(memory_budget) +
                         ",\n\t\"io_core_budget\" : " + std::to_string(io_budget) + "\n}\n");

    // A file asking for more than the machine has is clamped to it.
    folder.put("config/concurrency.json", R"({"core_budget": 100000, "memory_budget": 1e30, "io_core_budget": 3.9})");
    r = run_check(folder.config("dump concurrency"));
    EXPECT_EQ(r.out, "== concurrency\n{\n\t\"core_budget\" : " + std::to_string(std::max(1, logical - 1)) +
                         ",\n\t\"memory_budget\" : " + std::to_string(std::max(1LL, mb)) +
                         ",\n\t\"io_core_budget\" : " + std::to_string(std::min(3, std::max(1, logical - 1))) +
                         "\n}\n");
}

TEST(check_config, tour_setup_blocks_of_every_version)
{
    if (!python_available())
        GTEST_SKIP() << "python3 is not available";
    config_folder folder;
    // The script writes tour_v2.bin to tour_v11.bin with a matching JSON file for each.
    ASSERT_TRUE(python("tour-blocks " + in_quotes(folder.dir)));
    for (int v = 2; v <= 11; ++v) {
        std::string block = folder.at("tour_v" + std::to_string(v) + ".bin");
        std::string out = folder.at("out.json");
        check_result r = run_check("tour-setup read " + in_quotes(block) + " --version " + std::to_string(v) + " > " +
                                   in_quotes(out));
        ASSERT_EQ(r.exit_code, 0) << v;
        // The script's same command does the comparison; on failure the JSON read back is shown.
        EXPECT_TRUE(python("same " + in_quotes(out) + " " + in_quotes(folder.at("tour_v" + std::to_string(v) + ".json"))))
            << v << "\n"
            << read_file_bytes(out);
    }
    // Version 11 comes back byte for byte.
    std::string v11 = folder.at("tour_v11.bin");
    ASSERT_EQ(run_check("tour-setup read " + in_quotes(v11) + " --version 11 > " + in_quotes(folder.at("v11.json"))).exit_code,
              0);
    ASSERT_EQ(run_check("tour-setup write " + in_quotes(folder.at("again.bin")) + " --json " +
                        in_quotes(folder.at("v11.json")))
                  .exit_code,
              0);
    // Writing the JSON read from version 11 gives the original bytes back.
    EXPECT_EQ(read_file_bytes(folder.at("again.bin")), read_file_bytes(v11));

    // A damaged block fails cleanly: one byte short.
    std::string bytes = read_file_bytes(v11);
    folder.put("short.bin", bytes.substr(0, bytes.size() - 1));
    // The read must exit with code 1 and print only read failed.
    check_result r = run_check("tour-setup read " + in_quotes(folder.at("short.bin")) + " --version 11 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    // Carriage returns are dropped so the text matches on Windows.
    r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
    EXPECT_EQ(r.out, "read failed\n");
}

TEST(check_config, json_fmt_output_loads_in_python)
{
    if (!python_available())
        GTEST_SKIP() << "python3 is not available";
    config_folder folder;
    ASSERT_TRUE(python("strings " + in_quotes(folder.dir)));
    // Both a plain and a .gz name are written; only the plain file is compared with the script's
    // strings.json, the .gz run only has to succeed.
    for (const char* name : {"out.json", "out.json.gz"}) {
        std::string out = folder.at(name);
        check_result r = run_check("json-fmt " + in_quotes(folder.at("strings.json")) + " " + in_quotes(out));
        ASSERT_EQ(r.exit_code, 0);
        if (std::string(name) == "out.json") {
            EXPECT_TRUE(python("same " + in_quotes(out) + " " + in_quotes(folder.at("strings.json"))));
        }
    }
}
