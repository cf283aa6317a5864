/*
 * Tests the virtual file system's lookup order and its file streams on real folders: files beside
 * the program, the current folder, mounted zip archives and mounted folders. The vfs_disk fixture
 * gives each test a fresh current folder and a unique name (tag_) under the program folder,
 * records log output, and cleans both up. The vfs instance is shared by the whole process, so
 * tests mount their own copies under new names. stored_zip builds small archives whose member
 * names start with tag_, so files written beside the program under the same names are removed
 * afterwards.
 */
#include "framework/io/vfs.h"

#include "framework/core/core_init.h"
#include "framework/core/crc32.h"
#include "framework/core/logger.h"
#include "framework/io/file_system.h"
#include "framework/io/zip_keys.h"
#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace tessel;

namespace {

struct log_recorder {
    std::vector<std::string> messages;
    // Each message is stored as "<level> <text>", the form that count() compares against, for
    // example "5 vfs: failed to open ...".
    void receive(int level, text_ref message)
    {
        messages.push_back(std::to_string(level) + " " + std::string(message.text, size_t(message.length)));
    }
    // The callback is bound to this recorder, so the recorder must stay alive while the callback
    // is registered with the logger.
    log_callback callback()
    {
        log_callback c;
        c.bind_method<&log_recorder::receive>(this);
        return c;
    }
    int count(const std::string& text) const
    {
        // Counts exact matches only; a message that merely contains the text is not counted.
        int n = 0;
        for (const auto& m : messages)
            n += m == text;
        return n;
    }
};

std::string read_all_text(stream& s)
{
    std::string out;
    char buffer[300];
    int32_t done = 0;
    // Stops at the first failed read or at a successful read of zero bytes; a failure partway
    // through keeps what was read but gives no sign of the error.
    while (s.read(buffer, sizeof buffer, done) && done > 0)
        out.append(buffer, size_t(done));
    return out;
}

std::string open_and_read(const std::string& name)
{
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    // Returns the marker "<missing>" when open fails, so a missing file is told apart from an
    // empty one.
    if (!f->open(string(name.c_str()), file_read, 7))
        return "<missing>";
    return read_all_text(*f);
}

// A folder beside the test program (where the virtual file system looks first), and a
// second folder made the current one; both removed at the end.
class vfs_disk : public ::testing::Test {
protected:
    // core_init runs once before any test in the suite, and core_shutdown after the last one.
    static void SetUpTestSuite() { core_init(); }
    static void TearDownTestSuite() { core_shutdown(); }

    void SetUp() override
    {
        old_cwd_ = get_current_directory();
        // cwd_ was created during fixture construction, which happens before SetUp, so it can
        // become the current folder the vfs searches.
        ASSERT_TRUE(set_current_directory(path(cwd_.dir().c_str())));
        app_dir_ = std::string(vfs::app_folder().c_str());
        ASSERT_FALSE(app_dir_.empty());
        // The tag comes from cwd_'s unique folder name, so names beside the program do not clash
        // between tests or runs, and TearDown can remove them together.
        tag_ = "vfs_test_" + std::filesystem::path(cwd_.dir()).filename().generic_string();
        logger::instance()->add_callback(log_.callback());
    }
    void TearDown() override
    {
        logger::instance()->remove_callback(log_.callback());
        // The old current folder is restored here; cwd_ itself is removed later, when the fixture
        // object is destroyed.
        set_current_directory(old_cwd_);
        std::error_code ignored;
        // Only the tag folder is removed; anything put beside the program outside it stays.
        std::filesystem::remove_all(app_dir_ + "/" + tag_, ignored);
    }

    // Writes a file beside the program, under this test's own folder name.
    void put_beside_app(const std::string& name, const std::string& bytes)
    {
        std::filesystem::path p(app_dir_ + "/" + name);
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.string().c_str(), "wb");
        // On failure ASSERT_NE returns from this void helper, skipping the write.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    io_test_folder cwd_{"vfs_cwd"};
    path old_cwd_;
    std::string app_dir_;
    std::string tag_;
    log_recorder log_;
};

}  // namespace

TEST_F(vfs_disk, names_beside_the_program_come_before_the_current_folder)
{
    const std::string name = tag_ + "/fonts/a.txt";
    cwd_.put(name, "current folder");
    // So far only the current folder has the file.
    EXPECT_EQ(open_and_read(name), "current folder");
    put_beside_app(name, "beside the program");
    EXPECT_EQ(open_and_read(name), "beside the program");
    // A leading dot segment or Windows separators still find the disk files.
    EXPECT_EQ(open_and_read("./" + name), "beside the program");
    // A name that exists only in the current folder is still found there.
    cwd_.put(tag_ + "/only_here.txt", "here");
    EXPECT_EQ(open_and_read(tag_ + "/only_here.txt"), "here");
}

TEST_F(vfs_disk, an_absolute_name_is_never_put_under_the_program_folder)
{
    cwd_.put("real.txt", "the named file");
    std::string absolute = cwd_.at("real.txt");
    ASSERT_TRUE(path(absolute.c_str()).is_absolute());
    // A decoy where joining the absolute name onto the program folder would lead.
    std::string joined = std::string(path(app_dir_.c_str()).append_cstr(absolute.c_str()).c_str());
    // (Only where the joined name can exist: not with a drive letter inside.)
    if (joined.compare(0, app_dir_.size(), app_dir_) == 0 && joined.size() > app_dir_.size() + 1 &&
        joined.find(':', app_dir_.size()) == std::string::npos) {
        // The decoy's first segment becomes tag_, so TearDown removes the decoy from beside the
        // program.
        std::string relative = joined.substr(app_dir_.size() + 1);
        tag_ = relative.substr(0, relative.find('/'));
        put_beside_app(relative, "decoy");
    }
    // The absolute name must reach the real file, not the decoy under the program folder.
    EXPECT_EQ(open_and_read(absolute), "the named file");
}

TEST_F(vfs_disk, a_missing_name_is_logged_once)
{
    const std::string name = tag_ + "/missing.txt";
    // Level 5 followed by the text, in log_recorder's "<level> <text>" form.
    const std::string message = "5 vfs: failed to open " + name;
    EXPECT_EQ(open_and_read(name), "<missing>");
    EXPECT_EQ(open_and_read(name), "<missing>");
    // The second failure to open the same name is not logged again.
    EXPECT_EQ(log_.count(message), 1);
    // A mount, even a failed one, starts the record afresh.
    EXPECT_FALSE(vfs::instance()->mount(string((tag_ + "/no_such.zip").c_str()), nullptr, true));
    // After the failed mount the same miss is logged once more, making two.
    EXPECT_EQ(open_and_read(name), "<missing>");
    EXPECT_EQ(log_.count(message), 2);
}

TEST_F(vfs_disk, disk_files_read_through_a_buffer)
{
    cwd_.put("data.txt", "0123456789");
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    // Disk files refuse write access: open fails and leaves the stream closed, with no caps and
    // reads giving -1.
    EXPECT_FALSE(f->open(string("data.txt"), file_read | file_write, 7));
    EXPECT_EQ(f->caps(), 0);
    EXPECT_EQ(f->read_byte(), -1);
    ASSERT_TRUE(f->open(string("data.txt"), file_read, 7));
    EXPECT_FALSE(f->is_member());
    EXPECT_EQ(f->caps() & (stream_open | stream_readable | stream_buffered | stream_writable),
              stream_open | stream_readable | stream_buffered);
    EXPECT_EQ(f->size(), 10);
    EXPECT_EQ(f->read_byte(), '0');
    EXPECT_EQ(f->read_byte(), '1');
    // unread_byte steps back one byte, so char_count drops from 2 to 1 and returns to 2 on the
    // next read.
    f->unread_byte('1');
    EXPECT_EQ(f->char_count(), 1);
    EXPECT_EQ(f->read_byte(), '1');
    EXPECT_EQ(f->char_count(), 2);
    EXPECT_TRUE(f->seek(7, stream::from_start));
    EXPECT_EQ(f->tell(), 7);
    // Seeking to 7 of the 10 bytes leaves "789".
    EXPECT_EQ(read_all_text(*f), "789");
    EXPECT_TRUE(f->at_end());
    int32_t done = 0;
    EXPECT_FALSE(f->write("x", 1, done));
    // clone() returns null for this disk file.
    EXPECT_EQ(f->clone(), nullptr);
    EXPECT_TRUE(std::string(f->name().c_str()).find("data.txt") != std::string::npos);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(f->caps(), 0);
    // Closing an already closed file still reports success.
    EXPECT_TRUE(f->close());
}

TEST_F(vfs_disk, listings_find_each_disk_name_once)
{
    const std::string folder = tag_ + "/theme_board";
    put_beside_app(folder + "/b.json5", "b");
    put_beside_app(folder + "/both.json5", "app");
    put_beside_app(folder + "/sub/deep.json5", "deep");
    cwd_.put(folder + "/a.json5", "a");
    cwd_.put(folder + "/both.json5", "cwd");
    cwd_.put(folder + "/notes.txt", "n");

    array<string> names;
    vfs::instance()->list_files(names, string((folder + "/*.json5").c_str()), false);
    std::vector<std::string> got;
    for (const string& n : names)
        got.push_back(n.c_str());
    // The three names are b and both from beside the program and a from the current folder. The
    // current folder's both.json5 is dropped as a repeat, notes.txt does not match, and sub is not
    // searched.
    ASSERT_EQ(got.size(), 3u);
    // Beside the program first (in the order the disk gives), then the current folder.
    std::vector<std::string> app_part(got.begin(), got.begin() + 2);
    // The disk's order of the program-folder names is not fixed, so they are compared after
    // sorting.
    std::sort(app_part.begin(), app_part.end());
    EXPECT_EQ(app_part, (std::vector<std::string>{folder + "/b.json5", folder + "/both.json5"}));
    EXPECT_EQ(got[2], folder + "/a.json5");

    vfs::instance()->list_disk_files(names, string((folder + "/*.json5").c_str()), true);
    // The recursive disk listing gives b, both, sub/deep and a, with both counted once.
    EXPECT_EQ(names.count, 4);
    vfs::instance()->list_files(names, string((folder + "/*.txt").c_str()), true);
    ASSERT_EQ(names.count, 1);
    EXPECT_STREQ(names[0].c_str(), (folder + "/notes.txt").c_str());
    // A folder that does not exist gives an empty list, and names no longer holds the earlier
    // result.
    vfs::instance()->list_files(names, string((tag_ + "/nothing/*").c_str()), true);
    EXPECT_EQ(names.count, 0);
}

namespace {

// Little-endian, the byte order of zip header fields.
void put16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8 & 0xff);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip archive of stored members, for names that must be unique to one test run.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string body, directory;
    for (const auto& [name, data] : members) {
        const uint32_t crc = crc32_update(data.data(), data.size(), 0);
        // The offset of this member's local header, which its central directory entry records.
        const uint32_t offset = uint32_t(body.size());
        put32(body, 0x04034b50);
        // Local header: version needed 10, no flags, method 0 (stored), zero time and date, then
        // the CRC and both sizes, which are equal because nothing is compressed.
        put16(body, 10);
        put16(body, 0);
        put16(body, 0);
        put32(body, 0);
        put32(body, crc);
        put32(body, uint32_t(data.size()));
        put32(body, uint32_t(data.size()));
        put16(body, uint32_t(name.size()));
        put16(body, 0);
        body += name + data;
        // The central directory entry repeats the local header's fields and adds the ones below.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, uint32_t(data.size()));
        put32(directory, uint32_t(data.size()));
        put16(directory, uint32_t(name.size()));
        put32(directory, 0);  // extra and comment lengths
        put32(directory, 0);  // disk, internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name;
    }
    std::string out = body + directory;
    // End of central directory record: zero disk numbers, both member counts, the directory size,
    // and the directory offset. The offset equals the body size because the directory directly
    // follows the members. The record has no comment.
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, uint32_t(body.size()));
    put16(out, 0);
    return out;
}

// Tests mount copies of these files, not the files themselves.
std::string fixture(const char* name) { return std::string(ORVANE_TEST_DATA) + "/vfs/" + name; }

// Wraps list_files so that results compare in order as a std::vector.
std::vector<std::string> listed(const std::string& pattern, bool recursive)
{
    array<string> names;
    vfs::instance()->list_files(names, string(pattern.c_str()), recursive);
    std::vector<std::string> out;
    for (const string& n : names)
        out.push_back(n.c_str());
    return out;
}

}  // namespace

TEST_F(vfs_disk, archives_come_after_the_program_folder_and_the_last_mounted_first)
{
    // Mount names are this test's own copies, so they are new to the process-wide vfs.
    std::filesystem::copy_file(fixture("first.zip"), cwd_.at("first.zip"));
    std::filesystem::copy_file(fixture("second.zip"), cwd_.at("second.zip"));
    // Before any mount the name is unknown.
    EXPECT_EQ(open_and_read("only_first.txt"), "<missing>");
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("first.zip").c_str()), nullptr, true));
    EXPECT_EQ(open_and_read("only_first.txt"), "first only");
    EXPECT_EQ(open_and_read("fonts/x.txt"), "from first");
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("second.zip").c_str()), nullptr, true));
    // second.zip, mounted last, wins for fonts/x.txt; names only in first.zip still resolve.
    EXPECT_EQ(open_and_read("fonts/x.txt"), "from second");
    EXPECT_EQ(open_and_read("only_first.txt"), "first only");

    // A mount name is taken once.
    EXPECT_FALSE(vfs::instance()->mount(string(cwd_.at("second.zip").c_str()), nullptr, true));
    // A level-4 warning, logged exactly once.
    EXPECT_EQ(log_.count("4 vfs: " + cwd_.at("second.zip") + " already mounted!"), 1);

    // Archive names are exact: "./only_first.txt" misses the entry, while the disk
    // lookups still normalise.
    EXPECT_EQ(open_and_read("./only_first.txt"), "<missing>");
    cwd_.put("only_first.txt", "on disk");
    // The disk lookup normalises "./only_first.txt" to the new file in the current folder. The
    // plain name still finds the archive entry, since archives are searched before the current
    // folder.
    EXPECT_EQ(open_and_read("./only_first.txt"), "on disk");
    EXPECT_EQ(open_and_read("only_first.txt"), "first only");
    // Beside the program beats every archive.
    const std::string font = tag_ + "/fonts/f.ttf";
    // The member name starts with tag_, so the file later put beside the program under that name
    // is removed in TearDown.
    cwd_.put("third.zip", stored_zip({{font, "from the archive"}}));
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("third.zip").c_str()), nullptr, true));
    EXPECT_EQ(open_and_read(font), "from the archive");
    put_beside_app(font, "beside the program");
    EXPECT_EQ(open_and_read(font), "beside the program");

    // Listings: archive names first (last mounted first), each once, folders skipped,
    // sub-folders only when recursive; then the disk.
    cwd_.put("theme_board/disk.json5", "d");
    cwd_.put("theme_board/one.json5", "also in the archives");
    // Archive names come first, last mounted first, then the disk; theme_board/one.json5 on disk
    // is not repeated.
    EXPECT_EQ(listed("theme_board/*.json5", false),
              (std::vector<std::string>{"theme_board/one.json5", "theme_board/three.json5", "theme_board/disk.json5"}));
    // The recursive listing adds theme_board/sub/two.json5 from the archives.
    EXPECT_EQ(listed("theme_board/*.json5", true),
              (std::vector<std::string>{"theme_board/one.json5", "theme_board/three.json5",
                                        "theme_board/sub/two.json5", "theme_board/disk.json5"}));
}

TEST_F(vfs_disk, member_streams_seek_by_decoding)
{
    std::filesystem::copy_file(fixture("first.zip"), cwd_.at("members.zip"));
    // Mounted under the name members.zip, which no other test in this file mounts.
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("members.zip").c_str()), nullptr, false));
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    ASSERT_TRUE(f->open(string("big.txt"), file_read, 7));
    EXPECT_TRUE(f->is_member());
    EXPECT_EQ(f->caps() & (stream_readable | stream_buffered | stream_writable), stream_readable | stream_buffered);
    // 25200 bytes make 600 lines of 42 bytes.
    EXPECT_EQ(f->size(), 25200);
    EXPECT_EQ(f->read_byte(), 'l');
    EXPECT_EQ(f->read_byte(), 'i');
    EXPECT_EQ(f->tell(), 2);
    // Lines of 42 bytes: "line 00002 of the member used for seeking\n" starts at 84.
    EXPECT_TRUE(f->seek(89, stream::from_start));
    EXPECT_EQ(f->tell(), 89);
    char buffer[6] = {};
    EXPECT_TRUE(stream::read_exact(*f, buffer, 5));
    EXPECT_STREQ(buffer, "00002");
    EXPECT_TRUE(f->seek(50, stream::from_start));
    EXPECT_EQ(f->tell(), 50);
    EXPECT_EQ(f->read_byte(), '0');  // "line 00001" from 42: the fourth '0'
    EXPECT_EQ(f->read_byte(), '1');
    // Going back 2 from the current position after two reads returns to 50.
    EXPECT_TRUE(f->seek(-2, stream::from_current));
    EXPECT_EQ(f->tell(), 50);
    // Members refuse seeks from the end and seeks to negative positions.
    EXPECT_FALSE(f->seek(0, stream::from_end));
    EXPECT_FALSE(f->seek(-1, stream::from_start));
    // 25000 lies inside the member; 25201 is beyond its 25200 bytes.
    EXPECT_TRUE(f->seek(25000, stream::from_start));
    EXPECT_FALSE(f->seek(25201, stream::from_start));

    // Two members read in turns keep their own places.
    strong_ref<vfs_file> g = make_ref<vfs_file>();
    ASSERT_TRUE(g->open(string("only_first.txt"), file_read, 7));
    // f rewinds while g is open in the same archive, and the interleaved reads show each stream
    // keeps its own position.
    EXPECT_TRUE(f->rewind());
    EXPECT_EQ(f->read_byte(), 'l');
    EXPECT_EQ(g->read_byte(), 'f');
    EXPECT_EQ(f->read_byte(), 'i');
    EXPECT_EQ(g->read_byte(), 'i');
    EXPECT_TRUE(f->close());
    // tell() gives -1 once the file is closed.
    EXPECT_EQ(f->tell(), -1);
}

TEST_F(vfs_disk, a_folder_mounts_like_an_archive)
{
    cwd_.put("pack/lang/de.txt", "Deutsch");
    cwd_.put("pack/lang/fr.txt", "Francais");
    // The folder is mounted by its path, so names are looked up relative to pack.
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("pack").c_str()), nullptr, false));
    // Through the folder mount (the current folder holds "pack/lang", not "lang").
    EXPECT_EQ(open_and_read("lang/fr.txt"), "Francais");
    EXPECT_EQ(open_and_read("../pack/lang/fr.txt"), "<missing>");
    std::vector<std::string> names = listed("lang/*.txt", false);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"lang/de.txt", "lang/fr.txt"}));
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    ASSERT_TRUE(f->open(string("lang/de.txt"), file_read, 7));
    // A file under a mounted folder opens as a plain disk file, not a member, and seeks directly:
    // position 3 of "Deutsch" is 't'.
    EXPECT_FALSE(f->is_member());
    EXPECT_TRUE(f->seek(3, stream::from_start));
    EXPECT_EQ(f->read_byte(), 't');
}

TEST_F(vfs_disk, encrypted_members_open_with_the_mount_keys)
{
    std::filesystem::copy_file(std::string(ORVANE_TEST_DATA) + "/infozip_secret.zip", cwd_.at("locked.zip"));
    // The same archive is copied under two names because each mount name can be taken only once.
    std::filesystem::copy_file(std::string(ORVANE_TEST_DATA) + "/infozip_secret.zip", cwd_.at("open.zip"));
    // Without the password the member is refused; with it, it reads.
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("locked.zip").c_str()), nullptr, false));
    // Mounted without keys, the encrypted member does not open.
    EXPECT_EQ(open_and_read("tiny.txt"), "<missing>");
    zip_keys keys("orvane pass", -1);
    ASSERT_TRUE(vfs::instance()->mount(string(cwd_.at("open.zip").c_str()), &keys, false));
    // The same member reads through the mount given keys.
    EXPECT_EQ(open_and_read("tiny.txt"), "abc\n");
}
