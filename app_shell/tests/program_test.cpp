// The whole program, started with ORVANE_SCRIPT in a fresh folder beside copies of the
// program and its archives (headless: the null window backend without a display).
#include "framework/core/ref_counted.h"
#include "framework/io/file.h"
#include "framework/io/file_lock.h"
#include "framework/io/zip_archive.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using shell_test::temp_folder;
using tessel::file_lock;

namespace {

// Each test starts in a fresh home folder holding copies of the program, gui_data.zip and
// bundle_config.dat taken from ORVANE_BIN_DIR.
class program_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        exe_name = fs::path(shell_test::program_path("orvane")).filename().string();
        std::error_code ec;
        for (const char* name : {exe_name.c_str(), "gui_data.zip", "bundle_config.dat"}) {
            fs::copy_file(fs::path(ORVANE_BIN_DIR) / name, fs::path(home.dir()) / name, ec);
            // A failed copy stops the test here, before the program is run.
            ASSERT_FALSE(ec) << name << ": " << ec.message();
        }
    }
    // Cleared so the script path of one test does not leak into the next test or into other
    // programs started later.
    void TearDown() override { shell_test::set_environment("ORVANE_SCRIPT", nullptr); }

    // Runs the copied program with the script (in the home folder) from the folder.
    int run(const std::string& script, const std::string& folder, const std::string& arguments = "")
    {
        home.put("script.txt", script);
        shell_test::set_environment("ORVANE_SCRIPT", (home.dir() + "/script.txt").c_str());
        return shell_test::run_program(home.dir() + "/" + exe_name, folder, arguments, 120000);
    }
    // Always read from the home folder, which is where the logs go even when the program starts
    // elsewhere.
    std::string log() const { return home.get("log/app.log"); }

    temp_folder home{false};
    std::string exe_name;
};

using shell_test::holds;

}  // namespace

TEST_F(program_run, first_run_unpacks_every_member_and_a_second_start_nothing)
{
    // The log echoes each script line as "N: command", then any output, then "N: ok", with N the
    // script line number.
    ASSERT_EQ(run("wait_frames 2\ndump tabs\nquit\n", home.dir()), 0) << log();
    EXPECT_TRUE(home.exists("config"));
    EXPECT_TRUE(home.exists("log"));
    EXPECT_TRUE(home.exists("tournaments"));
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: started\n")) << text;
    EXPECT_TRUE(holds(text, "script: 2: dump tabs\nscript: tab id=1 kind=1 current=1 shown=1 title=scratchpad\n"
                            "script: 2: ok\n")) << text;
    EXPECT_TRUE(holds(text, "script: 3: quit\nscript: 3: ok\n")) << text;

    // Every member of the bundle, byte for byte.
    tessel::strong_ref<tessel::file> in =
        tessel::make_ref<tessel::file>(tessel::string((home.dir() + "/bundle_config.dat").c_str()), 1, 7);
    tessel::strong_ref<tessel::zip_archive> zip = tessel::make_ref<tessel::zip_archive>();
    // Opens the bundle as a zip archive to list and read every member.
    ASSERT_TRUE(zip->open_stream_held(tessel::strong_ref<tessel::stream>(in.get()), false));
    ASSERT_GT(zip->entry_count(), 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < zip->entry_count(); ++i) {
        const std::string name = zip->entry(i)->name.c_str();
        names.push_back(name);
        tessel::strong_ref<tessel::stream> member(zip->open_member(zip->entry(i)->name, nullptr));
        ASSERT_TRUE(member);
        tessel::array<uint8_t> bytes;
        ASSERT_TRUE(tessel::stream::read_all(*member, bytes, 0, 1 << 26));
        // Each member must have been unpacked into the home folder under its own name with
        // identical bytes.
        EXPECT_EQ(home.get(name), std::string(reinterpret_cast<const char*>(bytes.data), size_t(bytes.count))) << name;
    }
    zip->close();

    // With every member deleted, a second start must still unpack nothing.
    for (const std::string& name : names)
        fs::remove(fs::path(home.dir()) / name);
    ASSERT_EQ(run("quit\n", home.dir()), 0) << log();
    for (const std::string& name : names)
        EXPECT_FALSE(home.exists(name)) << name;
}

TEST_F(program_run, started_elsewhere_works_beside_the_executable)
{
    temp_folder elsewhere(false);
    // Started from another folder, the program keeps config and log beside the executable and
    // creates neither in the working folder.
    ASSERT_EQ(run("quit\n", elsewhere.dir()), 0) << log();
    EXPECT_TRUE(home.exists("config/engines.json.gz"));
    EXPECT_TRUE(home.exists("log/app.log"));
    EXPECT_FALSE(elsewhere.exists("config"));
    EXPECT_FALSE(elsewhere.exists("log"));
}

TEST_F(program_run, command_line_files_open_as_tabs_in_order)
{
    home.put("a.pgn", "[Event \"x\"]\n\n1. e4 *\n");
    home.put("B.PGN", "[Event \"y\"]\n\n1. d4 *\n");
    home.put("suite.Epd", "8/8/8/8/8/8/8/K6k w - - id \"x\";\n");
    home.put("notes.txt", "hello\n");
    home.put("xa b.pgn", "[Event \"z\"]\n\n1. c4 *\n");
    // Text glued to a quoted run stays with it: x"a b.pgn" names "xa b.pgn".
    ASSERT_EQ(run("dump tabs\nquit\n", home.dir(), "a.pgn B.PGN a.pgn notes.txt missing.pgn suite.Epd x\"a b.pgn\""), 0)
        << log();
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: tab id=1 kind=1 current=0 shown=1 title=scratchpad\n"
                            "script: tab id=2 kind=0 current=0 shown=1 title=a.pgn\n"
                            "script: tab id=3 kind=0 current=0 shown=1 title=B.PGN\n"
                            "script: tab id=4 kind=0 current=0 shown=1 title=suite.Epd\n"
                            "script: tab id=5 kind=0 current=1 shown=1 title=xa b.pgn\n"))
        << text;
    EXPECT_TRUE(holds(text, "unknown filename extension: notes.txt\n")) << text;
    const std::string recent = home.get("config/recent.json");
    const size_t epd = recent.find("suite.Epd"), a = recent.find("a.pgn");
    // The later-opened suite.Epd comes before a.pgn in the recent list.
    EXPECT_TRUE(epd != std::string::npos && a != std::string::npos && epd < a) << recent;
}

TEST_F(program_run, script_errors_end_with_exit_code_3)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"cmd cm_no_such_command\nquit\n", "script: 1: error unknown command cm_no_such_command"},
        {"wait_log \"never written\" 0.2\nquit\n", "script: 1: error no log line holds never written in time"},
        {"dump tabs\nfrobnicate\n", "script: 2: error unknown action frobnicate"},
        {"wait \"open\n", "script: error line 1: unterminated quote"},
        // The scratchpad's board takes 1. e4, then no black pawn reaches e4.
        {"move e2 e4 10\nmove e7 e4 10\nquit\n", "script: 2: error the board did not take the move e7 e4"},
        {"move e2 e9\nquit\n", "script: 1: error usage: move <from> <to> [seconds]"},
    };
    for (const auto& c : cases) {
        // Each error ends the program with exit code 3 and logs the line number with the reason.
        EXPECT_EQ(run(c.script, home.dir()), 3) << c.script;
        EXPECT_TRUE(holds(log(), c.message)) << log();
    }
}

TEST_F(program_run, tabs_and_layout_commands)
{
    // Three tabs briefly exist; closing the current one leaves new0 current, and the final
    // wait_log waits for the layout 3 command to show as checked.
    const char* script =
        "cmd cm_new_tab\ncmd cm_new_tab\ncmd cm_close_tab\ndump tabs\n"
        "cmd cm_layout_3\ncmd cm_show_graph\ndump commands\n"
        "wait_log \"script: command cm_layout_3 enabled=1 checked=1\"\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: tab id=1 kind=1 current=0 shown=1 title=scratchpad\n"
                            "script: tab id=2 kind=0 current=1 shown=1 title=new0\n"
                            "script: 4: ok\n"))
        << text;
    EXPECT_TRUE(holds(text, "script: command cm_show_graph enabled=1 checked=0 caption=Show graph dock\n")) << text;
    EXPECT_TRUE(holds(text, "not available yet") == false) << text;
    // The layout change is written at exit, into layout 3 only.
    const std::string layout = home.get("config/layout.json");
    // Layout 3 is written as active_layout 2, so the stored value counts layouts from zero.
    EXPECT_TRUE(holds(layout, "\"active_layout\" : 2")) << layout;
    EXPECT_TRUE(holds(layout, "0.349999994039535")) << layout;
}

TEST_F(program_run, an_unreadable_tour_file_is_reported_in_red)
{
    home.put("bad.tour", "not a tournament");
    // A tour file that cannot be read leaves only the scratchpad tab open.
    ASSERT_EQ(run("open bad.tour\nwait_frames 2\ndump messages\ndump tabs\nquit\n", home.dir()), 0) << log();
    const std::string text = log();
    // Level 5 is the level this test and the other red reports expect.
    EXPECT_TRUE(holds(text, "script: message level=5 failed to load tournament file bad.tour\n")) << text;
    EXPECT_TRUE(holds(text, "script: 4: dump tabs\nscript: tab id=1 kind=1 current=1 shown=1 title=scratchpad\n"
                            "script: 4: ok\n"))
        << text;
}

// A ".tour" file left empty by a creation that stopped before its first save (killed,
// or a full disk): opened, it is reported in red as never saved; a new tournament of
// its name takes it over without asking to overwrite it, and saves it.
TEST_F(program_run, an_empty_tour_file_is_no_tournament)
{
    home.put("empty.tour", "");
    // An empty fresh.tour already sits where the new tournament from fresh.json will save.
    home.put("tournaments/fresh.tour", "");
    home.put("fresh.json", "{\"name\":\"fresh\",\"file\":\"fresh\",\"settings\":{\"type\":\"round_robin\","
                           "\"cycles\":1,\"start_paused\":true,\"participants\":[\"a\",\"b\"]}}");
    ASSERT_EQ(run("open empty.tour\nwait_frames 2\ndump messages\nstart_tournament fresh.json\nwait_frames 2\n"
                  "dump windows\ndump tabs\nquit\n",
                  home.dir()),
              0)
        << log();
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: message level=5 tournament file empty.tour was never saved (it is empty)\n"))
        << text;
    EXPECT_FALSE(holds(text, "failed to load tournament file")) << text;
    EXPECT_FALSE(holds(text, "Overwrite existing tournament?")) << text;
    // A tab of kind 4 must exist.
    EXPECT_TRUE(holds(text, " kind=4 ")) << text;  // the tournament's tab
    EXPECT_TRUE(holds(text, " title=fresh\n")) << text;
    // The empty file has been overwritten by the save.
    EXPECT_NE(home.get("tournaments/fresh.tour"), "");
}

// A ".tour" file another run holds is refused before it is read, in red; once free it
// is read (and this one refused as damaged).
TEST_F(program_run, a_tour_file_another_run_holds_is_refused)
{
    home.put("held.tour", "not a tournament");
    file_lock other;
    // The lock file is the tour path plus ".lock"; while another holder has it, the program
    // refuses the tour before reading it.
    ASSERT_EQ(other.acquire(tessel::string((home.dir() + "/held.tour.lock").c_str())), file_lock::locked);
    ASSERT_EQ(run("open held.tour\nwait_frames 2\ndump messages\nquit\n", home.dir()), 0) << log();
    std::string text = log();
    EXPECT_TRUE(holds(text, "script: message level=5 tournament file held.tour is in use\n")) << text;
    EXPECT_FALSE(holds(text, "failed to load tournament file")) << text;
    // The refused file is left untouched.
    EXPECT_EQ(home.get("held.tour"), "not a tournament");

    other.release();
    // With the lock released, the same file is read and fails as damaged.
    ASSERT_EQ(run("open held.tour\nwait_frames 2\ndump messages\nquit\n", home.dir()), 0) << log();
    text = log();
    EXPECT_TRUE(holds(text, "script: message level=5 failed to load tournament file held.tour\n")) << text;
}

TEST_F(program_run, damaged_settings_files_are_kept_and_told_once)
{
    // Valid JSON whose values have the wrong type; appearance.json below is not JSON at all.
    const std::string adjudication = R"({"adjudication": [{"adjudication": {"draw_enabled": "yes"}}]})";
    home.put("config/adjudication.json", adjudication);
    home.put("config/appearance.json", "{ broken");
    ASSERT_EQ(run("wait_frames 2\ndump messages\nquit\n", home.dir()), 0) << log();
    std::string text = log();
    EXPECT_TRUE(holds(text, "kept unreadable config/appearance.json as config/appearance.json.bak\n")) << text;
    // The two kinds of damage get different messages, both at level 4.
    EXPECT_TRUE(holds(text, "script: message level=4 kept config/appearance.json as config/appearance.json.bak: it "
                            "could not be read, the defaults are used\n"))
        << text;
    EXPECT_TRUE(holds(text, "script: message level=4 kept config/adjudication.json as config/adjudication.json.bak: "
                            "it held values of the wrong type or too many entries, the defaults are used for them\n"))
        << text;
    EXPECT_EQ(home.get("config/adjudication.json.bak"), adjudication);
    EXPECT_EQ(home.get("config/appearance.json.bak"), "{ broken");

    // The files written in their place read whole: the next start has nothing to say.
    ASSERT_EQ(run("wait_frames 2\ndump messages\nquit\n", home.dir()), 0) << log();
    text = log();
    EXPECT_FALSE(holds(text, "kept")) << text;
    EXPECT_FALSE(holds(text, "script: message")) << text;
    EXPECT_EQ(home.get("config/adjudication.json.bak"), adjudication);
}

TEST_F(program_run, keys_and_clicks_take_the_user_paths)
{
    // Alt-3 switches the layout and Ctrl-W closes the new tab; then a second new tab is opened and
    // the scratchpad's tab button is pressed.
    const char* script =
        "cmd cm_new_tab\nkey Alt-3\nkey Ctrl-W\nwait_frames 2\ndump tabs\n"
        "cmd cm_new_tab\npress scratchpad\ndump tabs\ndump window\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    // The tab closed with Ctrl-W is gone, leaving the scratchpad current.
    EXPECT_TRUE(holds(text, "script: 5: dump tabs\nscript: tab id=1 kind=1 current=1 shown=1 title=scratchpad\n"
                            "script: 5: ok\n"))
        << text;
    EXPECT_TRUE(holds(text, "script: 8: dump tabs\nscript: tab id=1 kind=1 current=1 shown=1 title=scratchpad\n"
                            "script: tab id=3 kind=0 current=0 shown=1 title=new1\n"))
        << text;
    // The pressed scratchpad button shows state 1 and the new1 button state 0.
    EXPECT_TRUE(holds(text, "script: widget button enabled=1 state=1 scratchpad\n"
                            "script: widget button enabled=1 state=0 new1\n"))
        << text;
    // Alt-3 left layout 3 active, stored as 2.
    EXPECT_TRUE(holds(home.get("config/layout.json"), "\"active_layout\" : 2")) << home.get("config/layout.json");
}

TEST_F(program_run, the_driver_toggles_check_boxes_on_their_box_and_knows_windows_by_their_title)
{
    // Each toggle flips the box once; the numbers name the script lines of the dumps.
    const char* script =
        "cmd cm_new_game\nwindow \"New game\"\nwait_frames 3\n"
        "toggle \"Start from actual position\"\ndump window\n"  // 4, 5
        "toggle \"Start from actual position\"\ndump window\n"  // 6, 7
        "close\nwindow main\ncmd cm_settings\nwindow Settings\nselect Engines\nwait_frames 2\n"
        "press +\nwindow \"Engine details\"\ndump windows\n"  // 14-16: a window with a title and no name
        "press Cancel\nwait_closed \"Engine details\"\nwindow Settings\nclose\nwindow main\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    const size_t first = text.find("script: 5: dump window\n"), second = text.find("script: 7: dump window\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    const std::string box = "script: widget check enabled=1 state=";
    // The checked state must show between the first dump and the second, and the unchecked one
    // after the second.
    EXPECT_LT(text.find(box + "1 Start from actual position\n", first), second) << text;
    EXPECT_NE(text.find(box + "0 Start from actual position\n", second), std::string::npos) << text;
    // Either modality is accepted for the engine details window; only its title is matched.
    EXPECT_TRUE(holds(text, "script: window modal=0 title=Engine details\nscript: 16: ok\n") ||
                holds(text, "script: window modal=1 title=Engine details\nscript: 16: ok\n"))
        << text;
}

TEST_F(program_run, layout_commands_change_only_the_active_layout)
{
    // Moves is toggled twice and ends where it started; the later commands work on layout 2, which
    // is active from then on.
    const char* script =
        "cmd cm_show_moves\ncmd cm_show_moves\ncmd cm_layout_2\ncmd cm_show_graph\ncmd cm_show_navbar\n"
        "cmd cm_full_reset_layout\ncmd cm_show_analysis\ncmd cm_reset_layout\ndump commands\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: command cm_show_moves enabled=1 checked=1 ")) << text;
    EXPECT_TRUE(holds(text, "script: command cm_show_graph enabled=1 checked=1 ")) << text;
    EXPECT_TRUE(holds(text, "script: command cm_show_navbar enabled=1 checked=0 ")) << text;
    EXPECT_TRUE(holds(text, "script: command cm_show_analysis enabled=1 checked=0 ")) << text;
    EXPECT_TRUE(holds(text, "script: command cm_layout_2 enabled=1 checked=1 ")) << text;
    // Per layout in file order: the first keeps everything, the second ends with its
    // bottom dock hidden after the full reset.
    const std::string file = home.get("config/layout.json");
    std::vector<std::string> analysis;
    for (size_t at = file.find("\"analysis_dock_visible\""); at != std::string::npos;
         at = file.find("\"analysis_dock_visible\"", at + 1))
        analysis.push_back(file.substr(at, file.find(',', at) - at));
    // One entry per layout in the file, eight in all.
    ASSERT_EQ(analysis.size(), 8u) << file;
    EXPECT_EQ(analysis[0], "\"analysis_dock_visible\" : true");
    EXPECT_EQ(analysis[1], "\"analysis_dock_visible\" : false");
    EXPECT_EQ(analysis[2], "\"analysis_dock_visible\" : true");
}

TEST_F(program_run, info_windows_analysis_dump_and_the_driver_s_set_and_pgn)
{
    // Two games; "pgn 1" later picks the second one, so games count from zero.
    home.put("two.pgn", "[White \"First\"]\n[Black \"X\"]\n[Result \"*\"]\n\n1. e4 *\n\n"
                        "[White \"Second\"]\n[Black \"Y\"]\n[Result \"*\"]\n\n1. d4 d5 *\n");
    const char* script =
        "cmd cm_scheduler\nwait_window \"Scheduler info\"\ndump window\npress Ok\nwait_closed \"Scheduler info\"\n"
        "cmd cm_donate\nwait_window About\ndump windows\nclose About\nwait_closed About\n"
        "cmd cm_help\nwait_window Help\nclose Help\nwait_closed Help\n"
        "dump analysis\n"
        "open two.pgn\npgn 1\ndump game\n"
        "cmd cm_setup_board\nwait_window \"Setup board\"\n"
        "set FEN: \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"\nset Fifty: 12\ndump window\ntype 75\nkey Backspace\nkey Return\ndump window\nclose\nwait_closed \"Setup board\"\n"
        "quit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    EXPECT_TRUE(holds(text, "script: window title=Scheduler info\n")) << text;
    EXPECT_TRUE(holds(text, "script: widget label enabled=1 state=- Active tasks:0\n")) << text;
    EXPECT_TRUE(holds(text, "script: widget label enabled=1 state=- Cores: 0/")) << text;
    EXPECT_TRUE(holds(text, "script: widget label enabled=1 state=- Memory (MB): 0/")) << text;
    EXPECT_TRUE(holds(text, "script: window modal=1 title=About\n")) << text;
    EXPECT_TRUE(holds(text, "script: analysis running=0 reserved=none\n")) << text;
    EXPECT_TRUE(holds(text, "script: pgn [White \"Second\"]\n")) << text;
    EXPECT_TRUE(holds(text, "script: widget edit enabled=1 state=- 4k3/8/8/8/8/8/4P3/4K3 w - - 12 1\n")) << text;
    // Setting Fifty to 12 shows at once in the FEN edit field and in the spin box.
    EXPECT_TRUE(holds(text, "script: widget spin enabled=1 state=12 12\n")) << text;
    // Typed over the selected value, one character taken back, Return: 7.
    EXPECT_TRUE(holds(text, "script: widget edit enabled=1 state=- 4k3/8/8/8/8/8/4P3/4K3 w - - 7 1\n")) << text;
    EXPECT_TRUE(holds(text, "script: widget spin enabled=1 state=7 7\n")) << text;
    // No command in this script may hit the not-available path.
    EXPECT_FALSE(holds(text, "not available yet: cm_")) << text;
}

TEST_F(program_run, the_debug_console_opens_once_and_keeps_its_lines)
{
    const char* script =
        "cmd cm_debug_console\nwait_window \"Debug console\"\ncmd cm_debug_console\nwait_frames 2\ndump windows\n"
        "close \"Debug console\"\nwait_closed \"Debug console\"\n"
        "cmd cm_debug_console\nwait_window \"Debug console\"\ndump window\nclose\nwait_closed \"Debug console\"\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();
    // The second cm_debug_console opens no second console: the dump lists only the main window and
    // one console.
    EXPECT_TRUE(holds(text, "script: 5: dump windows\nscript: window modal=0 title=orvane\n"
                            "script: window modal=1 title=Debug console\nscript: 5: ok\n"))
        << text;
    // The second opening shows the lines logged before it and while it was closed
    // (the script's own lines among them, more than a dozen by then).
    const size_t at = text.find("script: window title=Debug console\nscript: widget list enabled=1 state=");
    ASSERT_NE(at, std::string::npos) << text;
    // Reads the number after "state=" on the console's list widget line, which is its row count.
    const int rows = std::atoi(text.c_str() + text.find("state=", at) + 6);
    EXPECT_GT(rows, 12) << text;
}

namespace {

// One "script: rect KIND X Y W H TEXT" line of a dump.
struct shown_rect {
    std::string kind, text;
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

// The rectangles the dump of script line `line` printed.
std::vector<shown_rect> rects_of(const std::string& text, int line)
{
    std::vector<shown_rect> out;
    // The dump's header names the script line; the rect lines after it belong to it until the
    // first line that does not start with the rect prefix.
    const std::string head = "script: " + std::to_string(line) + ": dump rects\n";
    size_t at = text.find(head);
    // A missing dump yields an empty list, which places_of then reports as zero of each.
    if (at == std::string::npos)
        return out;
    at += head.size();
    const std::string prefix = "script: rect ";
    while (text.compare(at, prefix.size(), prefix) == 0) {
        const size_t end = text.find('\n', at);
        std::istringstream in(text.substr(at + prefix.size(), end - at - prefix.size()));
        shown_rect r;
        in >> r.kind >> r.x >> r.y >> r.w >> r.h;
        std::getline(in >> std::ws, r.text);
        out.push_back(r);
        at = end + 1;
    }
    return out;
}

// The rectangles of a kind (and text, when given).
std::vector<shown_rect> find_rects(const std::vector<shown_rect>& all, const std::string& kind,
                                   const char* text = nullptr)
{
    std::vector<shown_rect> out;
    for (const shown_rect& r : all)
        if (r.kind == kind && (!text || r.text == text))
            out.push_back(r);
    return out;
}

// The shown tab's players bar, board and the "Moves" page button of the right column.
struct tab_places {
    shown_rect players, board, moves;
    bool material = false;  // the material line is shown
    std::string error;
};

tab_places places_of(const std::string& text, int line)
{
    tab_places p;
    const std::vector<shown_rect> all = rects_of(text, line);
    const std::vector<shown_rect> players = find_rects(all, "ui_players"), boards = find_rects(all, "ui_board"),
                                  moves = find_rects(all, "button", "Moves");
    // Exactly one players bar, one board and one Moves button must be shown, otherwise error names
    // the counts and the places stay empty.
    if (players.size() != 1 || boards.size() != 1 || moves.size() != 1) {
        p.error = "dump " + std::to_string(line) + ": " + std::to_string(players.size()) + " players bars, " +
                  std::to_string(boards.size()) + " boards, " + std::to_string(moves.size()) + " move pages";
        return p;
    }
    p.players = players[0];
    p.board = boards[0];
    p.moves = moves[0];
    // Both players' names (the scratchpad's and a new tab's "Human") in the bar.
    int names = 0;
    for (const shown_rect& r : find_rects(all, "label", "Human"))
        names += r.x >= p.players.x && r.right() <= p.players.right() && r.y >= p.players.y &&
                 r.bottom() <= p.players.bottom();
    if (names != 2)
        p.error = "dump " + std::to_string(line) + ": " + std::to_string(names) + " names in the players bar";
    const std::vector<shown_rect> material = find_rects(all, "label", "material +0");
    p.material = !material.empty();
    // The material line must start at or below the bottom of the board.
    if (p.material && material[0].y < p.board.bottom())
        p.error = "the material line is not under the board";
    return p;
}

}  // namespace

TEST_F(program_run, the_players_bar_and_material_line_sit_where_the_settings_say)
{
    // Each trailing number is the script line of that row's commands, as passed to places_of.
    const char* script =
        "wait_frames 2\ndump rects\n"                                                      // 1, 2
        "cmd cm_settings\nwindow Settings\nselect Appearance\nwait_frames 2\n"              // 3-6
        "toggle \"Players above board\"\nwindow main\nwait_frames 2\ndump rects\n"          // 7-10
        "cmd cm_new_tab\nwait_frames 2\ndump rects\n"                                       // 11-13
        "window Settings\nselect General\nwait_frames 2\ntoggle \"Material info\"\n"        // 14-17
        "window main\nwait_frames 2\ndump rects\n"                                          // 18-20
        "window Settings\ntoggle \"Material info\"\nselect Appearance\nwait_frames 2\n"     // 21-24
        "toggle \"Players above board\"\nwindow main\nwait_frames 2\ndump rects\n"          // 25-28
        "window Settings\nclose\nwait_closed Settings\nquit\n";
    ASSERT_EQ(run(script, home.dir()), 0) << log();
    const std::string text = log();

    // Clear: the names at the top of the right column, above the move list, and the
    // board up to the top of its own column, with the material line under it.
    const tab_places side = places_of(text, 2);
    ASSERT_EQ(side.error, "") << text;
    EXPECT_GE(side.players.x, side.board.right());
    EXPECT_EQ(side.players.x, side.moves.x);
    EXPECT_LE(side.players.bottom(), side.moves.y);
    // The bar and the board start at the same height, so no band is left above the board.
    EXPECT_EQ(side.players.y, side.board.y) << "a blank band above the board";
    EXPECT_TRUE(side.material);

    // Set: right above the board at once, as wide as it, and the move list takes the
    // bar's room in the right column; a tab opened afterwards does the same (the tab
    // bar, shown with two tabs, moves everything down).
    for (int line : {10, 13}) {
        const tab_places above = places_of(text, line);
        ASSERT_EQ(above.error, "") << text;
        EXPECT_EQ(above.players.x, above.board.x) << line;
        EXPECT_EQ(above.players.w, above.board.w) << line;
        EXPECT_EQ(above.players.bottom(), above.board.y) << line;
        EXPECT_LT(above.moves.y, above.board.bottom()) << line;
    }
    const tab_places above = places_of(text, 10);
    EXPECT_EQ(above.players.y, side.players.y);
    EXPECT_LT(above.moves.y, side.moves.y);

    // "Material info" off: no material line, the board grows into its row.
    const tab_places bare = places_of(text, 20);
    ASSERT_EQ(bare.error, "") << text;
    EXPECT_FALSE(bare.material);
    // Both dumps have two tabs, so the tab bar does not affect the comparison of board heights.
    EXPECT_GT(bare.board.h, places_of(text, 13).board.h);

    // Both back: the bar returns to the right column and the line under the board.
    const tab_places back = places_of(text, 28);
    ASSERT_EQ(back.error, "") << text;
    EXPECT_EQ(back.players.x, back.moves.x);
    EXPECT_EQ(back.players.y, back.board.y);
    EXPECT_LE(back.players.bottom(), back.moves.y);
    EXPECT_TRUE(back.material);
}
