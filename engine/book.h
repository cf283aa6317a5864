// Opening book: a weighted first move, fixed replies to four first moves, and the
// text file "book.txt" of position keys and moves.
#pragma once

struct search_state;

// Sets from_out and to_out (which the caller sets to -1) to the proposed move.
void book_move(search_state* state, int* from_out, int* to_out);
// 1 when the pieces, rights and side are those of the standard start position.
int is_start_position(const search_state* state);
