// UCI front end: takes standard input over for the rest of the run. The loop
// answers on the main thread; searches run on worker 0.
#pragma once

struct search_state;
struct search_result;

void uci_loop(search_state* state);
// The loop in steps, for callers that feed the lines themselves: uci_start as the
// loop begins, uci_command per line (0 after "quit"), uci_finish at the end.
void uci_start(search_state* state);
int uci_command(search_state* state, const char* line);
void uci_finish();
// Waits until the search of the last "go" has returned; its answer may still be
// held for "stop" or "ponderhit", but the board is no longer being searched.
void uci_wait_for_search();
void uci_identify();
void print_bestmove(const search_result* result);
