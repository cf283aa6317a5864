// The build's zip writer, read back with the framework's zip reader and inflater.
#include "data/tools/zip_writer.h"

#include "framework/core/memory_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/inflate_stream.h"
#include "framework/io/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Writes the members in order and gives the archive's bytes; empty on failure.
bytes write_zip(const std::vector<std::pair<std::string, bytes>>& members)
{
    // tmpfile gives a fresh, empty file that the C library removes when it is closed.
    std::FILE* f = std::tmpfile();
    if (!f)
        return {};
    data_tools::zip_writer zip(f);
    bool ok = true;
    // The && chain stops adding after the first failure, and finish runs only if every add
    // succeeded.
    for (const auto& [name, data] : members)
        ok = ok && zip.add(name, data);
    ok = ok && zip.finish();
    bytes out;
    // The file is rewound because writing left its position at the end. A failed add, finish or
    // seek returns an empty vector, which callers treat as failure.
    if (ok && std::fseek(f, 0, SEEK_SET) == 0) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out.push_back(uint8_t(c));
    }
    std::fclose(f);
    return out;
}

bytes read_all(tessel::stream& s)
{
    bytes out;
    uint8_t buffer[4096];
    int32_t done = 0;
    // Reading continues until the stream fails or gives zero bytes. 4096 is only the chunk size.
    while (s.read(buffer, sizeof buffer, done) && done > 0)
        out.insert(out.end(), buffer, buffer + done);
    return out;
}

bytes incompressible(size_t n)
{
    // The fixed seed gives the same bytes on every run, so the repeated write_zip below compares
    // equal. Random bytes do not shrink, so the writer must store them.
    std::mt19937 random(7);
    bytes out(n);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

}  // namespace

TEST(zip_writer, members_read_back_deflated_or_stored_with_fixed_date_and_no_extras)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "the same line again and again\n";
    // The names are out of sorted order because the writer keeps the order of add, and the entries
    // are checked by index against this list.
    const std::vector<std::pair<std::string, bytes>> members = {
        {"b/text.txt", text_bytes(text)},
        {"a/random.bin", incompressible(5000)},
        {"empty.txt", {}},
    };
    const bytes archive_bytes = write_zip(members);
    ASSERT_FALSE(archive_bytes.empty());
    auto source = tessel::memory_stream::from_data(archive_bytes.data(), int32_t(archive_bytes.size()));
    tessel::zip_archive archive;
    ASSERT_TRUE(archive.open_stream(source.get(), false));
    ASSERT_EQ(archive.entry_count(), 3);
    const uint16_t methods[] = {tessel::zip_archive::method_deflated, tessel::zip_archive::method_stored,
                                tessel::zip_archive::method_stored};
    for (int32_t i = 0; i < 3; ++i) {
        const tessel::zip_entry& e = *archive.entry(i);
        EXPECT_STREQ(e.name.c_str(), members[size_t(i)].first.c_str());
        EXPECT_EQ(e.method, methods[i]) << e.name.c_str();
        // 1 January 1980 packs as (0 << 9) | (1 << 5) | 1 = 33.
        EXPECT_EQ(e.date, (1 << 5) | 1) << "1980-01-01";
        EXPECT_EQ(e.time, 0);
        EXPECT_EQ(e.extra_length, 0);
        EXPECT_EQ(e.comment_length, 0);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.external_attributes, 0u);
        tessel::strong_ref<tessel::stream> member(archive.open_member(e.name, nullptr));
        ASSERT_TRUE(member);
        EXPECT_EQ(read_all(*member), members[size_t(i)].second) << e.name.c_str();
    }
    // 200 lines of 30 bytes make 6000, so the deflated size must be under 600.
    EXPECT_LT(archive.entry(0)->compressed_size * 10, archive.entry(0)->uncompressed_size);
    // The same members give the same bytes.
    EXPECT_EQ(write_zip(members), archive_bytes);
}

TEST(zip_writer, refuses_names_that_could_leave_the_extraction_folder)
{
    // Each name breaks one rule: it is empty, has a leading or trailing slash, has a "..", "." or
    // empty segment, or has a colon or backslash. add must refuse each of them as well as
    // plain_member_name.
    for (const char* name : {"", "/abs.txt", "../up.txt", "a/../../up.txt", "a//b.txt", "a/./b.txt", "dir/",
                             "c:drive.txt", "a\\b.txt", "."}) {
        EXPECT_FALSE(data_tools::plain_member_name(name)) << name;
        std::FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        data_tools::zip_writer zip(f);
        EXPECT_FALSE(zip.add(name, text_bytes("x"))) << name;
        std::fclose(f);
    }
    // "a..b/c" passes because only a whole segment equal to ".." is refused.
    for (const char* name : {"a.txt", "config/engines.json.gz", "pieces/meridian/wk.svg", "a..b/c"})
        EXPECT_TRUE(data_tools::plain_member_name(name)) << name;
}

TEST(zip_writer, gzip_member_carries_no_name_and_no_time)
{
    const bytes input = text_bytes("[{\"name\": \"Velkor\"}]\n");
    bytes packed;
    ASSERT_TRUE(data_tools::deflate_bytes(input, true, packed));
    // A gzip member is at least 18 bytes: a 10-byte header and an 8-byte trailer.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    // Byte 3 holds the gzip flags, where 0x08 marks a stored file name. Bytes 4 to 7 hold the
    // modification time.
    EXPECT_EQ(packed[3] & 0x08, 0) << "no file name";
    EXPECT_EQ(packed[4] | packed[5] | packed[6] | packed[7], 0) << "time 0";
    auto raw = tessel::memory_stream::from_data(packed.data(), int32_t(packed.size()));
    // Inflating with the framework's gzip reader shows that the packed bytes give back the input.
    tessel::inflate_stream unpacked(raw.get(), tessel::format_gzip, false);
    EXPECT_EQ(read_all(unpacked), input);
}
