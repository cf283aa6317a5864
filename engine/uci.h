// UCI front end: takes standard input over for the rest of the run. The loop
// answers on the main thread; searches run on worker 0.
#pragma once

struct search_state;
struct search_result;

void uci_loop(search_state* state);
void uci_identify();
void print_bestmove(const search_result* result);
