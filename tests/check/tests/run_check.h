// Runs orvane-check from a test and captures what it prints on stdout.
#pragma once

#include <string>

struct check_result {
    int exit_code = -1;
    std::string out;
};

// Runs "orvane-check ARGS" (ARGS as one command-line text, quoted by the caller, run
// through the platform's command interpreter) and returns its exit status and
// standard output. Standard error is left alone unless ARGS redirects it.
check_result run_check(const std::string& args);

// Runs a whole command line through the platform's command interpreter and returns its
// exit status and standard output.
check_result run_command_line(const std::string& command);

// Reads a whole file as bytes; empty when it cannot be read.
std::string read_file_bytes(const std::string& name);

// A new folder in the temporary folder, named `prefix` and a random number, removed
// with all it holds when the test program ends.
std::string made_temp_folder(const std::string& prefix);
