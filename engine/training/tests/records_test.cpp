// Reading the data generator's 28-byte records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/training/records.h"
#include "engine/training/tests/synthetic_data.h"

// The start position, white to move, score 17, a draw: written out byte by byte.
static std::vector<uint8_t> start_record() {
    return {17,   0,    1,    0,    0xFF, 0xFF, 0,    0,    0,    0,    0xFF, 0xFF, 0x24, 0x53,
            0x36, 0x42, 0x11, 0x11, 0x11, 0x11, 0x99, 0x99, 0x99, 0x99, 0xAC, 0xDB, 0xBE, 0xCA};
}

TEST(records, start_position_decodes) {
    const std::vector<uint8_t> raw = start_record();
    training_position pos;
    // decode_record returns false for a refused record; the fields checked below come from a
    // start-position record.
    ASSERT_TRUE(decode_record(raw.data(), &pos));
    EXPECT_EQ(pos.count, 32);
    EXPECT_EQ(pos.score, 17);
    EXPECT_EQ(pos.black_to_move, 0);
    EXPECT_FLOAT_EQ(pos.result, 0.5f);
    EXPECT_EQ(pos.square[0], 0);
    EXPECT_EQ(pos.code[0], 4);   // rook a1
    EXPECT_EQ(pos.code[1], 2);   // knight b1
    EXPECT_EQ(pos.code[4], 6);   // king e1
    EXPECT_EQ(pos.square[16], 48);
    EXPECT_EQ(pos.code[16], 9);  // black pawn a7
    EXPECT_EQ(pos.square[31], 63);
    EXPECT_EQ(pos.code[31], 12); // black rook h8

    uint8_t again[RECORD_BYTES];
    // Re-encoding with result code 1 must give back every byte, so encode_record is the exact
    // inverse of decode_record for this record.
    encode_record(pos, 1, again);
    EXPECT_EQ(memcmp(again, raw.data(), RECORD_BYTES), 0);
}

// The result is stored from white's view: code 2 gives 1.0 with white to move and 0.0 with black
// to move, and code 0 the reverse. A draw (1) is 0.5 for either side.
TEST(records, result_is_seen_from_the_side_to_move) {
    std::vector<uint8_t> raw = start_record();
    training_position pos;
    struct {
        uint8_t result, black;
        float expected;
    } cases[] = {{2, 0, 1.0f}, {2, 1, 0.0f}, {0, 0, 0.0f}, {0, 1, 1.0f}, {1, 1, 0.5f}};
    for (const auto& c : cases) {
        // Byte 2 is the result code and byte 3 the side-to-move flag, as this loop edits them.
        raw[2] = c.result;
        raw[3] = c.black;
        ASSERT_TRUE(decode_record(raw.data(), &pos));
        EXPECT_FLOAT_EQ(pos.result, c.expected) << int(c.result) << " " << int(c.black);
    }
}

// Each edit changes one byte of an otherwise valid record, and decode_record must refuse every
// resulting record.
TEST(records, invalid_records_are_refused) {
    struct edit {
        const char* what;
        int offset;
        uint8_t value;
    } edits[] = {
        {"result 3", 2, 3},
        {"side flag 2", 3, 2},
        {"empty code for a piece", 12, 0x20},
        {"code 7", 12, 0x27},
        {"code 8", 12, 0x28},
        {"code 15", 27, 0xFA},
        {"score 32696", 0, 0xB8},  // with the high byte 0x7F set below
        {"33 pieces", 6, 0x01},
    };
    training_position pos;
    for (const edit& e : edits) {
        std::vector<uint8_t> raw = start_record();
        raw[e.offset] = e.value;
        // Bytes 0 and 1 form the little-endian score (see the loop at the end), so the score edit
        // also needs its high byte.
        if (e.offset == 0) raw[1] = 0x7F;
        EXPECT_FALSE(decode_record(raw.data(), &pos)) << e.what;
    }
    // A code past the last piece must be zero.
    std::vector<uint8_t> raw(RECORD_BYTES, 0);
    raw[4] = 0x11;  // kings on a1 and e1
    raw[12] = 0xE6;
    ASSERT_TRUE(decode_record(raw.data(), &pos));
    raw[13] = 0x01;
    EXPECT_FALSE(decode_record(raw.data(), &pos));
    // The mate range begins past 32567 in both directions.
    raw[13] = 0;
    // Low byte first, then high byte: 32567 and -32567 are the outermost scores still accepted.
    for (int score : {32567, -32567}) {
        raw[0] = (uint8_t)(score & 0xFF);
        raw[1] = (uint8_t)((uint16_t)score >> 8);
        EXPECT_TRUE(decode_record(raw.data(), &pos)) << score;
    }
    raw[0] = 0x48, raw[1] = 0x80;  // -32696
    EXPECT_FALSE(decode_record(raw.data(), &pos));
}

TEST(records, loading_skips_bad_records_and_a_partial_tail) {
    // Five valid records; the edit below gives the third an invalid result code, and two stray
    // bytes follow the last record.
    std::vector<uint8_t> data = material_records(5, 3);
    data[2 * RECORD_BYTES + 2] = 9;  // the third record's result byte
    data.push_back(1);               // a partial record at the end
    data.push_back(2);
    const std::string path = testing::TempDir() + "records_test.bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);

    std::vector<uint8_t> loaded;
    record_load_stats stats;
    ASSERT_TRUE(load_records(path, &loaded, &stats));
    // read counts every complete record, including the rejected one; trailing counts the leftover
    // bytes.
    EXPECT_EQ(stats.read, 5u);
    EXPECT_EQ(stats.rejected, 1u);
    EXPECT_EQ(stats.trailing, 2u);
    ASSERT_EQ(loaded.size(), 4 * RECORD_BYTES);
    // The loaded third record equals the file's fourth: the rejected record is dropped and later
    // ones move down.
    EXPECT_EQ(memcmp(loaded.data() + 2 * RECORD_BYTES, data.data() + 3 * RECORD_BYTES, RECORD_BYTES), 0);

    std::vector<uint8_t> capped;
    record_load_stats capped_stats;
    // The fourth argument caps the number of records kept, here at 3 of the 4 valid ones.
    ASSERT_TRUE(load_records(path, &capped, &capped_stats, 3));
    EXPECT_EQ(capped.size(), 3 * RECORD_BYTES);
    // A file that cannot be opened makes load_records return false.
    EXPECT_FALSE(load_records(path + ".missing", &capped, &capped_stats));
    remove(path.c_str());
}
