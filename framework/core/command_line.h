// The command line of a child program: built from an executable path and an
// argument text the way a Windows parent hands it to CreateProcess, and split back
// into arguments the way the child's Microsoft C runtime does. The Linux build
// splits with the same rules, so one engine entry gives the same argv everywhere.
#pragma once

#include <string>
#include <vector>

namespace tessel {

// The executable path, wrapped in double quotes when it is not empty, does not
// already begin with a double quote and contains a blank; then one blank and the
// arguments (the blank is there even when the arguments are empty).
std::string child_command_line(const char* executable, const char* arguments);

// The program path for the system's start call: the executable without the double
// quotes around it (a path may arrive quoted as it appears on a command line).
std::string unquoted_executable(const char* executable);

// Splits a command line into arguments by the C runtime's rules: the first argument
// (the program name) ends at white space outside quotes and its quotes are dropped,
// backslashes there are plain characters; in the later arguments 2n backslashes
// before a double quote give n backslashes and the quote opens or closes a quoted
// run, 2n+1 backslashes before it give n backslashes and a literal quote, other
// backslashes are literal, and "" inside a quoted run gives one literal quote.
std::vector<std::string> split_command_line(const char* text);

// The inverse of split_command_line for one later argument: an argument without
// blanks, tabs or double quotes stays as it stands; any other (the empty one
// included) is wrapped in double quotes, with backslashes doubled where they come
// before a quote and each literal quote escaped, so that the split gives it back.
std::string quote_argument(const char* argument);

}  // namespace tessel
