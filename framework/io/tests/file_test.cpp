/*
 * Tests the file stream, above all replacement: data goes to a numbered temporary beside the
 * target, and only a successful close moves it over the target. A drop, a failed write or a failed
 * move leaves the target and its folder as they were. Other tests cover appending, creation rules,
 * a stream whose open failed, and cloning a reader. The helpers open a file, write a whole string
 * and read to the end.
 */
#include "framework/io/file.h"

#include "framework/core/ref_counted.h"
#include "framework/io/file_system.h"
#include "io_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;

namespace {

strong_ref<file> open_file(const std::string& name, int mode)
{
    strong_ref<file> f = make_ref<file>();
    // The result of open is ignored here; the tests read success from caps().
    f->open(string(name.c_str()), mode, 1);
    return f;
}

bool put(file& f, const char* text)
{
    int32_t done = 0;
    // Succeeds only when every byte of the text was taken.
    return f.write(text, int32_t(std::strlen(text)), done) && done == int32_t(std::strlen(text));
}

std::string read_rest(file& f)
{
    std::string out;
    char buffer[256];
    int32_t done = 0;
    // Stops at the first failed read or the first read that returns nothing.
    while (f.read(buffer, sizeof buffer, done) && done > 0)
        out.append(buffer, size_t(done));
    return out;
}

}  // namespace

TEST(file, replacement_appears_only_at_close)
{
    io_test_folder dir("replace");
    dir.put("t.json", "old");
    std::string target = dir.at("t.json");
    strong_ref<file> f = open_file(target, file_write | file_create | file_truncate | file_replace);
    ASSERT_TRUE(f->caps() & stream_open);
    EXPECT_TRUE(put(*f, "new content"));
    EXPECT_EQ(dir.get("t.json"), "old");
    // Until close the data sits in the temporary, named after the target with "_#temp_0" appended,
    // while the target keeps "old".
    EXPECT_EQ(dir.get("t.json_#temp_0"), "new content");
    // file_path names the target, not the temporary.
    EXPECT_STREQ(f->file_path().c_str(), target.c_str());
    EXPECT_TRUE(f->close());
    EXPECT_EQ(dir.get("t.json"), "new content");
    // The temporary was moved, not copied, so only the target is left.
    EXPECT_EQ(dir.listing(), "t.json");
}

TEST(file, replacement_takes_the_first_free_temporary_number_and_clears_stale_ones_when_it_succeeds)
{
    io_test_folder dir("temp_number");
    // Left by saves that were killed before their close.
    dir.put("t_#temp_0", "killed save");
    dir.put("t_#temp_1", "another killed save");
    dir.put("u_#temp_0", "another target's");

    // A replacement that does not finish keeps them: the target did not change.
    {
        strong_ref<file> dropped = make_ref<file>();
        ASSERT_TRUE(dropped->open_replace(string(dir.at("t").c_str()), 1));
        EXPECT_TRUE(put(*dropped, "half"));
    }
    // The dropped replacement removed its own temporary but left the stale ones in place.
    EXPECT_EQ(dir.listing(), "t_#temp_0 t_#temp_1 u_#temp_0");

    strong_ref<file> f = make_ref<file>();
    ASSERT_TRUE(f->open_replace(string(dir.at("t").c_str()), 1));
    // Numbers 0 and 1 are taken, so 2 is the first free one.
    EXPECT_EQ(f->temp_counter(), 2);
    EXPECT_TRUE(dir.exists("t_#temp_2"));
    EXPECT_TRUE(put(*f, "x"));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(dir.get("t"), "x");
    // A successful close removes this target's stale temporaries but not those of another target
    // such as "u".
    EXPECT_EQ(dir.listing(), "t u_#temp_0");
}

TEST(file, unfinished_or_failed_replacement_leaves_the_target_alone)
{
    io_test_folder dir("abandon");
    dir.put("t", "old");
    const std::string target = dir.at("t");

    // Dropped without a close.
    {
        strong_ref<file> f = open_file(target, 46);
        EXPECT_TRUE(put(*f, "half"));
    }
    EXPECT_EQ(dir.get("t"), "old");
    EXPECT_EQ(dir.listing(), "t");

    // A write that failed poisons the replacement even when later writes succeed.
    {
        strong_ref<file> f = open_file(target, 46);
        int32_t done = 0;
        EXPECT_TRUE(put(*f, "part"));
        // A negative count fails, and from then on the replacement cannot complete: close returns
        // false and the stream reports no caps.
        EXPECT_FALSE(f->write("x", -1, done));
        EXPECT_TRUE(put(*f, "rest"));
        EXPECT_FALSE(f->close());
        EXPECT_EQ(f->caps(), 0);
    }
    EXPECT_EQ(dir.get("t"), "old");
    EXPECT_EQ(dir.listing(), "t");

    // The move fails: a folder stands where the file should go.
    std::filesystem::create_directory(dir.at("d"));
    {
        strong_ref<file> f = open_file(dir.at("d"), 46);
        EXPECT_TRUE(put(*f, "data"));
        // The move over a folder fails, so the folder stays and the temporary is removed.
        EXPECT_FALSE(f->close());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("d")));
    EXPECT_EQ(dir.listing(), "d t");
}

TEST(file, replacement_is_dropped_where_it_cannot_apply)
{
    io_test_folder dir("no_replace");
    dir.put("a", "old");
    dir.put("b", "old");
    // With read access, or appending, the target itself is written.
    strong_ref<file> f = open_file(dir.at("a"), 47);
    // The replace flag is cleared at open, so the target is written directly and no temporary
    // appears in the listing.
    EXPECT_EQ(f->mode() & file_replace, 0);
    EXPECT_TRUE(put(*f, "x"));
    EXPECT_EQ(dir.listing(), "a b");
    EXPECT_TRUE(f->close());
    EXPECT_EQ(dir.get("a"), "x");

    f = open_file(dir.at("b"), 46 | file_append);
    EXPECT_EQ(f->mode() & file_replace, 0);
    EXPECT_TRUE(put(*f, "y"));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(dir.get("b"), "y");
}

TEST(file, reopening_finishes_the_pending_replacement)
{
    io_test_folder dir("reopen");
    dir.put("other", "o");
    strong_ref<file> f = open_file(dir.at("t"), 46);
    EXPECT_TRUE(put(*f, "done"));
    // Opening another file on the same object first completes the pending replacement, so "t"
    // holds "done".
    EXPECT_TRUE(f->open(string(dir.at("other").c_str()), file_read, 7));
    EXPECT_EQ(dir.get("t"), "done");
    EXPECT_EQ(read_rest(*f), "o");
}

TEST(file, appending_writes_land_at_the_end_and_keep_the_position)
{
    io_test_folder dir("append");
    dir.put("log", "abc");
    strong_ref<file> f = open_file(dir.at("log"), file_read | file_write | file_append);
    ASSERT_TRUE(f->caps() & stream_append);
    EXPECT_TRUE(f->seek(1, stream::from_start));
    // The write lands at the end of "abc", yet the position stays at 1.
    EXPECT_TRUE(put(*f, "XY"));
    EXPECT_EQ(f->tell(), 1);
    EXPECT_TRUE(f->seek(0, stream::from_start));
    EXPECT_TRUE(put(*f, "Z"));
    EXPECT_EQ(f->tell(), 0);
    // Reading from position 0 shows both appended pieces after the original bytes.
    EXPECT_EQ(read_rest(*f), "abcXYZ");
    EXPECT_EQ(f->size(), 6);
}

TEST(file, creation_rules_and_closed_streams)
{
    io_test_folder dir("create");
    dir.put("exists", "12345");
    EXPECT_FALSE(open_file(dir.at("missing"), file_read)->caps());
    // Truncating without the create flag does not make a missing file, and creating fails when the
    // file already exists.
    EXPECT_FALSE(open_file(dir.at("missing"), file_write | file_truncate)->caps());
    EXPECT_FALSE(open_file(dir.at("exists"), file_write | file_create)->caps());
    EXPECT_TRUE(open_file(dir.at("new"), file_write | file_create)->caps() & stream_open);
    EXPECT_FALSE(open_file(dir.dir(), file_read)->caps()) << "a folder is no file";

    strong_ref<file> f = open_file(dir.at("exists"), file_write | file_truncate);
    EXPECT_EQ(f->size(), 0);
    f->close();
    EXPECT_EQ(dir.get("exists"), "");

    strong_ref<file> closed = open_file(dir.at("missing"), file_read);
    char byte;
    int32_t done = 0;
    EXPECT_EQ(closed->caps(), 0);
    EXPECT_FALSE(closed->read(&byte, 1, done));
    EXPECT_FALSE(closed->write("x", 1, done));
    // A stream whose open failed reports no caps, refuses reads and writes, and gives -1 as its
    // position, while close still succeeds.
    EXPECT_EQ(closed->tell(), -1);
    EXPECT_TRUE(closed->close());
}

TEST(file, read_only_files_and_clones)
{
    io_test_folder dir("clone");
    dir.put("data", "0123456789");
    strong_ref<file> f = open_file(dir.at("data"), file_read);
    // On a file opened for reading, truncate and flush return true, yet the size stays 10.
    EXPECT_TRUE(f->truncate());
    EXPECT_TRUE(f->flush());
    EXPECT_EQ(f->size(), 10);
    char buffer[4];
    int32_t done = 0;
    EXPECT_TRUE(f->read(buffer, 4, done));
    strong_ref<stream> copy(f->clone());
    ASSERT_TRUE(copy);
    // The clone starts at the original's position, and reading the original to its end does not
    // move the clone.
    EXPECT_EQ(copy->tell(), 4);
    EXPECT_EQ(read_rest(*f), "456789");
    EXPECT_EQ(copy->read_byte(), '4');

    strong_ref<file> writer = open_file(dir.at("w"), 14);
    // A file opened for writing gives no clone.
    EXPECT_EQ(writer->clone(), nullptr);
}
