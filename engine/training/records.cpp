/*
 * Turns 28-byte training records into positions and back, and loads record files. load_records
 * reads a file in chunks and keeps a record's raw bytes only when decode_record accepts it. Each
 * load updates counters for read, rejected and trailing bytes.
 */
#include "engine/training/records.h"

#include <cstdio>

// Only the low three bits are tested. The colour bit may be either value.
static bool valid_code(int code) { return (code & 7) >= 1 && (code & 7) <= 6; }

bool decode_record(const uint8_t* raw, training_position* out) {
    const int16_t score = (int16_t)(uint16_t)(raw[0] | raw[1] << 8);
    const int result = raw[2], black = raw[3];
    uint64_t occupancy = 0;
    for (int i = 0; i < 8; i++) occupancy |= (uint64_t)raw[4 + i] << (8 * i);
    const uint8_t* codes = raw + 12;
    // Header checks come before any piece is decoded.
    if (result > 2 || black > 1 || score > RECORD_SCORE_LIMIT || score < -RECORD_SCORE_LIMIT) return false;
    int count = 0;
    while (occupancy) {
        // A 33rd occupied square is rejected before anything is written past the arrays. On any
        // false return, out may already hold some pieces.
        if (count == 32) return false;
        const int square = __builtin_ctzll(occupancy);
        occupancy &= occupancy - 1;
        // Piece k uses the low nibble of code byte k / 2 when k is even and the high one when odd,
        // so piece 3 is the high nibble of raw[13].
        const int code = (codes[count / 2] >> (4 * (count & 1))) & 15;
        if (!valid_code(code)) return false;
        out->square[count] = (uint8_t)square;
        out->code[count] = (uint8_t)code;
        count++;
    }
    // Nibbles past the last piece must be zero.
    for (int k = count; k < 32; k++)
        if ((codes[k / 2] >> (4 * (k & 1))) & 15) return false;
    out->count = count;
    out->score = score;
    out->black_to_move = black;
    const float white_result = result * 0.5f;
    // Converts the white-view result to the side to move: result byte 2 with black to move gives
    // 0.0.
    out->result = black ? 1.0f - white_result : white_result;
    return true;
}

void encode_record(const training_position& pos, int result_byte, uint8_t* raw) {
    // Zeroing is needed because piece nibbles are OR'ed in below.
    for (size_t i = 0; i < RECORD_BYTES; i++) raw[i] = 0;
    raw[0] = (uint8_t)((uint16_t)pos.score & 0xFF);
    raw[1] = (uint8_t)((uint16_t)pos.score >> 8);
    raw[2] = (uint8_t)result_byte;
    raw[3] = (uint8_t)pos.black_to_move;
    // Filling a square-indexed table writes the codes in increasing square order, the order
    // decode_record reads them back.
    uint8_t by_square[64] = {};
    uint64_t occupancy = 0;
    for (int i = 0; i < pos.count; i++) {
        by_square[pos.square[i]] = pos.code[i];
        occupancy |= 1ull << pos.square[i];
    }
    for (int i = 0; i < 8; i++) raw[4 + i] = (uint8_t)(occupancy >> (8 * i));
    int k = 0;
    for (int s = 0; s < 64; s++) {
        if (!by_square[s]) continue;
        raw[12 + k / 2] |= (uint8_t)(by_square[s] << (4 * (k & 1)));
        k++;
    }
}

bool load_records(const std::string& path, std::vector<uint8_t>* records, record_load_stats* stats,
                  uint64_t limit) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // One allocation per file instead of repeated doubling of a large buffer.
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        if (size > 0) records->reserve(records->size() + (size_t)size);
        fseek(f, 0, SEEK_SET);
    }
    constexpr size_t CHUNK_RECORDS = 1 << 16;
    std::vector<uint8_t> chunk(CHUNK_RECORDS * RECORD_BYTES);
    training_position scratch;
    size_t carried = 0;  // bytes of an incomplete record at the chunk's end
    for (;;) {
        const size_t got = fread(chunk.data() + carried, 1, chunk.size() - carried, f);
        const size_t have = carried + got;
        // Only whole records are decoded. The leftover bytes move to the chunk's start and join
        // the next read.
        const size_t whole = have / RECORD_BYTES;
        for (size_t r = 0; r < whole; r++) {
            const uint8_t* raw = chunk.data() + r * RECORD_BYTES;
            stats->read++;
            if (!decode_record(raw, &scratch)) {
                stats->rejected++;
                continue;
            }
            // Past the limit, records are still decoded and counted in stats but not kept. The
            // limit counts all records already in the vector, including those from earlier files.
            if (limit && records->size() / RECORD_BYTES >= limit) continue;
            records->insert(records->end(), raw, raw + RECORD_BYTES);
        }
        carried = have - whole * RECORD_BYTES;
        for (size_t i = 0; i < carried; i++) chunk[i] = chunk[whole * RECORD_BYTES + i];
        // A zero-byte read ends the loop, and the bytes still carried then are the file's trailing
        // partial record.
        if (got == 0) break;
    }
    stats->trailing += carried;
    const bool failed = ferror(f) != 0;
    fclose(f);
    return !failed;
}
