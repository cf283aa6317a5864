// Training records as the engine's data generator writes them: 28 bytes each,
// little-endian, no header. Score (int16, side to move's view), result (2 white
// won, 1 draw, 0 black won), black-to-move flag, occupancy bitboard, then one
// 4-bit piece code (colour * 8 + type) per occupied square in increasing order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t RECORD_BYTES = 28;
constexpr int RECORD_SCORE_LIMIT = 32567;  // larger magnitudes are mate scores

struct training_position {
    int score;            // centipawns, side to move's view
    float result;         // 1 win, 0.5 draw, 0 loss for the side to move
    int black_to_move;
    int count;            // pieces
    uint8_t square[32];
    uint8_t code[32];     // colour * 8 + type
};

// Decodes one record; false when it fails validation (result above 2, a flag
// other than 0 or 1, more than 32 pieces, a piece code that names no piece, a
// non-zero code past the last piece, or a mate-range score).
bool decode_record(const uint8_t* raw, training_position* out);
// Encodes a position (its result given as the record's byte), the inverse of decode_record.
void encode_record(const training_position& pos, int result_byte, uint8_t* raw);

struct record_load_stats {
    uint64_t read = 0;      // whole records in the files
    uint64_t rejected = 0;  // whole records that failed validation
    uint64_t trailing = 0;  // bytes of a partial record at a file's end, ignored
};

// Appends the valid records of a file to records (raw, 28 bytes each). At most
// limit records are kept in all (0: no limit). False when the file cannot be read.
bool load_records(const std::string& path, std::vector<uint8_t>* records, record_load_stats* stats,
                  uint64_t limit = 0);
