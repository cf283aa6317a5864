/*
 * Tests the check tool's path-norm, write-replace and vfs commands. files_folder gives each test
 * its own temporary directory, named from a steady_clock tick count, writes files into it and
 * removes the whole tree when the test ends. as_listed turns those paths into the form vfs ls
 * prints. The archive test mounts two zip files from the framework's io test data in order and
 * checks which mount supplies a name both of them hold.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed at the end.
struct files_folder {
    files_folder()
    {
        // The tick count makes the folder name differ from run to run.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // generic_string uses forward slashes, so at() can join with "/" and the paths compare
        // equal to what vfs ls prints, apart from the drive letter.
        dir = (fs::temp_directory_path() / ("orvane_check_files_" + std::to_string(stamp))).generic_string();
        fs::create_directories(dir);
    }
    ~files_folder()
    {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so the destructor cannot
        // throw.
        fs::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const
    {
        // Parent directories are created first, so nested names such as "theme_board/sub/c.json5"
        // work.
        fs::create_directories(fs::path(at(name)).parent_path());
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before any run_check reads it.
        std::ofstream(at(name), std::ios::binary) << bytes;
    }
    int entries() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++n;
        return n;
    }
    std::string dir;
};

// Listed names are normal paths: a drive letter is lower case.
std::string as_listed(std::string name)
{
    // Only a path longer than two characters, with ':' second and an upper-case letter first, is
    // changed. For example, "C:/Temp/x" becomes "c:/Temp/x", while "C:" and POSIX paths are
    // returned unchanged.
    if (name.size() > 2 && name[1] == ':' && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = char(name[0] - 'A' + 'a');
    return name;
}

}  // namespace

TEST(check_files, path_norm_prints_one_normal_form_per_line)
{
    // Expected results: backslashes become slashes and "." parts go, with the drive lower-cased.
    // Outer blanks and a trailing slash are trimmed. "a//b//c" keeps its first double slash but
    // merges the second. ".." removes the part before it, or stays when there is none. "c:/x/.."
    // keeps the root slash.
    check_result r = run_check("path-norm \"C:\\Games\\Data\\.\\x.pgn\" \" a/b/ \" a//b//c a/b/.. ../x \"c:/x/..\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "c:/Games/Data/x.pgn\na/b\na//b/c\na\n../x\nc:/\n");
}

TEST(check_files, write_replace_replaces_the_target_and_leaves_nothing_behind)
{
    files_folder folder;
    folder.put("t.txt", "old");
    check_result r = run_check("write-replace \"" + folder.at("t.txt") + "\" \"new text\"");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file_bytes(folder.at("t.txt")), "new text");
    // A single entry means only t.txt remains, with no temporary file beside it.
    EXPECT_EQ(folder.entries(), 1);

    // A folder in the target's place: the replacement fails and its temporary file goes.
    fs::create_directory(folder.at("d"));
    EXPECT_EQ(run_check("write-replace \"" + folder.at("d") + "\" x 2>&1").exit_code, 1);
    EXPECT_TRUE(fs::is_directory(folder.at("d")));
    // Two entries are t.txt and d, so the failed replacement left nothing behind.
    EXPECT_EQ(folder.entries(), 2);
}

TEST(check_files, vfs_reads_and_lists_disk_files)
{
    files_folder folder;
    folder.put("theme_board/a.json5", "{a}");
    folder.put("theme_board/b.json5", "{b}");
    folder.put("theme_board/sub/c.json5", "{c}");
    folder.put("theme_board/readme.txt", "r");
    check_result cat = run_check("vfs cat \"" + folder.at("theme_board/b.json5") + "\"");
    EXPECT_EQ(cat.exit_code, 0);
    EXPECT_EQ(cat.out, "{b}");
    EXPECT_EQ(run_check("vfs cat \"" + folder.at("missing") + "\" 2>&1").exit_code, 1);

    // The glob does not descend into sub and skips readme.txt. The two matches come out in name
    // order, one per line.
    check_result ls = run_check("vfs ls \"" + folder.at("theme_board/*.json5") + "\"");
    EXPECT_EQ(ls.exit_code, 0);
    EXPECT_EQ(ls.out, as_listed(folder.at("theme_board/a.json5")) + "\n" + as_listed(folder.at("theme_board/b.json5")) + "\n");
    // With -r the listing also reaches files in subfolders.
    check_result deep = run_check("vfs ls -r \"" + folder.at("theme_board/*.json5") + "\"");
    EXPECT_NE(deep.out.find(as_listed(folder.at("theme_board/sub/c.json5"))), std::string::npos);
}

TEST(check_files, vfs_reads_and_lists_mounted_archives)
{
    // ORVANE_TEST_DATA is a string macro supplied by the build. The relative steps climb from it
    // to the framework's io test data.
    const std::string archives = ORVANE_TEST_DATA "/../../../../framework/io/tests/data/vfs/";
    const std::string mounts = "vfs --mount \"" + archives + "first.zip\" --mount \"" + archives + "second.zip\" ";
    check_result cat = run_check(mounts + "cat fonts/x.txt");
    EXPECT_EQ(cat.exit_code, 0);
    // Both archives hold fonts/x.txt, and the later mount's copy is returned. A name found only in
    // the first archive is still readable.
    EXPECT_EQ(cat.out, "from second");
    EXPECT_EQ(run_check(mounts + "cat only_first.txt").out, "first only");
    check_result ls = run_check(mounts + "ls \"theme_board/*.json5\"");
    EXPECT_EQ(ls.exit_code, 0);
    // Names inside archives are listed relative to the archive root, with no mount path in front.
    EXPECT_EQ(ls.out, "theme_board/one.json5\ntheme_board/three.json5\n");
    check_result bad = run_check("vfs --mount \"" + archives + "missing.zip\" cat x 2>&1");
    EXPECT_EQ(bad.exit_code, 1);
    // A mount that cannot be opened ends the command with exit code 1 and this message before cat
    // runs.
    EXPECT_NE(bad.out.find("vfs: failed to mount"), std::string::npos);
}
