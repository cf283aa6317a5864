// The engine's own console: play moves, set up positions and run diagnostics on
// main_state until "uci" hands standard input to the UCI front end.
#pragma once
#include <cstdint>
#include <cstdio>

struct search_state;
struct engine_move;

// Folder of the program (with a trailing separator, or empty), where the test
// position files are looked for after the current folder.
extern char program_folder[512];

// Where the console reads its words and their arguments; standard input unless a
// caller feeds it text of its own.
extern FILE* console_input;

int engine_main(int argc, char** argv);
int console_loop(int argc, char** argv);
// One round of the console loop: the engine's move when it is to play, else one
// command read from console_input.
enum { CONSOLE_END = 0, CONSOLE_GOES_ON = 1, CONSOLE_UCI = 2 };
int console_step(search_state* state);
void show_board(search_state* state);
void announce_game_end(search_state* state);
void print_help();
void list_moves_with_eval(search_state* state, int count, engine_move* list);
void list_legal_moves(search_state* state);
void list_legal_captures(search_state* state);
void show_bitboard(uint64_t b);
void show_bitboards(search_state* state);
void show_attack_maps(search_state* state);
void test_square_attack(search_state* state);
void show_space(search_state* state);
void test_see(search_state* state);
void choose_test_position(search_state* state);
