// Millisecond clock for search timing and the console's perft timings.
#pragma once
#include <cstdint>

uint32_t millisecond_clock();
// Makes standard output write bytes as given ("\n" stays one byte everywhere).
void console_io_init();
