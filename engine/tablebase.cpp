/*
 * Holds the tablebase state the search reads: report_tablebases always releases first, then marks
 * tables loaded even when the library found none, with tb_max_pieces left at 0 then.
 */
#include "engine/tablebase.h"

#include "engine/output.h"

uint8_t syzygy_enable = 1;
uint8_t tb_loaded;
int32_t tb_max_pieces;

void release_tablebases() {
    if (!tb_loaded) return;
    tb_loaded = 0;
    tb_max_pieces = 0;
    tb_library_free();
}

int report_tablebases(const char* path) {
    release_tablebases();
    if (!path || !path[0]) return 0;
    int wdl_files = 0;
    const int largest = tb_library_init(path, &wdl_files);
    if (largest) print_flush("info string tablebases initialized; %d max pieces, %d WDL files\n", largest, wdl_files);
    else print_flush("info string syzygy init failed\n");
    tb_loaded = 1;
    tb_max_pieces = largest;
    return largest != 0;
}
