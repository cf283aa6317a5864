// Syzygy tablebases: the loaded state shared by the UCI option and the search's
// probe, and the thin layer over the probing library (absent on Windows).
#pragma once
#include <cstdint>

extern uint8_t syzygy_enable;
extern uint8_t tb_loaded;
extern int32_t tb_max_pieces;

// Releases loaded tables, then loads from path (null or empty: only releases).
// Prints the outcome as an "info string"; 1 when tables were found.
int report_tablebases(const char* path);
void release_tablebases();

// The library layer. Initialise returns the largest table size (0: none found).
int tb_library_init(const char* path, int* wdl_files);
void tb_library_free();
// WDL of the side to move: 0 loss, 1 blessed loss, 2 draw, 3 cursed win, 4 win; -1 failure.
int tb_library_wdl(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                   uint64_t bishops, uint64_t knights, uint64_t pawns, int ep_square, int white_to_move);
