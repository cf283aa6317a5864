// Helpers of the shell's tests: a fresh folder made current for one test, a stored
// zip built in memory, and running the orvane program with a script.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace shell_test {

// Debian's stockfish, for the tests that play real games where it is installed.
inline const char* const stockfish = "/usr/games/stockfish";

// Whether TEXT holds PART.
inline bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How many times PART stands in TEXT, counting from the end of each one found.
inline size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

// A new empty folder under the system's temporary folder, made the current folder
// for the object's life (core started meanwhile); removed at the end.
class temp_folder {
public:
    explicit temp_folder(bool make_current = true);
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& dir() const { return dir_; }
    void put(const std::string& name, const std::string& bytes) const;
    std::string get(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string dir_;
    std::string old_dir_;
    bool current_;
};

// A zip archive of stored members, in order.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members);

// Gives engines of the program in the home folder (started once, so its configuration
// is unpacked) the longest load time the settings allow: a busy or slow machine starts
// them late, and a start that fails ends a game or pauses a tournament.
void allow_slow_engine_loads(const temp_folder& home);

// Sets an environment variable of this process (children inherit it); empty removes it.
void set_environment(const char* name, const char* value);

// The program beside the tests (orvane, orvane.exe on Windows).
std::string program_path(const char* name);

// Runs a program in the folder with the arguments; the exit code, or -1 when it did
// not start or did not end within the time.
int run_program(const std::string& executable, const std::string& folder, const std::string& arguments,
                int timeout_ms);

}  // namespace shell_test
