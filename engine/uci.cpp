#include "engine/uci.h"

// The UCI protocol comes with the search; until then "uci" ends the console.
void uci_loop(search_state*) {}
