// orvane's process entry.
#include "app_shell/app_main.h"

int main(int argc, char** argv) { return orvane::app_entry(argc, argv); }
