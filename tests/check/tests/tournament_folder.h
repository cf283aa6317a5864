// The folder of the tournament command tests: a configuration with fake engines (and
// Debian's engines where the test adds them), fast time controls and a move-count
// rule, and the small text helpers the tests share.
#pragma once

#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace check_fixture {

namespace fs = std::filesystem;



inline size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// A JSON text with backslashes doubled (Windows paths).
inline std::string json_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

class tournament_folder : public ::testing::Test {
protected:
    // Extra engine entries (JSON objects) for the list.
    virtual std::string extra_engines() const { return ""; }

    void SetUp() override
    {
        const std::string fake = FAKE_ENGINE_PATH;
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir = (fs::temp_directory_path() / ("orvane_check_tour_" + std::to_string(stamp))).generic_string();
        // Told apart from the deaf engines of other test programs running at once.
        deaf_name = "DeafFakeEngine-" + std::to_string(stamp);
        fs::create_directories(dir + "/config");
        // Fast fake engines, UCI and xboard; the move-count rule ends random games after
        // 40 moves. The faulty ones fail as their names say.
        const std::string deaf_arguments = "--moves random:9 --ignore-quit --name " + deaf_name;
        const char* engines[][3] = {
            {"A", "uci", "--moves random:1"},
            {"B", "uci", "--moves random:2"},
            {"C", "uci", "--moves random:3"},
            {"X", "xboard", "--xboard --moves random:11"},
            {"Y", "xboard", "--xboard --moves random:12"},
            {"Crash", "uci", "--moves random:4 --crash-at 3"},
            {"Illegal", "uci", "--moves random:5 --illegal-at 2"},
            {"Hang", "uci", "--moves random:6 --hang-at 2"},
            {"Late", "uci", "--moves random:7 --delay 1500"},
            {"Flood", "uci", "--moves random:8 --flood-at 2:3000000"},
            {"Deaf", "uci", deaf_arguments.c_str()},
            {"XCrash", "xboard", "--xboard --moves random:10 --crash-at 3"},
            {"Silent", "uci", "--no-handshake"},
        };
        std::string list = "[";
        for (const auto& e : engines) {
            if (list.size() > 1)
                list += ",";
            list += "{\"name\":\"" + std::string(e[0]) + "\",\"protocol\":\"" + e[1] + "\",\"command\":\"" +
                    json_text(fake) + "\",\"arguments\":[";
            std::istringstream words(e[2]);
            bool first = true;
            for (std::string w; words >> w; first = false)
                list += std::string(first ? "" : ",") + "\"" + w + "\"";
            list += "]";
            // Its megabytes cross the pipe within its move's time even on a busy machine.
            if (std::string(e[0]) == "Flood")
                list += ",\"time_odds\":8";
            list += "}";
        }
        list += extra_engines() + "]";
        write(dir + "/config/engines.json", list);
        EXPECT_EQ(run_check("deflate --format gzip --level 1 " + in_quotes(dir + "/config/engines.json") + " " +
                            in_quotes(dir + "/config/engines.json.gz"))
                      .exit_code,
                  0);
        // 0.5 s a move with 0.8 s of margin: an engine that answers at once keeps its
        // time even when Wine on a busy machine takes 0.65 s to pass its move on, and
        // Late (1.5 s) still loses on time.
        write(dir + "/config/time_control.json",
              "{\"active_set\":0,\"time_control\":[{\"mode\":\"fixed time\",\"fixed_time\":0.5,\"margin_ms\":800},"
              "{\"mode\":\"infinite\"}]}");
        write(dir + "/config/adjudication.json",
              "{\"active_set\":0,\"adjudication\":[{\"adjudication\":{\"movecount_enabled\":true,\"movecount\":40,"
              "\"movecount_threshold_cp\":100000}}]}");
        write(dir + "/config/tournament.json", "{\"save_crosstable_html\":true}");
        write(dir + "/config/general.json", "{\"engine_load_timeout_sec\":10}");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void write(const std::string& name, const std::string& text)
    {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    std::string config() const { return "--config " + in_quotes(dir + "/config") + " "; }
    // A settings file; extra: more members of the object (", \"log\":true").
    std::string settings(const std::string& type, const std::string& names, int cycles = 1,
                         const std::string& extra = "")
    {
        std::string name = dir + "/s.json";
        write(name, "{\"event\":\"T\",\"file\":\"" + json_text(dir + "/t") + "\",\"type\":\"" + type +
                        "\",\"cycles\":" + std::to_string(cycles) + ",\"tc_set\":[0,0],\"participants\":[" + names +
                        "]" + extra + "}");
        return in_quotes(name);
    }
    std::string dir;
    std::string deaf_name;  // the deaf engine's name on its command line
};

}  // namespace check_fixture
