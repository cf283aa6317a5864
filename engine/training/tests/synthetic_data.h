// Small made-up training sets: random legal-looking boards (one king each, up to
// fourteen other pieces) scored by material from the side to move's view.
#pragma once
#include <random>
#include <vector>

#include "engine/training/records.h"

inline training_position random_position(std::mt19937_64& rng, int* material) {
    static const int values[] = {0, 100, 300, 300, 500, 900, 0};
    training_position pos = {};
    bool used[64] = {};
    auto free_square = [&](bool pawn) {
        for (;;) {
            const int s = (int)(rng() % 64);
            if (used[s] || (pawn && (s < 8 || s >= 56))) continue;
            used[s] = true;
            return s;
        }
    };
    struct piece {
        int square, code;
    } pieces[16];
    int count = 0, white_minus_black = 0;
    pieces[count++] = {free_square(false), 6};
    pieces[count++] = {free_square(false), 8 + 6};
    const int extra = (int)(rng() % 15);
    for (int i = 0; i < extra; i++) {
        const int type = 1 + (int)(rng() % 5), colour = (int)(rng() % 2);
        pieces[count++] = {free_square(type == 1), colour * 8 + type};
        white_minus_black += colour ? -values[type] : values[type];
    }
    // Records list pieces in square order.
    for (int s = 0; s < 64; s++)
        for (int i = 0; i < count; i++)
            if (pieces[i].square == s) {
                pos.square[pos.count] = (uint8_t)s;
                pos.code[pos.count] = (uint8_t)pieces[i].code;
                pos.count++;
            }
    pos.black_to_move = (int)(rng() % 2);
    pos.score = pos.black_to_move ? -white_minus_black : white_minus_black;
    pos.result = 0.5f;
    *material = white_minus_black;
    return pos;
}

// n records scored by material; the result byte follows the material's sign.
inline std::vector<uint8_t> material_records(int n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> out((size_t)n * RECORD_BYTES);
    for (int i = 0; i < n; i++) {
        int material = 0;
        const training_position pos = random_position(rng, &material);
        encode_record(pos, material > 150 ? 2 : material < -150 ? 0 : 1, out.data() + (size_t)i * RECORD_BYTES);
    }
    return out;
}
