/*
 * Tests zip_archive against fixture archives read wholly into memory. Each archive_fixture copies
 * a fixture's bytes into a string, puts a memory_stream over them and opens the archive at once.
 * Its member helper drains a plain or cloned member stream into a string. The tests cover stored,
 * deflated, encrypted and zip64 members, directory order and lookup, refusal of cut or bit-flipped
 * archives, password checks, interleaved reads from cloned streams, and the rules for names that
 * are safe to extract.
 */
#include "framework/io/zip_archive.h"

#include "framework/core/memory_stream.h"
#include "framework/io/inflate_stream.h"
#include "framework/io/zip_keys.h"
#include "framework/io/tests/inflate_test_util.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// An archive over the bytes of a fixture file.
struct archive_fixture {
    // Declaration order is load-bearing: members are initialised in this order, source points into
    // bytes.data(), and opened calls archive.open_stream, so moving bytes or archive below their
    // users would read uninitialised objects.
    std::string bytes;
    memory_stream source;
    zip_archive archive;
    bool opened;
    explicit archive_fixture(const std::string& name)
        : bytes(read_fixture(name)), source(bytes.data(), int32_t(bytes.size())),
          opened(archive.open_stream(&source, false))
    {
    }
    // The member's bytes; false when it did not open or its data was faulty.
    bool member(const char* name, std::string& out, const zip_keys* keys = nullptr, bool cloned = false)
    {
        out.clear();
        // Both opening paths are exercised through this one helper, so every case below checks
        // plain and cloned streams alike.
        stream* s = cloned ? archive.open_member_cloned(string(name), keys) : archive.open_member(string(name), keys);
        if (!s)
            return false;
        // The reference takes over the returned stream, so it is released on either result of
        // drain.
        strong_ref<stream> held(s);
        // The member is read in 4096-byte pieces; a read failure partway turns into false with out
        // holding only what came before.
        return drain(*s, out, 4096);
    }
};

// Each name is followed by '|', so entries "a" and "b" give "a|b|" and an empty archive gives "",
// which keeps order and count visible in one string comparison.
std::string names_of(const zip_archive& a)
{
    std::string names;
    for (int32_t i = 0; i < a.entry_count(); ++i)
        names += std::string(a.entry(i)->name.c_str()) + "|";
    return names;
}

}  // namespace

TEST(zip_archive, reads_what_zipfile_and_zip_write)
{
    const std::string text = read_fixture("zip_text.txt");
    ASSERT_FALSE(text.empty());
    struct member_case {
        const char* archive;
        const char* member;
        const char* password;  // null: no keys
        std::string expected;
    };
    // Directory entries such as "fonts/" and empty files must read as empty strings and still
    // report success; the member named "-" is looked up by that exact name.
    const member_case cases[] = {
        {"py_plain.zip", "help/manual.txt", nullptr, text},
        {"py_plain.zip", "fonts/readme.txt", nullptr, "stored text\n"},
        {"py_plain.zip", "fonts/", nullptr, ""},
        {"py_plain.zip", "empty.txt", nullptr, ""},
        {"py_descriptors.zip", "help/manual.txt", nullptr, text},
        {"py_descriptors.zip", "Case.txt", nullptr, "upper\n"},
        {"py_comment.zip", "help/manual.txt", nullptr, text},
        {"py_zip64.zip", "a.txt", nullptr, [] {
             // Twenty copies of the 15-byte line give a 300-byte expected text.
             std::string s;
             for (int i = 0; i < 20; ++i)
                 s += "zip64 member a\n";
             return s;
         }()},
        {"py_zip64.zip", "b.txt", nullptr, "zip64 member b\n"},
        {"infozip_plain.zip", "manual.txt", nullptr, text},
        {"infozip_plain.zip", "tiny.txt", nullptr, "abc\n"},
        {"infozip_secret.zip", "manual.txt", "orvane pass", text},
        {"infozip_secret.zip", "tiny.txt", "orvane pass", "abc\n"},
        {"infozip_secret_stored.zip", "manual.txt", "pw", text},
        {"infozip_stream.zip", "-", "pw", text},
        {"hand_made.zip", "twice.txt", nullptr, "second\n"},
    };
    for (const member_case& c : cases) {
        archive_fixture f(c.archive);
        ASSERT_TRUE(f.opened) << c.archive;
        // Keys are built for every case but only passed when a password exists; a null password
        // means the archive is opened with no keys at all.
        zip_keys keys(c.password, -1);
        // The same opened archive serves both passes, so a plain member stream must not disturb a
        // later cloned one or the reverse.
        for (bool cloned : {false, true}) {
            std::string out;
            EXPECT_TRUE(f.member(c.member, out, c.password ? &keys : nullptr, cloned)) << c.archive << " " << c.member;
            EXPECT_EQ(out, c.expected) << c.archive << " " << c.member;
        }
    }
}

TEST(zip_archive, directory_order_names_and_methods)
{
    archive_fixture plain("py_plain.zip");
    ASSERT_TRUE(plain.opened);
    // Entries come in stored order, not sorted: "Case.txt" would come first in byte order but is
    // last here.
    EXPECT_EQ(names_of(plain.archive), "fonts/|fonts/readme.txt|help/manual.txt|empty.txt|Case.txt|");
    EXPECT_EQ(plain.archive.find(string("case.txt")), -1);  // names are case-sensitive
    EXPECT_EQ(plain.archive.find(string("Case.txt")), 4);
    EXPECT_EQ(plain.archive.open_member(string("missing"), nullptr), nullptr);
    // Index 5 equals the entry count of five, so it is the first index out of range and must give
    // null.
    EXPECT_EQ(plain.archive.entry(5), nullptr);

    archive_fixture hand("hand_made.zip");
    ASSERT_TRUE(hand.opened);
    EXPECT_EQ(names_of(hand.archive), "twice.txt|bzip2.bin|");
    // The entry is listed by the directory, yet opening it yields null rather than a stream.
    EXPECT_EQ(hand.archive.open_member(string("bzip2.bin"), nullptr), nullptr);

    // A member of known size 0 reports no size.
    stream* empty = plain.archive.open_member(string("fonts/"), nullptr);
    ASSERT_NE(empty, nullptr);
    strong_ref<stream> held(empty);
    EXPECT_EQ(empty->size(), -1);
    stream* sized = plain.archive.open_member_cloned(string("fonts/readme.txt"), nullptr);
    ASSERT_NE(sized, nullptr);
    strong_ref<stream> held_sized(sized);
    // Twelve is the length of "stored text\n".
    EXPECT_EQ(sized->size(), 12);
}

TEST(zip_archive, refuses_broken_archives)
{
    archive_fixture no_locator("zip64_no_locator.zip");
    EXPECT_FALSE(no_locator.opened);

    // 21 bytes is one short of the 22-byte end-of-central-directory record, so no archive of this
    // size can be opened.
    std::string tiny(21, '\0');
    memory_stream short_source(tiny.data(), 21);
    zip_archive a;
    EXPECT_FALSE(a.open_stream(&short_source, false));
    memory_stream good(tiny.data(), 21);
    EXPECT_FALSE(a.open_stream(&good, true));  // only reading exists

    // Every cut and many flipped bytes: no fault, and no member bytes that are wrong
    // without a failure being reported.
    const std::string bytes = read_fixture("py_plain.zip");
    const std::string text = read_fixture("zip_text.txt");
    // Every proper prefix, from zero bytes up to one byte short, must be refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::string part = bytes.substr(0, cut);
        memory_stream s(part.data(), int32_t(part.size()));
        zip_archive z;
        EXPECT_FALSE(z.open_stream(&s, false)) << cut;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string bad = bytes;
        // One bit per byte is flipped, cycling through bit positions: byte 10 is XORed with 1 <<
        // 2, which is 4.
        bad[at] = char(bad[at] ^ (1 << (at % 8)));
        memory_stream s(bad.data(), int32_t(bad.size()));
        zip_archive z;
        if (!z.open_stream(&s, false))
            continue;
        for (int32_t i = 0; i < z.entry_count(); ++i) {
            stream* m = z.open_member(z.entry(i)->name, nullptr);
            if (!m)
                continue;
            strong_ref<stream> held(m);
            std::string out;
            // Only the manual's text is compared; other members, and any member whose read reports
            // failure, just have to get through without a fault.
            if (drain(*m, out, 1000) && z.entry(i)->name == "help/manual.txt") {
                EXPECT_EQ(out, text) << at;
            }
        }
    }
}

TEST(zip_archive, encrypted_members_need_their_password)
{
    archive_fixture f("infozip_secret.zip");
    ASSERT_TRUE(f.opened);
    std::string out;
    // With no keys the member must fail to read rather than yield garbage.
    EXPECT_FALSE(f.member("manual.txt", out));  // no keys: the empty password
    // A password differing only in one letter's case must be refused.
    zip_keys wrong("orvane pasS", -1);
    EXPECT_FALSE(f.member("manual.txt", out, &wrong));

    // Rewinding a decrypting stream halfway restarts decryption too.
    zip_keys keys("orvane pass", -1);
    stream* s = f.archive.open_member(string("manual.txt"), &keys);
    ASSERT_NE(s, nullptr);
    strong_ref<stream> held(s);
    std::string first(5000, '\0');
    int32_t got = 0;
    ASSERT_TRUE(s->read(first.data(), 5000, got));
    ASSERT_TRUE(s->rewind());
    std::string again;
    // The 333-byte pieces do not line up with the 5000 bytes read before the rewind, so a stale
    // position would show up in the comparison.
    ASSERT_TRUE(drain(*s, again, 333));
    EXPECT_EQ(again.substr(0, 5000), first);
    EXPECT_EQ(again, read_fixture("zip_text.txt"));
}

TEST(zip_archive, cloned_members_read_in_turns)
{
    archive_fixture f("py_plain.zip");
    ASSERT_TRUE(f.opened);
    strong_ref<stream> a(f.archive.open_member_cloned(string("help/manual.txt"), nullptr));
    strong_ref<stream> b(f.archive.open_member_cloned(string("fonts/readme.txt"), nullptr));
    ASSERT_TRUE(a && b);
    std::string out_a, out_b;
    // Four rounds take 28 bytes from a and 12 from b; twelve is exactly the length of "stored
    // text\n", so b ends on its last byte while a continues.
    for (int round = 0; round < 4; ++round) {
        char buffer[7];
        int32_t got = 0;
        ASSERT_TRUE(a->read(buffer, 7, got));
        out_a.append(buffer, size_t(got));
        ASSERT_TRUE(b->read(buffer, 3, got));
        out_b.append(buffer, size_t(got));
    }
    EXPECT_EQ(out_a, read_fixture("zip_text.txt").substr(0, 28));
    EXPECT_EQ(out_b, "stored text\n");
}

TEST(zip_archive, member_names_safe_to_extract)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"config/engines.json", true}, {"a/b..c/d", true},   {"..a", true},         {"fonts/", true},
        {"", false},                   {"/etc/passwd", false}, {"\\x", false},       {"../x", false},
        {"a/../../x", false},          {"a\\..\\x", false},   {"a/..", false},      {"c:/x", false},
        {"c:x", false},                {"file.txt:stream", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zip_name_is_safe(string(c.name)), c.safe) << c.name;
}
