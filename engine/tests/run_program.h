// Runs a program built beside the test executable with a given standard input and
// collects its standard output (both through files, so nothing can block).
#pragma once
#include <string>

// Folder of the running test executable, with a trailing separator.
std::string own_folder();
// Exit code of the program, or -1 when it could not be started.
int run_program(const std::string& program, const std::string& input, std::string* output);
// The name of a built program as the platform spells it ("velkor-sse42.exe" on Windows).
std::string program_name(const std::string& base);
