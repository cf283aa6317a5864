// The file, tab and clipboard commands through the whole program (headless: the null
// window backend without a display, whose clipboard lives in the program): new-tab
// counters, pasting FEN, EPD lines and PGN, copying, automatic pasting, "Save pgn as"
// with its overwrite question, and the recent files.
#include "configuration/engine_entry.h"
#include "configuration/engine_list.h"
#include "framework/core/string.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using shell_test::temp_folder;

namespace {

// Each test gets its own fixture object, so its own home folder, into which SetUp copies the
// program and its data. run() then starts that copy, driven by a script file, and the checks read
// back the log, config files and saved files it leaves there. A test may call run() more than once
// against the same home, so later runs see the files and config of earlier ones.
class file_commands : public ::testing::Test {
protected:
    // Copies the binary and its two data files from the build output into home before the test
    // body. copy_file gets no overwrite option, so it relies on home starting without them. A copy
    // error fails ASSERT_FALSE, a fatal failure in SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        // Only the file name is kept, extension included, so the copy in home has the built
        // program's name on each platform and run() can form its path as home plus that name.
        exe_name = fs::path(shell_test::program_path("orvane")).filename().string();
        std::error_code ec;
        for (const char* name : {exe_name.c_str(), "gui_data.zip", "bundle_config.dat"}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
    }
    // Passes nullptr for ORVANE_SCRIPT once a test ends, undoing what run() set in this process's
    // environment for the program it starts.
    void TearDown() override { shell_test::set_environment("ORVANE_SCRIPT", nullptr); }

    // Writes the script to home/script.txt, points ORVANE_SCRIPT at it and starts the copied
    // program with home as run_program's second argument; tests compare the returned int with 0. A
    // second call in one test overwrites script.txt, so each run executes only its own script.
    int run(const std::string& script)
    {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        return shell_test::run_program(home.dir() + "/" + exe_name, home.dir(), "", 120000);
    }
    // The program's log inside home: action_output cuts single actions out of it, and tests stream
    // it whole as the failure message.
    std::string log() const { return home.get("log/app.log"); }
    // The lines the driver wrote for the action on line n, up to its "ok".
    std::string action_output(int n) const
    {
        const std::string text = log();
        // The trailing ": " keeps apart actions whose numbers share a prefix: for n = 1 the search
        // is for "script: 1: ", which "script: 10: " does not contain.
        const std::string begin = "script: " + std::to_string(n) + ": ";
        size_t at = text.find(begin);
        // An action that never ran leaves no heading, so the result is empty and any holds() check
        // for text in it fails.
        if (at == std::string::npos)
            return std::string();
        // Steps past the heading line of the action itself, so the result starts at the first line
        // the action wrote.
        at = text.find('\n', at) + 1;
        const size_t end = text.find(begin + "ok", at);
        // Without the closing "script: n: ok" line, everything from the action's output to the end
        // of the log is returned.
        return end == std::string::npos ? text.substr(at) : text.substr(at, end - at);
    }

    // Home of every run: the copied program, script.txt, log/app.log, config/ with recent.json and
    // engines.json.gz, and the files tests put there or the program saves.
    temp_folder home{false};
    std::string exe_name;
};

using shell_test::holds;

// A quoted script word holding the text.
std::string quoted(const std::string& text)
{
    // Builds a script word that stays on one line: a backslash goes before each double quote and
    // backslash, and each line feed becomes the two characters backslash and n. For a"b, a line
    // feed, then c, the word is "a\"b\nc" with quotes around it; other characters pass through
    // unchanged.
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    }
    return out + "\"";
}

// White to move after 1. e4 e5 2. Nf3 Nc6, while fen_b holds only the two kings with Black to
// move, so a copied FEN shows at once which of the two was taken.
const char* const fen_a = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
const char* const fen_b = "8/8/8/4k3/8/8/4K3/8 b - - 0 1";

}  // namespace

TEST_F(file_commands, new_tab_counters_paste_and_copy)
{
    const std::string script = std::string("cmd cm_new_tab\n"            // 1
                                           "cmd cm_new_tab\n"            // 2
                                           "cmd cm_new_tab\n"            // 3
                                           "clipboard \"") + fen_a + "\"\n"  // 4
                               "cmd cm_paste_new\n"                      // 5
                               "cmd cm_close_tab\n"                      // 6
                               "cmd cm_new_tab\n"                        // 7
                               "dump tabs\n"                             // 8
                               "cmd cm_paste\n"                          // 9
                               "clipboard x\n"                           // 10
                               "cmd cm_copy_fen\n"                       // 11
                               "dump clipboard\n"                        // 12
                               "dump tabs\n"                             // 13
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    const std::string tabs = action_output(8);
    // The line feed after each title keeps a longer title that starts alike, such as new10, from
    // passing for new1.
    EXPECT_TRUE(holds(tabs, "title=new0\n")) << tabs;
    EXPECT_TRUE(holds(tabs, "title=new1\n")) << tabs;
    EXPECT_TRUE(holds(tabs, "title=new2\n")) << tabs;
    // new3 was closed; its number is not given again.
    EXPECT_FALSE(holds(tabs, "title=new3\n")) << tabs;
    EXPECT_TRUE(holds(tabs, "current=1 shown=1 title=new4\n")) << tabs;
    // The hand paste went to the scratchpad, whose FEN is copied.
    EXPECT_EQ(action_output(12), std::string("script: clipboard ") + fen_a + "\n");
    // kind=1 marks the scratchpad row here, while tabs opened from files show kind=0 in later
    // tests.
    EXPECT_TRUE(holds(action_output(13), "kind=1 current=1 shown=1 title=scratchpad\n")) << log();
}

TEST_F(file_commands, pasted_epd_lines_and_pgn_go_to_the_lists)
{
    // Two EPD lines: both indexed in the EPD list, the first sets the position.
    const std::string epd = std::string(fen_b) + " id \"one\";\n" + fen_a + " id \"two\";\n";
    const std::string pgn = "[Event \"pasted\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n"
                            "[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    const std::string script = "clipboard " + quoted(epd) + "\n"  // 1
                               "cmd cm_paste\n"               // 2
                               "wait_loaded 60\n"             // 3
                               "dump window main\n"           // 4
                               "cmd cm_copy_fen\n"            // 5
                               "dump clipboard\n"             // 6
                               "clipboard " + quoted(pgn) + "\n"  // 7
                               "cmd cm_paste_new\n"           // 8
                               "wait_loaded 60\n"             // 9
                               "dump window main\n"           // 10
                               "cmd cm_copy_pgn\n"            // 11
                               "dump clipboard\n"             // 12
                               "clipboard \"not a position\"\n"  // 13
                               "cmd cm_paste\n"               // 14
                               "wait_frames 5\n"              // 15
                               "dump messages\n"              // 16
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    // "state=2/2:" is how the main window dump shows the EPD list holding both pasted records.
    EXPECT_TRUE(holds(action_output(4), "state=2/2:")) << action_output(4);
    // The copied FEN is fen_b, the first EPD line, not fen_a from the second.
    EXPECT_EQ(action_output(6), std::string("script: clipboard ") + fen_b + "\n");
    // The pasted game opened in the new tab at once.
    const std::string copied = action_output(12);
    EXPECT_TRUE(holds(copied, "[White \"Ann\"]")) << copied;
    EXPECT_TRUE(holds(copied, "4. Qxf7# 1-0")) << copied;
}

TEST_F(file_commands, auto_paste_takes_a_new_text_once_and_a_hand_paste_stops_it)
{
    // The wait_log lines hold the script until the program has logged how it handled the new
    // clipboard text, since auto paste answers a clipboard change and not a script command;
    // copying earlier could read the scratchpad before it changed.
    const std::string script = std::string("cmd cm_auto_paste_fen\n")  // 1
                               + "clipboard \"" + fen_a + "\"\n"        // 2
                               "wait_log \"auto paste: set the scratchpad\" 60\n"  // 3
                               "cmd cm_copy_fen\n"                      // 4
                               "dump clipboard\n"                       // 5
                               "clipboard \"not a position\"\n"         // 6
                               "wait_log \"auto paste: the clipboard's new text is no position\" 60\n"  // 7
                               "cmd cm_copy_fen\n"                      // 8
                               "dump clipboard\n"                       // 9
                               "dump commands\n"                        // 10
                               "cmd cm_paste\n"                         // 11
                               "dump commands\n"                        // 12
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    EXPECT_EQ(action_output(5), std::string("script: clipboard ") + fen_a + "\n");
    // A text that is no position leaves the scratchpad as it was.
    EXPECT_EQ(action_output(9), std::string("script: clipboard ") + fen_a + "\n");
    EXPECT_TRUE(holds(action_output(10), "command cm_auto_paste_fen enabled=1 checked=1")) << log();
    EXPECT_TRUE(holds(action_output(12), "command cm_auto_paste_fen enabled=1 checked=0")) << log();
}

namespace {

// The first game carries the seven standard tags plus ECO, a comment and a variation; the second
// has a few tags and the result "*". The blank line before the second "[Event" is where the save
// test cuts out the first game.
const char* const two_games =
    "[Event \"club\"]\n[Site \"here\"]\n[Date \"2024.01.02\"]\n[Round \"1\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n"
    "[Result \"1-0\"]\n[ECO \"C20\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 {threat} Nf6 (3... g6) 4. Qxf7# 1-0\n\n"
    "[Event \"club\"]\n[White \"Cid\"]\n[Black \"Dan\"]\n[Result \"*\"]\n\n1. d4 d5 *\n";

// chessops reads both files as the same games (skipped without node and chessops).
void expect_same_games(const std::string& a, const std::string& b)
{
    const char* from_env = std::getenv("NODE_PATH");
    // NODE_PATH, when set and not empty, names the node_modules folder; otherwise a fixed folder
    // is tried.
    const std::string modules = from_env && *from_env ? from_env : "/opt/orvane-node/node_modules";
    // Without the chessops package or a runnable node the function returns with no check, and the
    // test then rests on its text checks alone.
    if (!fs::exists(modules + "/chessops/package.json") || std::system("node --version > /dev/null 2>&1") != 0)
        return;
    // The tool is found next to this source file through __FILE__, not next to the built program.
    const std::string tool = (fs::path(__FILE__).parent_path() / "tools" / "pgn_same_games.mjs").string();
    const std::string command = "NODE_PATH='" + modules + "' node '" + tool + "' '" + a + "' '" + b + "'";
    // Passes only when std::system returns 0 for the tool's run; the command is printed on failure
    // so it can be rerun by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

TEST_F(file_commands, save_pgn_as_writes_appends_and_overwrites)
{
    home.put("games.pgn", two_games);
    // The first game opens in the file's tab; saved to "copy" (".pgn" added).
    const std::string script = "open games.pgn\n"                          // 1
                               "wait_loaded 60\n"                          // 2
                               "cmd cm_save_game\n"                        // 3
                               "window \"Save pgn as\"\n"                  // 4
                               "file copy\n"                               // 5
                               "wait_file copy.pgn\n"                      // 6
                               "dump tabs\n"                               // 7
                               "cmd cm_save_game\n"                        // 8
                               "window \"Save pgn as\"\n"                  // 9
                               "file copy.pgn\n"                           // 10
                               "window \"Overwrite existing pgn?\"\n"      // 11
                               "press Cancel\n"                            // 12
                               "wait_closed \"Overwrite existing pgn?\"\n" // 13
                               "dump windows\n"                            // 14
                               "window \"Save pgn as\"\n"                  // 15
                               "file copy.pgn\n"                           // 16
                               "window \"Overwrite existing pgn?\"\n"      // 17
                               "press No\n"                                // 18
                               "wait_closed \"Save pgn as\"\n"             // 19
                               "quit\n";
    // Save to "copy" creates copy.pgn; the second save to copy.pgn raises the overwrite question,
    // where Cancel closes only the question; the third attempt answers No, which appends.
    ASSERT_EQ(run(script), 0) << log();
    const std::string game = home.get("copy.pgn");
    // The tab is named after its file now.
    EXPECT_TRUE(holds(action_output(7), "kind=0 current=1 shown=1 title=copy.pgn\n")) << log();
    // Cancel kept the file dialog open.
    EXPECT_TRUE(holds(action_output(14), "title=Save pgn as\n")) << log();
    // No appended: the old text, a line feed and the game again.
    const std::string appended = home.get("copy.pgn");
    // Cuts two_games just after the first game's last line feed, before the blank line and the
    // second "[Event", so first.pgn holds the first game alone as the reference.
    home.put("first.pgn", std::string(two_games).substr(0, std::string(two_games).find("\n\n[Event") + 1));
    const std::string first = home.get("first.pgn");
    ASSERT_FALSE(first.empty());
    // With a game text of L characters the file holds 2L + 1: for L = 300 the size is 601, half is
    // 300, and index 300 must be the line feed between the two copies.
    const size_t half = appended.size() / 2;
    EXPECT_EQ(appended[half], '\n') << appended;
    const std::string once = appended.substr(0, half);
    // This also proves both copies are the same text, so the game was written identically twice.
    EXPECT_EQ(appended, once + "\n" + once);
    home.put("once.pgn", once);
    // The saved game is compared with the source's first game as games, not as text.
    expect_same_games(home.dir() + "/first.pgn", home.dir() + "/once.pgn");
    // The saved file heads the recent files.
    const std::string recent = home.get("config/recent.json");
    // Both names are searched only after the "recent_files" key, so a mention elsewhere in the
    // file does not count; a copy.pgn missing from the list gives npos, which is never less than
    // the other position, and fails the check.
    const size_t list = recent.find("\"recent_files\"");
    ASSERT_NE(list, std::string::npos) << recent;
    EXPECT_LT(recent.find("copy.pgn", list), recent.find("games.pgn", list)) << recent;

    // Yes replaces the file with the game alone.
    const std::string again = "open games.pgn\n"
                              "wait_loaded 60\n"
                              "cmd cm_save_game\n"
                              "window \"Save pgn as\"\n"
                              "file copy.pgn\n"
                              "window \"Overwrite existing pgn?\"\n"
                              "press Yes\n"
                              "wait_closed \"Save pgn as\"\n"
                              "quit\n";
    // The second run uses the same home, so copy.pgn still holds the appended text, and Yes must
    // shrink it to the single game.
    ASSERT_EQ(run(again), 0) << log();
    EXPECT_EQ(home.get("copy.pgn"), once);
}

namespace {

// The engine names of a stored engine list, in order.
std::vector<std::string> engine_names(const std::string& file)
{
    std::vector<std::string> names;
    // The list is made by construct, held by add_ref and given back by release within this
    // function; a failed load leaves the vector empty, which fails the comparison that calls it.
    orvane::engine_list* list = orvane::engine_list::construct();
    list->add_ref();
    if (list->load(tessel::string(file.c_str())))
        for (const orvane::engine_entry& e : list->entries)
            names.push_back(e.name.c_str());
    orvane::engine_list::release(list);
    return names;
}

}  // namespace

TEST_F(file_commands, engine_list_imports_report_and_save_at_once)
{
    // Three engines, Velkor among them (the bundle has it already).
    home.put("engines.json",
             "[{\"name\":\"Velkor\",\"command\":\"velkor-sse42\",\"protocol\":\"uci\"},"
             "{\"name\":\"Alpha\",\"command\":\"alpha\",\"protocol\":\"uci\"},"
             "{\"name\":\"Beta\",\"command\":\"beta\",\"protocol\":\"xboard\"}]");
    // Text that is not JSON, handed to the second import to get the report for an unreadable file.
    home.put("notes.json", "this is not JSON");
    const std::string script = "wait_frames 2\n"                            // 1
                               "cmd cm_import_cute\n"                        // 2
                               "window \"Locate engines.json\"\n"          // 3
                               "file engines.json\n"                         // 4
                               "wait_window \"Import result\"\n"           // 5
                               "dump window \"Import result\"\n"           // 6
                               "window \"Import result\"\n"                // 7
                               "press Ok\n"                                  // 8
                               "cmd cm_import_banksia\n"                     // 9
                               "window \"Locate banksiaengines.json\"\n"   // 10
                               "file notes.json\n"                           // 11
                               "wait_window \"Import result\"\n"           // 12
                               "dump window \"Import result\"\n"           // 13
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    // Velkor is counted among the three found but not imported, so the report reads 2/3; the
    // unreadable file reports 0/0.
    EXPECT_TRUE(holds(action_output(6), "label enabled=1 state=- imported 2/3 engines\n")) << log();
    EXPECT_TRUE(holds(action_output(13), "label enabled=1 state=- imported 0/0 engines\n")) << log();
    // The stored list keeps the bundle's Velkor and Velkor AVX2 first and adds Alpha and Beta in
    // file order, with no second Velkor.
    EXPECT_EQ(engine_names(home.dir() + "/config/engines.json.gz"),
              (std::vector<std::string>{"Velkor", "Velkor AVX2", "Alpha", "Beta"}));
}

TEST_F(file_commands, recent_files_forget_only_files_that_are_gone)
{
    home.put("kept.pgn", "[Event \"x\"]\n\n1. e4 *\n");
    home.put("gone.pgn", "[Event \"y\"]\n\n1. d4 *\n");
    home.put("notes.txt", "not a chess file");
    // The first run puts both files in the recent files; gone.pgn, opened last, comes ahead of
    // kept.pgn.
    ASSERT_EQ(run("open kept.pgn\nopen gone.pgn\nquit\n"), 0) << log();
    // A file that is no chess file leads the recent files (as an older version could
    // have put it there); then notes.txt, gone.pgn, kept.pgn.
    std::string stored = home.get("config/recent.json");
    // The spacing in "\"recent_files\" : [" must match the stored JSON exactly; if it differs, the
    // assertion stops the test rather than editing the wrong place.
    const size_t list = stored.find("\"recent_files\" : [");
    ASSERT_NE(list, std::string::npos) << stored;
    // Inserting right after the list's '[' makes notes.txt the first entry, followed by its own
    // comma before the old first one.
    stored.insert(stored.find('[', list) + 1, "\"notes.txt\",");
    home.put("config/recent.json", stored);
    // gone.pgn is deleted only after the program listed it, so the list names a file that no
    // longer exists.
    fs::remove(fs::path(home.dir()) / "gone.pgn");
    const std::string script = "cmd cm_open_recent_file\n"     // 1
                               "window \"Recent files\"\n"   // 2
                               "dump window\n"                 // 3
                               "activate notes.txt\n"          // 4
                               "wait_closed \"Recent files\"\n"  // 5
                               "cmd cm_open_recent_file\n"     // 6
                               "window \"Recent files\"\n"   // 7
                               "activate gone.pgn\n"           // 8
                               "wait_closed \"Recent files\"\n"  // 9
                               "cmd cm_open_recent_file\n"     // 10
                               "window \"Recent files\"\n"   // 11
                               "dump window\n"                 // 12
                               "select notes.txt\n"            // 13
                               "key Del\n"                     // 14
                               "dump window\n"                 // 15
                               "activate kept.pgn\n"           // 16
                               "wait_closed \"Recent files\"\n"  // 17
                               "dump tabs\n"                   // 18
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    const std::string first = action_output(3);
    // The three rows are checked as one block, so their order and adjacency are both fixed.
    EXPECT_TRUE(holds(first, "script: row 0 notes.txt\nscript: row 1 gone.pgn\nscript: row 2 kept.pgn\n")) << first;
    // notes.txt did not open (no chess file) but exists: it stays; gone.pgn went.
    const std::string second = action_output(12);
    EXPECT_TRUE(holds(second, "script: row 0 notes.txt\nscript: row 1 kept.pgn\n")) << second;
    EXPECT_FALSE(holds(second, "gone.pgn")) << second;
    // Del removed notes.txt; the row below shows and opens its own file.
    const std::string third = action_output(15);
    EXPECT_TRUE(holds(third, "script: row 0 kept.pgn\n")) << third;
    EXPECT_FALSE(holds(third, "notes.txt")) << third;
    EXPECT_TRUE(holds(action_output(18), "current=1 shown=1 title=kept.pgn\n")) << log();
    const std::string recent = home.get("config/recent.json");
    EXPECT_TRUE(holds(recent, "kept.pgn")) << recent;
    EXPECT_FALSE(holds(recent, "notes.txt")) << recent;
    EXPECT_FALSE(holds(recent, "gone.pgn")) << recent;
}

TEST_F(file_commands, setup_board_keeps_its_state_and_follows_the_current_tab)
{
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string script = std::string("clipboard \"") + fen_a + "\"\n"  // 1
                               "cmd cm_paste_new\n"                          // 2
                               "cmd cm_setup_board\n"                        // 3
                               "window \"Setup board\"\n"                    // 4
                               "press current\n"                             // 5
                               "press Apply\n"                               // 6
                               "wait_closed \"Setup board\"\n"               // 7
                               "window main\n"                               // 8
                               "cmd cm_copy_fen\n"                           // 9
                               "dump clipboard\n"                            // 10
                               "cmd cm_new_tab\n"                            // 11
                               "cmd cm_setup_board\n"                        // 12
                               "window \"Setup board\"\n"                    // 13
                               "press Apply\n"                               // 14
                               "wait_closed \"Setup board\"\n"               // 15
                               "window main\n"                               // 16
                               "cmd cm_copy_fen\n"                           // 17
                               "dump clipboard\n"                            // 18
                               "cmd cm_new_tab\n"                            // 19
                               "cmd cm_setup_board\n"                        // 20
                               "window \"Setup board\"\n"                    // 21
                               "press current\n"                             // 22
                               "press Apply\n"                               // 23
                               "wait_closed \"Setup board\"\n"               // 24
                               "window main\n"                               // 25
                               "cmd cm_copy_fen\n"                           // 26
                               "dump clipboard\n"                            // 27
                               "dump tabs\n"                                 // 28
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    // Apply pasted the tab's position into the scratchpad, which became current.
    EXPECT_EQ(action_output(10), std::string("script: clipboard ") + fen_a + "\n");
    // The second use still holds the first one's position.
    EXPECT_EQ(action_output(18), std::string("script: clipboard ") + fen_a + "\n");
    // The third takes the then current tab's start position.
    EXPECT_EQ(action_output(27), "script: clipboard " + start + "\n");
    EXPECT_TRUE(holds(action_output(28), "kind=1 current=1 shown=1 title=scratchpad\n")) << log();
}

TEST_F(file_commands, open_file_opens_pgn_and_epd_files_in_tabs_with_their_lists)
{
    home.put("games.pgn", two_games);
    home.put("suite.epd", std::string(fen_a) + " id \"a\";\n" + fen_b + " id \"b\";\n");
    const std::string script = "cmd cm_open_file\n"         // 1
                               "window \"Open file\"\n"     // 2
                               "file games.pgn\n"           // 3
                               "cmd cm_open_file\n"         // 4
                               "window \"Open file\"\n"     // 5
                               "file suite.epd\n"           // 6
                               "wait_loaded 60\n"           // 7
                               "window main\n"              // 8
                               "dump window\n"              // 9
                               "cmd cm_copy_fen\n"          // 10
                               "dump clipboard\n"           // 11
                               "dump tabs\n"                // 12
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    const std::string tabs = action_output(12);
    // games.pgn keeps its tab but is no longer current once suite.epd has opened.
    EXPECT_TRUE(holds(tabs, "kind=0 current=0 shown=1 title=games.pgn\n")) << tabs;
    EXPECT_TRUE(holds(tabs, "kind=0 current=1 shown=1 title=suite.epd\n")) << tabs;
    // The EPD list holds both records and its first position is on the board.
    EXPECT_TRUE(holds(action_output(9), "state=2/2:")) << action_output(9);
    // suite.epd starts with fen_a, so that is the position on the board.
    EXPECT_EQ(action_output(11), std::string("script: clipboard ") + fen_a + "\n");
}

TEST_F(file_commands, an_epd_id_with_quotes_stays_one_tag)
{
    // The id runs from after "id " to the semicolon and holds double quotes and the text of a
    // second tag, so copying it unchanged into an Event tag would produce a separate White tag.
    home.put("odd.epd", std::string(fen_b) + " id ab\"] [White \"Mallory;\n");
    ASSERT_EQ(run("open odd.epd\nwait_loaded 60\ncmd cm_copy_pgn\ndump clipboard\nquit\n"), 0) << log();
    const std::string copied = action_output(4);
    EXPECT_TRUE(holds(copied, "[Event \"ab\\\\\"] [White \\\\\"Mallory\"]")) << copied;
    EXPECT_FALSE(holds(copied, "[White \"Mallory\"]")) << copied;
}

TEST_F(file_commands, a_document_that_does_not_load_leaves_no_tab_and_says_why)
{
    // One IO core: the long load of the big file holds it, so the second file dropped
    // with it is refused at once; quitting in the middle of the load ends at once.
    home.put("config/concurrency.json", "{\"core_budget\": 1, \"memory_budget\": 1000, \"io_core_budget\": 1}\n");
    const std::string game = "[Event \"e\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 "
                             "3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 1-0\n\n";
    // 100 << 20 is 104857600 bytes, 100 MiB; dividing by one game's length gives the whole copies
    // that fit, so big.pgn is just under 100 MiB and its load holds the IO core while small.pgn is
    // dropped.
    const int games = int((100 << 20) / game.size());
    std::string big;
    big.reserve(game.size() * size_t(games));
    for (int i = 0; i < games; ++i)
        big += game;
    home.put("big.pgn", big);
    big.clear();
    home.put("small.pgn", two_games);
    // A folder named like a PGN file, so open gets the path but cannot read it as a file.
    fs::create_directory(fs::path(home.dir()) / "folder.pgn");
    const std::string script = "drop big.pgn small.pgn\n" // 1
                               "dump tabs\n"              // 2
                               "dump messages\n"          // 3
                               "open folder.pgn\n"        // 4
                               "dump tabs\n"              // 5
                               "dump messages\n"          // 6
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    // big.pgn has its tab while its load is still running, and small.pgn has none.
    EXPECT_TRUE(holds(action_output(2), "title=big.pgn\n")) << action_output(2);
    EXPECT_FALSE(holds(action_output(2), "small.pgn")) << action_output(2);
    EXPECT_TRUE(holds(action_output(3), "out of scheduler budget to load small.pgn")) << action_output(3);
    EXPECT_FALSE(holds(action_output(5), "folder.pgn")) << action_output(5);
    EXPECT_TRUE(holds(action_output(6), "failed to open folder.pgn")) << action_output(6);
}

TEST_F(file_commands, navigation_buttons_step_through_the_current_game)
{
    home.put("games.pgn", two_games);
    // >> jumps to the game's end, < steps one move back, << goes to the start and > one move on;
    // each position is read back by copying its FEN.
    const std::string script = "cmd cm_show_navbar\n"                      // 1
                               "open games.pgn\n"                          // 2
                               "pgn 0\n"                                   // 3
                               "wait_frames 3\n"                           // 4
                               "press >>\n"                                // 5
                               "cmd cm_copy_fen\n"                         // 6
                               "dump clipboard\n"                          // 7
                               "press <\n"                                 // 8
                               "cmd cm_copy_fen\n"                         // 9
                               "dump clipboard\n"                          // 10
                               "press <<\n"                                // 11
                               "press >\n"                                 // 12
                               "cmd cm_copy_fen\n"                         // 13
                               "dump clipboard\n"                          // 14
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    // 4. Qxf7#, then back to 3... Nf6, then the start and one move on: 1. e4.
    EXPECT_TRUE(holds(action_output(7), "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4"))
        << action_output(7);
    // Back one from the mate is the position after 3... Nf6 with White to move. Its halfmove clock
    // 4 counts 2. Qh5, Nc6, 3. Bc4 and Nf6 since the pawn move 1... e5; the variation 3... g6 is
    // not entered.
    EXPECT_TRUE(holds(action_output(10), "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"))
        << action_output(10);
    EXPECT_TRUE(holds(action_output(14), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"))
        << action_output(14);
}

TEST_F(file_commands, a_saved_game_names_its_opening)
{
    // Each move is two square clicks, from and to: e2 then e4, c7 then c5, giving 1. e4 c5 on a
    // board that no file backs.
    const std::string script = "square e2\n"                   // 1
                               "square e4\n"                   // 2
                               "square c7\n"                   // 3
                               "square c5\n"                   // 4
                               "cmd cm_save_game\n"            // 5
                               "window \"Save pgn as\"\n"      // 6
                               "file game.pgn\n"               // 7
                               "wait_file game.pgn\n"          // 8
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    const std::string game = home.get("game.pgn");
    // The saved file is expected to name the opening with ECO B20 and an Opening tag starting with
    // Sicilian, beside the moves.
    EXPECT_TRUE(holds(game, "[ECO \"B20\"]")) << game;
    EXPECT_TRUE(holds(game, "[Opening \"Sicilian")) << game;
    EXPECT_TRUE(holds(game, "1. e4 c5")) << game;
}

TEST_F(file_commands, the_open_dialog_takes_absolute_and_relative_names_typed_with_enter)
{
    home.put("sub/games.pgn", two_games);
    home.put("sub/suite.epd", std::string(fen_a) + " id \"a\";\n");
    // The absolute path goes through quoted(), so any quote or backslash in home's folder is
    // escaped in the script word.
    const std::string absolute = home.dir() + "/sub/games.pgn";
    // Enter opens the typed name: first an absolute path, then one relative to home, then a name
    // of a file that is not there.
    const std::string script = "cmd cm_open_file\n"                   // 1
                               "window \"Open file\"\n"               // 2
                               "type " + quoted(absolute) + "\n"      // 3
                               "key Return\n"                         // 4
                               "wait_closed \"Open file\"\n"          // 5
                               "window main\n"                        // 6
                               "cmd cm_open_file\n"                   // 7
                               "window \"Open file\"\n"               // 8
                               "type sub/suite.epd\n"                 // 9
                               "key Return\n"                         // 10
                               "wait_closed \"Open file\"\n"          // 11
                               "window main\n"                        // 12
                               "cmd cm_open_file\n"                   // 13
                               "window \"Open file\"\n"               // 14
                               "type sub/missing.pgn\n"               // 15
                               "key Return\n"                         // 16
                               "dump windows\n"                       // 17
                               "dump messages\n"                      // 18
                               "key Escape\n"                         // 19
                               "wait_closed \"Open file\"\n"          // 20
                               "window main\n"                        // 21
                               "dump tabs\n"                          // 22
                               "quit\n";
    ASSERT_EQ(run(script), 0) << log();
    const std::string tabs = action_output(22);
    EXPECT_TRUE(holds(tabs, "title=games.pgn\n")) << tabs;
    EXPECT_TRUE(holds(tabs, "title=suite.epd\n")) << tabs;
    // A name that leads nowhere keeps the dialog open and says so.
    EXPECT_TRUE(holds(action_output(17), "title=Open file\n")) << action_output(17);
    // The message is checked in two parts, so whatever path text lies between "failed to open "
    // and the file name is allowed.
    EXPECT_TRUE(holds(action_output(18), "failed to open ")) << action_output(18);
    EXPECT_TRUE(holds(action_output(18), "missing.pgn")) << action_output(18);
}
