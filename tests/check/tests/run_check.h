// Runs orvane-check from a test and captures what it prints on stdout.
#pragma once

#include <string>

struct check_result {
    int exit_code = -1;
    std::string out;
};

// TEXT between double quotes: a path or word as one argument of a command line.
inline std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

// TEXT as a JSON string: between double quotes, with \\ and \" escaped (a path on
// Windows holds backslashes).
inline std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The project's fake engine, built beside orvane-check.
inline const std::string fake_engine = FAKE_ENGINE_PATH;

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
