/*
 * Tests how a tournament setup is stored in the binary ".tour" block and how tournament settings
 * map to JSON. Helpers build a block byte by byte, in the order the reader expects for a given
 * format version. Each test can then feed tournament_setup::read exact or damaged input and
 * compare what tournament_setup::write produces against the same bytes. The cases cover a full
 * round trip and older versions whose missing fields keep their defaults. They also cover
 * out-of-range set indexes, broken counts, truncated data, and the clamping, key order and key
 * omission of the JSON form.
 */
#include "config_test_support.h"

#include "configuration/tournament_settings.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvane;
using namespace tessel;

namespace {

// Returns every byte written to the stream so far. The seek is needed because after writing, the
// position sits at the end, and reading from there would leave the buffer all zeros.
std::string bytes_of(memory_stream& s)
{
    std::string out(size_t(s.size()), '\0');
    s.seek(0, stream::from_start);
    int32_t done = 0;
    s.read(out.data(), int32_t(out.size()), done);
    return out;
}

// Copies the four bytes of the value in host byte order. The byte-for-byte test relies on the
// stream's 32-bit integers having this same layout.
std::string i32(int32_t v)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Builds a text as its four-byte length followed by its characters, with no terminator; str("") is
// four zero bytes.
std::string str(const std::string& s)
{
    return i32(int32_t(s.size())) + s;
}

// A settings block of a version, field by field as the format lists them.
struct block_fields {
    uint8_t type = 1;
    int32_t sets[5] = {3, 4, 5, 2, 1};  // tc 0, tc 1, book, adjudication, sprt
    // Holds seven one-byte bools in stream order, from repeat_reverse to start_paused. The third,
    // disable_concurrency, is 2 so a test can check that a nonzero byte other than 1 reads as
    // true.
    std::string tail_bools = std::string("\x01\x00\x02\x00\x01\x00\x01", 7);
};

// Fields up to start_paused are always present; the six override fields come from version 5,
// override_disable_own_book from 8 and rounds from 9. The setup's name, tour file, count 2 and the
// names "A" and "B" follow. Hash 512 and threads 8 differ from the defaults, so a reader that
// skips or misplaces them changes visible values.
std::string block(int32_t version, const block_fields& f = block_fields())
{
    // Event "ev", empty site, file "out.pgn", the type byte, cycles 4, seeds 3, then engine_ponder
    // true and false.
    std::string b = str("ev") + str("") + str("out.pgn") + std::string(1, char(f.type)) + i32(4) + i32(3) + std::string("\x01\x00", 2);
    for (int32_t s : f.sets)
        b += i32(s);
    b += f.tail_bools;
    if (version >= 5)
        b += std::string("\x01\x01", 2) + i32(512) + "\x01" + i32(8) + "\x01";
    if (version >= 8)
        b += "\x01";
    if (version >= 9)
        b += i32(7);
    return b + str("name") + str("t.tour") + i32(2) + str("A") + str("B");
}

// Wraps the test's bytes in a memory stream and returns what tournament_setup::read reports.
bool read_block(const std::string& bytes, int32_t version, tournament_setup& setup)
{
    memory_stream in(bytes.data(), int32_t(bytes.size()));
    return setup.read(in, version);
}

}  // namespace

TEST(tour_settings, version_11_round_trips_byte_for_byte)
{
    tournament_setup setup;
    std::string written = block(11);
    // Every field the version-11 reader knows is present, so the expected values come straight
    // from block().
    ASSERT_TRUE(read_block(written, 11, setup));
    EXPECT_EQ(setup.settings.type, 1);
    EXPECT_TRUE(setup.settings.engine_ponder[0]);
    EXPECT_EQ(setup.settings.book_set, 5);
    EXPECT_TRUE(setup.settings.disable_concurrency);  // a bool byte of 2 reads as true
    EXPECT_EQ(setup.settings.hash_override_value, 512);
    EXPECT_EQ(setup.settings.rounds, 7);
    EXPECT_TRUE(setup.tour_file == "t.tour");
    ASSERT_EQ(setup.participants.count, 2);
    EXPECT_TRUE(setup.participants[1] == "B");

    // Writing always uses the full layout, so the output equals the version-11 input except for
    // the one bool byte that was not 1.
    memory_stream out;
    ASSERT_TRUE(setup.write(out));
    std::string again = bytes_of(out);
    // The offset is event (6), site (4), file (11), type (1), cycles and seeds (8), ponder (2),
    // the five sets (20) and the first two tail bools (2). That gives 54, the disable_concurrency
    // byte.
    written[4 + 2 + 4 + 4 + 7 + 1 + 4 + 4 + 2 + 20 + 2] = 1;  // the 2 comes back as 1
    EXPECT_EQ(again, written);

    // Empty texts are four zero bytes; the settings' own participants are never written.
    tournament_setup empty;
    // Only the setup's own participants list goes into the block, so this entry in the settings
    // must not appear in the bytes.
    empty.settings.participants.push(string("not written"));
    memory_stream blank;
    ASSERT_TRUE(empty.write(blank));
    std::string b = bytes_of(blank);
    // The three empty texts (event, site and file) come first.
    EXPECT_EQ(b.substr(0, 12), std::string(12, '\0'));
    EXPECT_EQ(b.find("not written"), std::string::npos);
    tournament_setup back;
    // Reading a default setup's block back keeps its defaults: tc_set[0] of -1 and a hash value of
    // 256.
    ASSERT_TRUE(read_block(b, 11, back));
    EXPECT_EQ(back.settings.tc_set[0], -1);
    EXPECT_EQ(back.settings.hash_override_value, 256);
}

TEST(tour_settings, older_versions_keep_the_fields_they_lack)
{
    // Before version 5 the override fields keep their defaults (false, 256). Before 8
    // override_disable_own_book stays false, and before 9 rounds stays 1. Versions 9 and 11 share
    // one layout.
    struct {
        int32_t version;
        bool override_hash;
        int32_t hash, rounds;
        bool own_book;
    } cases[] = {
        {2, false, 256, 1, false}, {4, false, 256, 1, false}, {5, true, 512, 1, false},
        {7, true, 512, 1, false},  {8, true, 512, 1, true},   {9, true, 512, 7, true},
        {11, true, 512, 7, true},
    };
    for (const auto& c : cases) {
        tournament_setup setup;
        ASSERT_TRUE(read_block(block(c.version), c.version, setup)) << c.version;
        EXPECT_EQ(setup.settings.override_hash, c.override_hash) << c.version;
        EXPECT_EQ(setup.settings.hash_override_value, c.hash) << c.version;
        EXPECT_EQ(setup.settings.rounds, c.rounds) << c.version;
        EXPECT_EQ(setup.settings.override_disable_own_book, c.own_book) << c.version;
        // The trailing name reads correctly only if the reader took exactly the bytes that version
        // holds, no more and no fewer.
        EXPECT_TRUE(setup.name == "name") << c.version;
        EXPECT_EQ(setup.participants.count, 2) << c.version;
    }
}

TEST(tour_settings, damaged_blocks_fail_or_read_safely)
{
    // Set indexes outside their ranges read as "none chosen", with a warning; the type
    // byte stays as read.
    config_test_env env;
    block_fields odd;
    odd.type = 7;
    // Checked against the limits: tc 20 is above 19 and -2 is below -1, so both fail. Book 19 is
    // the last valid index and stays; adjudication 10 is above 9 and sprt 2147483647 is above 9,
    // so both fail.
    odd.sets[0] = 20;
    odd.sets[1] = -2;
    odd.sets[2] = 19;
    odd.sets[3] = 10;
    odd.sets[4] = 0x7fffffff;
    tournament_setup setup;
    ASSERT_TRUE(read_block(block(11, odd), 11, setup));
    EXPECT_EQ(setup.settings.type, 7);
    EXPECT_EQ(setup.settings.tc_set[0], -1);
    EXPECT_EQ(setup.settings.tc_set[1], -1);
    EXPECT_EQ(setup.settings.book_set, 19);
    EXPECT_EQ(setup.settings.adjudication_set, -1);
    EXPECT_EQ(setup.settings.sprt_set, -1);
    // Each rejected index logs one level-4 line, in reading order, while the in-range book index
    // logs nothing.
    EXPECT_EQ(env.log(),
              "4 tour settings: tc_set 20 out of range, read as -1\n"
              "4 tour settings: tc_set -2 out of range, read as -1\n"
              "4 tour settings: adjudication_set 10 out of range, read as -1\n"
              "4 tour settings: sprt_set 2147483647 out of range, read as -1\n");
    memory_stream out;
    ASSERT_TRUE(setup.write(out));
    // Offset 21 is the type byte, after event (6), site (4) and file (11); the unknown 7 is
    // written back unchanged.
    EXPECT_EQ(uint8_t(bytes_of(out)[4 + 2 + 4 + 4 + 7]), 7);

    std::string good = block(11);
    // The last 14 bytes are the count (4) followed by "A" and "B" (5 each) as length-prefixed
    // texts.
    size_t count_at = good.size() - (5 + 5) - 4;  // before the names "A" and "B"
    // 0x40000000 names of at least four bytes each would need 4294967296 bytes, far more than
    // remain. count_fits therefore rejects the count before any name is read.
    std::string huge_count = good.substr(0, count_at) + i32(0x40000000) + good.substr(count_at + 4);
    // A count of -1 is rejected outright.
    std::string negative_count = good.substr(0, count_at) + i32(-1) + good.substr(count_at + 4);
    // An event length of 0x7ffffff0 is followed by only two bytes.
    std::string huge_name = good.substr(0, 0) + i32(0x7ffffff0) + "ev";
    // The truncated cases: the last byte of "B" missing, a cut right after seeds (22 + 8 = 30
    // bytes), and no bytes at all.
    for (const std::string& bad : {huge_count, negative_count, huge_name, good.substr(0, good.size() - 1),
                                   good.substr(0, 30), std::string()}) {
        tournament_setup damaged;
        EXPECT_FALSE(read_block(bad, 11, damaged)) << bad.size();
    }
    // Every prefix of a good block fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        tournament_setup damaged;
        EXPECT_FALSE(read_block(good.substr(0, n), 11, damaged)) << n;
    }
}

TEST(tour_settings, json_form)
{
    tournament_settings s;
    // Each value is off in a way the reader corrects. These are odd cycles, zero seeds and
    // threads, a fractional rounds, indexes and a hash beyond their ranges, and a non-text
    // participant.
    s.read_json(json_of(R"({"type": "swiss", "cycles": 3, "seeds": 0, "rounds": 2.5, "book_set": -4,
        "adjudication_set": 12, "sprt_set": 3, "tc_set": [25, -7], "engine_ponder": [false, true],
        "participants": ["A", 1, "B"], "hash_override_value": 1e20, "threads_override_value": 0,
        "override_hash": true, "log": true, "event": "e", "file": "f.pgn"})"));
    EXPECT_EQ(s.type, tournament_swiss);
    // 3 is odd, so it becomes 4.
    EXPECT_EQ(s.cycles, 4);
    EXPECT_EQ(s.seeds, 1);
    // 2.5 reads as 3.
    EXPECT_EQ(s.rounds, 3);
    // Unlike in the binary block, JSON indexes are clamped into range: -4 becomes -1, 12 becomes
    // 9, 25 becomes 19 and -7 becomes -1.
    EXPECT_EQ(s.book_set, -1);
    EXPECT_EQ(s.adjudication_set, 9);
    EXPECT_EQ(s.tc_set[0], 19);
    EXPECT_EQ(s.tc_set[1], -1);
    EXPECT_TRUE(s.engine_ponder[1]);
    ASSERT_EQ(s.participants.count, 3);
    // The number 1 keeps its place in the list as an empty name.
    EXPECT_TRUE(s.participants[1].is_empty());
    // 1e20 is clamped to the hash maximum of 1048576, and 0 threads is raised to 1.
    EXPECT_EQ(s.hash_override_value, 1048576);
    EXPECT_EQ(s.threads_override_value, 1);
    EXPECT_FALSE(s.is_round_robin_or_gauntlet());

    tournament_settings t;
    t.read_json(json_of(R"({"cycles": 0, "type": "Gauntlet"})"));
    // 0 is raised to the minimum 1, then made even.
    EXPECT_EQ(t.cycles, 2);
    // The capitalized name matches no type name, so the type keeps its default.
    EXPECT_EQ(t.type, tournament_round_robin);
    // Only the seven override fields are copied; t keeps its own cycles and type.
    t.copy_overrides(s);
    EXPECT_TRUE(t.override_hash);
    EXPECT_EQ(t.hash_override_value, 1048576);

    std::string text = json_text(s.to_json());
    tournament_settings back;
    back.read_json(json_of(text));
    // Writing what was read gives the same text, so to_json output survives read_json unchanged.
    EXPECT_EQ(json_text(back.to_json()), text);
    const json_value root = json_of(text);
    // to_json writes all 27 keys in this fixed order, whatever the values.
    const char* order[] = {"event", "site", "file", "type", "cycles", "seeds", "rounds", "engine_ponder", "tc_set",
                           "book_set", "adjudication_set", "sprt_set", "repeat_reverse", "reuse_engines",
                           "disable_concurrency", "log", "repeat_same_round", "quiet", "start_paused",
                           "participants", "override_engine_options", "override_hash", "override_threads",
                           "override_syzygy_path", "hash_override_value", "threads_override_value",
                           "override_disable_own_book"};
    ASSERT_EQ(root.members.count(), 27);
    for (int32_t i = 0; i < 27; ++i)
        EXPECT_TRUE(root.members[i].key == order[i]) << i;
    // 9 has no name, so to_json leaves the type key out.
    s.type = 9;
    EXPECT_EQ(json_text(s.to_json()).find("\"type\""), std::string::npos);
}
