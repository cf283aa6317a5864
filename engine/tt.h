// Transposition table: one 16-byte entry per slot, shared by all search threads
// without locks. The two words are relaxed atomics, so a concurrent store may tear
// an entry (key of one store, data of another); readers check the key of their
// copy and accept what they get, as the replacement scheme allows.
#pragma once
#include <atomic>
#include <cstdint>

struct search_state;
struct engine_move;

enum tt_bound : uint8_t { BOUND_EXACT = 0, BOUND_UPPER = 1, BOUND_LOWER = 2 };
constexpr int32_t NO_VALUE = 200000;
constexpr int32_t MATE_BOUND = 32568;  // magnitudes above it are mate scores
constexpr int32_t MATE_LIMIT = 32568;  // output: |score| below it is in centipawns

struct tt_entry {
    std::atomic<uint64_t> key;
    std::atomic<uint64_t> data;  // score (low 32 bits), depth, bound, move (high 16 bits)
};

// A copy of one entry, unpacked.
struct tt_data {
    uint64_t key;
    int32_t score;
    int8_t depth;
    uint8_t bound;
    uint16_t move;  // from in the low byte, to in the high byte; 0 none
};

extern tt_entry* tt_entries;
extern uint64_t tt_size;  // entries; 0 while no table exists

// Replaces the table with one of the given entry count, zero-filled; 0 on failure
// (the old table is then kept).
int tt_allocate(uint64_t entries);
// Sizes the table for mb megabytes (largest power of two not above, at least 1);
// an unchanged size keeps the contents. 0 when memory cannot be had: the old
// table stays.
int tt_resize(int64_t mb);
void tt_clear();
void tt_free();

int32_t score_to_tt(int32_t s, int ply);
int32_t score_from_tt(int32_t s, int ply);
// Copies the slot of key into out; 1 when the copy's key matches.
int tt_probe(uint64_t key, tt_data* out);
void tt_store(const search_state* state, int depth, int32_t score, int bound, const engine_move* move);
