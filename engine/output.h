// Per-thread output buffer: each thread formats its text here and hands whole
// lines to standard output in one write, so lines of threads never interleave.
#pragma once
#include <cstdint>
#include <cstdio>

struct engine_move;
struct search_state;

constexpr int OUTPUT_BUFFER_SIZE = 16384;

struct output_buffer {
    uint64_t length;
    char text[OUTPUT_BUFFER_SIZE];
};

// The calling thread's buffer.
output_buffer* thread_output_buffer();

void print_buffered(const char* format, ...) __attribute__((format(printf, 1, 2)));
void flush_output(FILE* stream);
void print_flush(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_pv(const search_state* state);
// Coordinate text ("e2e4", "e7e8q", "0000" for no move) into out (6 bytes at least).
char* move_text(char* out, const engine_move* move);
// "%c%d%c%d" of two squares in a static buffer the next call overwrites.
const char* square_pair_text(int from, int to);
uint64_t nodes_per_ms(uint64_t a, uint64_t b, uint64_t ms);
