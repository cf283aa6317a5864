/*
 * Implements a global transposition table of tt_size entries indexed by key & (tt_size - 1), so
 * the entry count must be a power of two, which tt_resize guarantees. tt_store packs the
 * ply-adjusted score, depth, bound and move into one word beside the full key, and tt_probe
 * unpacks it.
 */
#include "engine/tt.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/position.h"

tt_entry* tt_entries;
uint64_t tt_size;

int tt_allocate(uint64_t entries) {
    // Both words are lock-free atomics of plain integer layout, so zeroed memory is
    // a table of empty entries.
    static_assert(sizeof(tt_entry) == 16);
    // The new table is allocated before the old one is freed, so a failed allocation keeps the old
    // table.
    tt_entry* fresh = (tt_entry*)calloc(entries, sizeof(tt_entry));
    if (!fresh) return 0;
    tt_free();
    tt_entries = fresh;
    tt_size = entries;
    return 1;
}

int tt_resize(int64_t mb) {
    uint64_t q = 1;
    while (mb >= 2 && (int64_t)(q * 2) <= mb && q < (1ull << 40)) q *= 2;
    const uint64_t entries = q * 65536;
    if (entries == tt_size) return 1;
    return tt_allocate(entries);
}

void tt_clear() {
    for (uint64_t i = 0; i < tt_size; i++) {
        tt_entries[i].key.store(0, std::memory_order_relaxed);
        tt_entries[i].data.store(0, std::memory_order_relaxed);
    }
}

void tt_free() {
    free(tt_entries);
    tt_entries = nullptr;
    tt_size = 0;
}

int32_t score_to_tt(int32_t s, int ply) {
    // Mate scores are stored relative to the node. Example: MATE_BOUND + 10 at ply 3 is stored as
    // MATE_BOUND + 13, and read back at ply 5 as MATE_BOUND + 8.
    if (s > MATE_BOUND) return s + ply;
    if (s < -MATE_BOUND) return s - ply;
    return s;
}

int32_t score_from_tt(int32_t s, int ply) {
    if (s > MATE_BOUND) return s - ply;
    if (s < -MATE_BOUND) return s + ply;
    return s;
}

int tt_probe(uint64_t key, tt_data* out) {
    if (!tt_size) return 0;
    const tt_entry& e = tt_entries[key & (tt_size - 1)];
    // The key is checked before data is read, but data may still come from another store.
    if (e.key.load(std::memory_order_relaxed) != key) return 0;
    const uint64_t data = e.data.load(std::memory_order_relaxed);
    out->key = e.key.load(std::memory_order_relaxed);
    out->score = (int32_t)(uint32_t)data;
    out->depth = (int8_t)(data >> 32);
    out->bound = (uint8_t)(data >> 40);
    out->move = (uint16_t)(data >> 48);
    // The key is loaded again, and a change since the first check counts as a miss.
    return out->key == key;
}

void tt_store(const search_state* state, int depth, int32_t score, int bound, const engine_move* move) {
    // Unlike tt_probe, this does not check for an empty table, so a table must exist.
    tt_entry& e = tt_entries[state->key & (tt_size - 1)];
    uint64_t move16;
    if (move && move->kind != MOVE_NONE) move16 = (uint64_t)(uint8_t)move->from | ((uint64_t)(uint8_t)move->to << 8);
    else move16 = e.data.load(std::memory_order_relaxed) >> 48;
    // Depth and bound keep only their low 8 bits.
    const uint64_t data = (uint64_t)(uint32_t)score_to_tt(score, state->search_ply) |
                          ((uint64_t)(uint8_t)depth << 32) | ((uint64_t)(uint8_t)bound << 40) | (move16 << 48);
    e.key.store(state->key, std::memory_order_relaxed);
    e.data.store(data, std::memory_order_relaxed);
}
