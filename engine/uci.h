// UCI front end: takes standard input over for the rest of the run.
#pragma once

struct search_state;

void uci_loop(search_state* state);
