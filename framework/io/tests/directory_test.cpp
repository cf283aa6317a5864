/*
 * Tests the directory iterator: listing with and without the parent and link entries, completing a
 * relative folder against the current directory, reading link targets, reporting sizes beyond 32
 * bits, and decoding raw reparse records. The helper list() turns one iterator pass into a sorted,
 * space-joined string, so each expectation is a single comparison. Tests that change the process
 * current directory set it back at their end. Tests that need links or a sparse file skip where
 * the file system refuses to make them.
 */
#include "framework/io/directory.h"

#include "framework/io/file_system.h"
#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using tessel::dir_entry;
using tessel::dir_iterator;

namespace {

// "name/" for directories, "name@" for links, "name=SIZE" for files, sorted.
std::string list(const std::string& dir, uint16_t flags)
{
    dir_iterator it;
    // A folder that cannot be opened yields a marker string instead of a listing, so a failed
    // comparison shows a readable value.
    if (!it.open(tessel::path(dir.c_str()), flags))
        return "(cannot open)";
    std::vector<std::string> names;
    dir_entry e;
    while (it.next(e)) {
        std::string item = e.name.c_str();
        // A link to a folder gets both marks, "@" then "/", as in "link@/", and a link never shows
        // a size.
        if (e.is_reparse_point)
            item += "@";
        if (e.is_directory)
            item += "/";
        else if (!e.is_reparse_point)
            item += "=" + std::to_string(e.size);
        names.push_back(item);
    }
    // Sorting removes any dependence on the order in which the system returns entries.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

}  // namespace

TEST(dir_iterator, lists_files_and_folders_never_dot)
{
    io_test_folder folder("dir_list");
    folder.put("b.txt", "hello");
    folder.put("a.pgn", "");
    folder.put("sub/inner.txt", "x");
    std::filesystem::create_directory(folder.at("empty"));

    EXPECT_EQ(list(folder.dir(), 0), "a.pgn=0 b.txt=5 empty/ sub/");
    // "../" sorts first because '.' comes before every letter.
    EXPECT_EQ(list(folder.dir(), dir_iterator::keep_parent), "../ a.pgn=0 b.txt=5 empty/ sub/");
    // An empty folder has nothing but its parent entry.
    EXPECT_EQ(list(folder.at("empty"), 0), "");
    EXPECT_EQ(list(folder.at("empty"), dir_iterator::keep_parent), "../");

    dir_iterator it;
    ASSERT_TRUE(it.open(tessel::path(folder.dir().c_str()), 0));
    dir_entry e;
    // Each modification time must lie within a day of time(), which checks that it is counted in
    // seconds from the same epoch.
    const int64_t now = int64_t(std::time(nullptr));
    while (it.next(e))
        EXPECT_LT(std::llabs(e.modified - now), 24 * 3600) << e.name.c_str();
}

TEST(dir_iterator, missing_folder_and_full_paths)
{
    io_test_folder folder("dir_paths");
    dir_iterator it;
    EXPECT_FALSE(it.open(tessel::path(folder.at("missing").c_str()), 0));
    dir_entry e;
    // After a failed open the iterator has nothing to hand out.
    EXPECT_FALSE(it.next(e));

    // A relative folder is completed against the current directory.
    const tessel::path cwd = tessel::get_current_directory();
    ASSERT_TRUE(tessel::set_current_directory(tessel::path(folder.dir().c_str())));
    folder.put("sub/x.txt", "x");
    ASSERT_TRUE(it.open(tessel::path("sub"), 0));
    // The expected path is built from the absolute test folder, so full_path must have completed
    // "sub" against the current directory.
    EXPECT_STREQ(it.full_path("x.txt").c_str(), tessel::path((folder.dir() + "/sub/x.txt").c_str()).c_str());
    it.close();
    tessel::set_current_directory(cwd);
}

TEST(dir_iterator, links_are_listed_only_when_asked_for)
{
    io_test_folder folder("dir_links");
    folder.put("target/file.txt", "abc");
    std::error_code error;
    // The error_code overload reports a lack of link support or privilege instead of throwing, and
    // that report becomes a skip below.
    std::filesystem::create_directory_symlink(folder.at("target"), folder.at("link"), error);
    if (error)
        GTEST_SKIP() << "no directory links here: " << error.message();
    // With no flags the link is left out, even though it points at a folder.
    EXPECT_EQ(list(folder.dir(), 0), "target/");
    EXPECT_EQ(list(folder.dir(), dir_iterator::keep_reparse_points), "link@/ target/");
    // Listing through the link lists the target.
    EXPECT_EQ(list(folder.at("link"), 0), "file.txt=3");

    tessel::string link(folder.at("link").c_str());
    // read_link_target rewrites its argument in place with the link's target, and it returns false
    // for a path that is no link.
    ASSERT_TRUE(tessel::read_link_target(link));
    EXPECT_EQ(tessel::path(link), tessel::path(folder.at("target").c_str()));
    tessel::string plain(folder.at("target/file.txt").c_str());
    EXPECT_FALSE(tessel::read_link_target(plain));
}

TEST(dir_iterator, a_file_of_four_gibibytes_reports_its_size)
{
    io_test_folder folder("dir_big");
    folder.put("big.bin", "");
    std::error_code error;
    // 4294967296 is one more than the largest 32-bit unsigned value, so a size kept in 32 bits
    // would show as 0.
    std::filesystem::resize_file(folder.at("big.bin"), 4294967296ull, error);
    if (error)
        GTEST_SKIP() << "no sparse 4 GiB file here: " << error.message();
    EXPECT_EQ(list(folder.dir(), 0), "big.bin=4294967296");
}

namespace {

// A reparse-point record: tag, data length, reserved, the four name words, the flags
// word of a symbolic link, then the path buffer holding the substitute name.
std::string reparse_record(uint32_t tag, const std::u16string& name, int offset_shift = 0)
{
    std::string r;
    // Each value is written as two little-endian bytes, low byte first.
    auto u16 = [&r](uint32_t v) {
        r += char(v & 0xFF);
        r += char(v >> 8 & 0xFF);
    };
    u16(tag & 0xFFFF);
    u16(tag >> 16);
    u16(0);
    u16(0);
    // With shift 2 and the name "C:\x" (8 bytes), the substitute name spans bytes 2 to 10 of an
    // 8-byte path buffer.
    u16(uint32_t(offset_shift));       // substitute name offset
    u16(uint32_t(name.size() * 2));    // substitute name length
    u16(uint32_t(name.size() * 2));    // print name offset
    u16(0);
    // Only the symbolic-link tag gets the extra flags word, so its path buffer starts four bytes
    // later than a junction's.
    if (tag == 0xA000000C) {
        u16(0);
        u16(0);
    }
    for (char16_t c : name)
        u16(c);
    return r;
}

}  // namespace

TEST(reparse_target, reads_links_and_junctions_and_rejects_the_rest)
{
    struct row {
        uint32_t tag;
        std::u16string name;
        int shift;
        bool ok;
        const char* target;
    };
    const row rows[] = {
        {0xA0000003, u"\\??\\C:\\engines\\x", 0, true, "C:\\engines\\x"},  // junction
        {0xA000000C, u"\\??\\D:\\data", 0, true, "D:\\data"},             // symbolic link
        {0xA000000C, u"..\\rel", 0, true, "..\\rel"},
        {0xA0000003, u"C:\\x", 2, false, ""},  // name runs past the record
        {0x80000017, u"C:\\x", 0, false, ""},  // another kind of reparse point
    };
    for (const row& r : rows) {
        const std::string record = reparse_record(r.tag, r.name, r.shift);
        tessel::string target;
        EXPECT_EQ(tessel::reparse_target(reinterpret_cast<const uint8_t*>(record.data()), record.size(), target),
                  r.ok);
        if (r.ok) {
            EXPECT_STREQ(target.c_str(), r.target);
        }
    }
    tessel::string target;
    // A buffer only four bytes long must be rejected.
    EXPECT_FALSE(tessel::reparse_target(reinterpret_cast<const uint8_t*>("\x03\x00\x00\xA0"), 4, target));
}
