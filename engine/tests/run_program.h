// Runs a program built beside the test executable with a given standard input and
// collects its standard output (both through files, so nothing can block).
#pragma once
#include <fstream>
#include <sstream>
#include <string>

// Folder of the running test executable, with a trailing separator.
std::string own_folder();
// Exit code of the program, or -1 when it could not be started.
int run_program(const std::string& program, const std::string& input, std::string* output);
// The name of a built program as the platform spells it ("velkor-sse42.exe" on Windows).
std::string program_name(const std::string& base);
// The path of a program built beside the test executable.
inline std::string built_program(const char* base) { return own_folder() + program_name(base); }
// A whole file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
