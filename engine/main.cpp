#include "engine/console.h"

// Hands the command line to engine_main and returns its status unchanged.
int main(int argc, char** argv) { return engine_main(argc, argv); }
