/*
 * Formats text into the calling thread's buffer and writes it out in one piece. print_buffered
 * appends, flush_output writes everything held and then empties the buffer, and print_flush does
 * both. move_text and square_pair_text turn squares (rank * 8 + file) into coordinates, and
 * nodes_per_ms gives a rate.
 */
#include "engine/output.h"

#include <cstdarg>
#include <cstring>

#include "engine/position.h"

static thread_local output_buffer thread_output;

output_buffer* thread_output_buffer() { return &thread_output; }

static void append_formatted(const char* format, va_list args) {
    output_buffer& out = thread_output;
    uint64_t room = OUTPUT_BUFFER_SIZE - out.length;
    int written = vsnprintf(out.text + out.length, room, format, args);
    if (written < 0) return;
    // A cut text leaves the buffer full: 16383 characters and the NUL.
    out.length += (uint64_t)written < room ? (uint64_t)written : room - 1;
}

void print_buffered(const char* format, ...) {
    va_list args;
    va_start(args, format);
    append_formatted(format, args);
    va_end(args);
}

void flush_output(FILE* stream) {
    output_buffer& out = thread_output;
    if (out.length == 0) return;
    fprintf(stream, "%s", out.text);
    fflush(stream);
    out.length = 0;
    out.text[0] = 0;
}

void print_flush(const char* format, ...) {
    va_list args;
    va_start(args, format);
    append_formatted(format, args);
    va_end(args);
    flush_output(stdout);
}

void print_pv(const search_state* state) {
    char text[8];
    for (int i = 0; i < state->pv_length[0]; i++) print_buffered(" %s ", move_text(text, &state->pv[0][i]));
    print_buffered("\n");
}

char* move_text(char* out, const engine_move* move) {
    if (move->kind == MOVE_NONE) {
        snprintf(out, 6, "0000");
        return out;
    }
    // Indexed by move kind, so only the promotion kinds 5 to 8 have a letter.
    static const char promotion_letters[9] = {0, 0, 0, 0, 0, 'n', 'b', 'r', 'q'};
    // Copies four letters and the NUL, so a move without a promotion is already terminated; from
    // 12 and to 28 give e2e4.
    memcpy(out, square_pair_text(move->from, move->to), 5);
    int n = 4;
    if (move->kind >= MOVE_PROMO_KNIGHT && move->kind <= MOVE_PROMO_QUEEN) {
        out[n++] = promotion_letters[move->kind];
        out[n] = 0;
    }
    return out;
}

const char* square_pair_text(int from, int to) {
    static char text[16];
    text[0] = (char)('a' + (from & 7));
    text[1] = (char)('1' + ((from >> 3) & 7));
    text[2] = (char)('a' + (to & 7));
    text[3] = (char)('1' + ((to >> 3) & 7));
    text[4] = 0;
    return text;
}

// Total nodes per millisecond; an elapsed time under 2 counts as 1, so the division never divides
// by zero.
uint64_t nodes_per_ms(uint64_t a, uint64_t b, uint64_t ms) { return (a + b) / (ms < 2 ? 1 : ms); }
