#include "engine/tt.h"

#include <cstdlib>
#include <cstring>

tt_entry* tt_entries;
uint64_t tt_size;

int tt_allocate(uint64_t entries) {
    tt_free();
    tt_entries = (tt_entry*)calloc(entries, sizeof(tt_entry));
    if (!tt_entries) return 0;
    tt_size = entries;
    return 1;
}

void tt_clear() {
    if (tt_size) memset(tt_entries, 0, tt_size * sizeof(tt_entry));
}

void tt_free() {
    free(tt_entries);
    tt_entries = nullptr;
    tt_size = 0;
}
