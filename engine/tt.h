// Transposition table storage: 16-byte entries shared by all search threads.
#pragma once
#include <cstdint>

struct tt_entry {
    uint64_t key;
    uint64_t data;
};

extern tt_entry* tt_entries;
extern uint64_t tt_size;  // entries; 0 while no table exists

// Replaces the table with one of the given entry count, zero-filled; 0 on failure.
int tt_allocate(uint64_t entries);
void tt_clear();
void tt_free();
