// The Windows build made without the Fathom source carries no probing library: no
// path ever yields tables.
#include "engine/tablebase.h"

int tb_library_init(const char*, int* wdl_files) {
    *wdl_files = 0;
    return 0;
}

void tb_library_free() {}

int tb_library_wdl(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, int, int) {
    return -1;
}
