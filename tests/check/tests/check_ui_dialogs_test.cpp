// orvane-check's dialog commands: dir-watch against real folders, list-drives and
// list-special-folders (under Wine: Wine's drives, Z: among them), and ui-snapshot
// scenes of the file dialog and the msgbox script command.
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each instance owns a fresh folder under the system temp directory, named with a random suffix so
// that runs side by side do not collide, and removes it with all its contents when destroyed.
// Errors are collected in error codes and ignored, so neither creation nor removal throws.
struct dialogs_dir {
    fs::path path;
    dialogs_dir()
    {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / ("orvane-check-dialogs-" + std::to_string(std::random_device{}()));
        fs::create_directories(path, ec);
    }
    ~dialogs_dir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // An empty name gives the folder itself; generic_string uses forward slashes on every
    // platform, and the tests compare the watcher's output against that spelling.
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
    void write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the bytes as given, so "\n" is not turned into "\r\n" on Windows, and
        // the file sizes shown in the dialog rows stay at 1234 and 10.
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Runs dir-watch on the folder with the options while `change` runs every 200 ms on
// another thread until the command ends (the watcher's start-up time is unknown, so
// changes keep coming).
check_result watch_while(const std::string& spelled, const std::string& options,
                         void (*change)(const dialogs_dir&, int), const dialogs_dir& dir)
{
    // Atomic because the changer thread reads it while this thread sets it once the command
    // returns.
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // The first change comes 200 ms in, then one every 200 ms; i counts the changes so the
        // callback can pick a different action on each call.
        for (int i = 0; !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            change(dir, i);
        }
    });
    check_result r = run_check("dir-watch " + options + " \"" + spelled + "\"");
    // The changer must be stopped and joined before returning: its lambda holds references to
    // `done`, `dir` and `change`.
    done.store(true);
    changer.join();
    return r;
}

TEST(check_ui_dialogs, dir_watch_reports_the_folder_as_spelled_and_not_its_subfolders)
{
    dialogs_dir dir;
    std::error_code ec;
    fs::create_directories(dir.path / "sub", ec);
    // A trailing slash is added unless one is already there, so the test checks that the report
    // repeats that exact spelling rather than a normalised path.
    const std::string spelled = dir.file("") + (dir.file("").back() == '/' ? "" : "/");

    // Only the subfolder changes: nothing is reported.
    check_result quiet = watch_while(spelled, "--ms 3000", [](const dialogs_dir& d, int i) {
        // Only sub/f0, sub/f1 and sub/f2 are written, in turn, so for the whole 3000 ms the
        // watcher must print nothing beyond "started".
        d.write("sub/f" + std::to_string(i % 3), std::to_string(i));
    }, dir);
    ASSERT_EQ(quiet.exit_code, 0) << quiet.out;
    EXPECT_EQ(quiet.out, "started\n");

    // Files created, written, renamed and deleted in the folder itself: the command ends
    // at its fourth report, or after a minute without them.
    check_result busy = watch_while(spelled, "--ms 60000 --changes 4", [](const dialogs_dir& d, int i) {
        std::error_code e;
        // One cycle of four calls creates a.pgn, appends to it, renames it to b.pgn and deletes
        // b.pgn; the next cycle creates a.pgn again, so every call changes the watched folder
        // itself.
        switch (i % 4) {
        case 0: d.write("a.pgn", "1"); break;
        case 1: std::ofstream(d.path / "a.pgn", std::ios::app) << "more"; break;
        case 2: fs::rename(d.path / "a.pgn", d.path / "b.pgn", e); break;
        default: fs::remove(d.path / "b.pgn", e); break;
        }
    }, dir);
    ASSERT_EQ(busy.exit_code, 0) << busy.out;
    std::vector<std::string> lines = lines_of(busy.out);
    // "started" plus the four reports that --changes 4 waits for gives at least five lines.
    ASSERT_GE(lines.size(), 5u) << busy.out;
    EXPECT_EQ(lines[0], "started");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "change " + spelled);
}

TEST(check_ui_dialogs, dir_watch_fails_on_a_missing_folder)
{
    dialogs_dir dir;
    check_result r = run_check("dir-watch --ms 100 \"" + dir.file("missing") + "\"");
    EXPECT_EQ(r.exit_code, 1);
    // The whole output must be exactly this line; nothing else may be printed for a missing
    // folder.
    EXPECT_EQ(r.out, "start failed\n");
}

TEST(check_ui_dialogs, places_list_the_roots_and_special_folders)
{
    check_result drives = run_check("list-drives");
    ASSERT_EQ(drives.exit_code, 0);
    std::vector<std::string> lines = lines_of(drives.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines)
        EXPECT_NE(l.find('\t'), std::string::npos) << l;
    // Linux offers "/" first; Windows (Wine) one line per drive letter, Z: among them.
    const bool windows = lines[0].size() >= 2 && lines[0][1] == ':';
    if (windows) {
        bool z = false;
        for (const std::string& l : lines)
            z |= l.rfind("Z:", 0) == 0 && l.size() >= 4 && l.compare(l.size() - 4, 4, "\tZ:/") == 0;
        EXPECT_TRUE(z) << drives.out;
    } else {
        EXPECT_EQ(lines[0], "/\t/");
    }
    check_result specials = run_check("list-special-folders");
    ASSERT_EQ(specials.exit_code, 0);
    for (const std::string& l : lines_of(specials.out)) {
        // With no tab, substr takes the whole line as the name; the check below then reports the
        // missing tab.
        std::string name = l.substr(0, l.find('\t'));
        EXPECT_TRUE(name == "Documents" || name == "Pictures" || name == "Desktop") << l;
        EXPECT_NE(l.find('\t'), std::string::npos);
    }
}

// Writes the scene and the event script into the folder and runs ui-snapshot on them, which saves
// its image to out.pam there and prints its log to standard output.
check_result run_scene(const dialogs_dir& dir, const std::string& scene, const std::string& events)
{
    dir.write("scene.json", scene);
    dir.write("events.txt", events);
    return run_check("ui-snapshot \"" + dir.file("scene.json") + "\" \"" + dir.file("out.pam") + "\" --events \"" +
                     dir.file("events.txt") + "\"");
}

TEST(check_ui_dialogs, file_dialog_scene_rows_sorting_prompt_and_result)
{
    dialogs_dir dir;
    std::error_code ec;
    fs::create_directories(dir.path / "files" / "z", ec);
    // a.pgn is 1234 bytes, shown grouped as "1 234", and b.pgn is 10 bytes; a.pgn is then dated 48
    // hours back so that sorting by date swaps the two.
    dir.write("files/a.pgn", std::string(1234, 'x'));
    dir.write("files/b.pgn", "0123456789");
    fs::last_write_time(dir.path / "files" / "a.pgn", fs::file_time_type::clock::now() - std::chrono::hours(48), ec);
    const std::string folder = dir.file("files");
    const std::string scene = "{ \"size\": [800, 450], \"root\": { \"type\": \"file_dialog\", \"name\": \"dlg\", "
                              "\"mode\": 5, \"filter_text\": \"pgn files|*.pgn\", \"dir\": \"" + folder + "\" } }";
    // Each "rows" step lists four rows ("..", z, a.pgn, b.pgn), so two listings give eight; after
    // the date sort, row 2 is b.pgn, and double-clicking that existing file opens the overwrite
    // prompt.
    const std::string events = "frame 2\n"
                               "rows dlg.files\n"
                               "click @dlg/sort_date\n"
                               "frame 1\n"
                               "rows dlg.files\n"
                               "dblclick @dlg.files/2\n"
                               "frame 2\n"
                               "dump\n"
                               "click @overwrite.msg/button1\n"
                               "frame 2\n"
                               "set dlg.name text \"new.pgn\"\n"
                               "click @dlg/ok\n"
                               "frame 2\n";
    check_result r = run_scene(dir, scene, events);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> lines = lines_of(r.out);
    auto index_of = [&lines](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    // By name, then by date (b.pgn is the newer); sizes grouped, dates shown.
    std::vector<std::string> rows;
    for (const std::string& l : lines)
        if (l.rfind("dlg.files row ", 0) == 0)
            rows.push_back(l);
    // rows[0] to rows[3] are the listing by name and rows[4] to rows[7] the listing by date.
    ASSERT_EQ(rows.size(), 8u) << r.out;
    EXPECT_EQ(rows[0], "dlg.files row 0 \"..\" \"\" tag=0");
    EXPECT_EQ(rows[1].rfind("dlg.files row 1 \"z\" \"<dir>    ", 0), 0u);
    EXPECT_EQ(rows[2].rfind("dlg.files row 2 \"a.pgn\" \"1 234    ", 0), 0u);
    EXPECT_EQ(rows[3].rfind("dlg.files row 3 \"b.pgn\" \"10    ", 0), 0u);
    EXPECT_EQ(rows[6].rfind("dlg.files row 2 \"b.pgn\" ", 0), 0u);
    EXPECT_EQ(rows[7].rfind("dlg.files row 3 \"a.pgn\" ", 0), 0u);
    EXPECT_NE(rows[7].find(" tag=2"), std::string::npos);
    // The double click on b.pgn asks; Cancel keeps the dialog; a new name is the result.
    EXPECT_TRUE(has_line(r.out, "opened overwrite"));
    EXPECT_TRUE(has_line(r.out, "closed overwrite"));
    // The message box the dialog opened itself shows with its title.
    EXPECT_GE(index_of("window overwrite title=\"File already exists\" "), 0) << r.out;
    const std::string result = "dlg result \"" + folder + "/new.pgn\"";
    int at = index_of("dlg result ");
    ASSERT_GE(at, 0) << r.out;
    // Windows folders come back with a lower-case drive letter.
    std::string got = lines[size_t(at)], want = result;
    // Both sides are folded to lower case so that a drive letter returned in lower case still
    // matches.
    for (char& c : got)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : want)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(got, want);
    // OK with a new name closes the dialog's main window as well.
    EXPECT_TRUE(has_line(r.out, "closed main"));
}

TEST(check_ui_dialogs, msgbox_command_opens_a_modal_box_and_logs_its_result)
{
    dialogs_dir dir;
    const std::string scene = "{ \"size\": [800, 600], \"root\": { \"type\": \"spacer\", \"name\": \"empty\" } }";
    // Kind 4 with an edit field and a two-line text joined by "\r\n"; the typed "abc" comes back
    // with the result when button1 is clicked, and the second box, kind 1, closes on button0.
    const std::string events = "msgbox 4 \"first\\r\\nsecond\" edit\n"
                               "frame 1\n"
                               "dump\n"
                               "type \"abc\"\n"
                               "click @msgbox.msg/button1\n"
                               "frame 1\n"
                               "msgbox 1 \"done\"\n"
                               "frame 1\n"
                               "click @msgbox.msg/button0\n"
                               "frame 1\n";
    check_result r = run_scene(dir, scene, events);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has_line(r.out, "opened msgbox"));
    EXPECT_NE(r.out.find("window msgbox title=\"msgbox\" screen="), std::string::npos) << r.out;
    // The box opens at 450 by 250, active and modal, over the 800 by 600 scene.
    EXPECT_NE(r.out.find(" size=450,250 active=1 modal=1 "), std::string::npos);
    EXPECT_NE(r.out.find("msgbox.msg messagebox rect=0,0,450,250 vis=1 flags=0x80000400 kind=4"), std::string::npos);
    for (const char* part : {"msgbox.msg.button0 part", "msgbox.msg.button2 part", "msgbox.msg.edit part",
                             "msgbox.msg.line0 part", "msgbox.msg.line1 part", "msgbox.msg.line2 part"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_TRUE(has_line(r.out, "msgbox.msg result 4 \"abc\""));
    EXPECT_TRUE(has_line(r.out, "msgbox.msg result 1"));
    EXPECT_TRUE(has_line(r.out, "closed msgbox"));
}

}  // namespace
