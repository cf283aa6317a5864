// orvane-check tournament with fake engines: each player's W-L-D in the finished
// tournament's ".cross.txt" equals the tally of the results its PGN holds, also when the
// tournament was stopped and resumed from its ".tour" file on the way.
#include "tests/check/tests/run_check.h"
#include "tests/check/tests/tournament_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

using tournament_crosstable = check_fixture::tournament_folder;

std::string tag_of(const std::string& game, const std::string& name)
{
    const std::string start = "[" + name + " \"";
    const size_t at = game.find(start);
    if (at == std::string::npos)
        return std::string();
    const size_t end = game.find("\"]", at);
    return game.substr(at + start.size(), end - at - start.size());
}

using wld = std::array<int, 3>;  // wins, losses, draws

// Per player, the results of the PGN's games; games counts them.
std::map<std::string, wld> tally_of(const std::string& pgn, int& games)
{
    std::map<std::string, wld> tally;
    games = 0;
    for (size_t at = pgn.find("[Event "); at != std::string::npos; at = pgn.find("\n[Event ", at + 1)) {
        const size_t next = pgn.find("\n[Event ", at + 1);
        const std::string g = pgn.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::string result = tag_of(g, "Result");
        wld& w = tally[tag_of(g, "White")];
        wld& b = tally[tag_of(g, "Black")];
        ++games;
        if (result == "1-0") {
            ++w[0];
            ++b[1];
        } else if (result == "0-1") {
            ++w[1];
            ++b[0];
        } else if (result == "1/2-1/2") {
            ++w[2];
            ++b[2];
        } else {
            ADD_FAILURE() << "result " << result << " in\n" << g;
        }
    }
    return tally;
}

// The "+W-L=D" column of each player's row ("  1 A   2.5/3  83.3  ...  +2-0=1 ...").
std::map<std::string, wld> crosstable_of(const std::string& text)
{
    const std::regex row("^\\s*\\d+\\s+(.*?)\\s+\\d+\\.\\d/\\d+\\s.*?\\+(\\d+)-(\\d+)=(\\d+)");
    std::map<std::string, wld> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            out[m[1].str()] = {std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str())};
    }
    return out;
}

}  // namespace

TEST_F(tournament_crosstable, wld_agrees_with_the_pgn_after_a_resume)
{
    // A crashing and an illegal-moving engine lose their games; the random movers draw
    // by the move-count rule or win where a random line mates.
    const std::string s = settings("round_robin", "\"A\",\"B\",\"Crash\",\"Illegal\"");
    check_result r = run_check("tournament " + config() + "--cores 2 --stop-after-games 3 " + s);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    r = run_check("tournament " + config() + "--cores 2 --resume " + in_quotes(dir + "/t.tour"));
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NE(r.out.find("tournament finished: T"), std::string::npos) << r.out;

    int games = 0;
    const std::map<std::string, wld> tally = tally_of(read_file_bytes(dir + "/t.pgn"), games);
    EXPECT_EQ(games, 12);  // each ordered pair once
    const std::string text = read_file_bytes(dir + "/t.cross.txt");
    const std::map<std::string, wld> listed = crosstable_of(text);
    EXPECT_EQ(listed, tally) << text;
    // The illegal mover loses every game, the crashing one all but those against it.
    ASSERT_EQ(listed.count("Crash") + listed.count("Illegal"), 2u) << text;
    EXPECT_EQ(listed.at("Illegal"), (wld{0, 6, 0})) << text;
    EXPECT_EQ(listed.at("Crash"), (wld{2, 4, 0})) << text;
}
