// The project's fake engine in the in-process shell tests: engine entries that run a
// copy of it, the clock they play with, and frames run until a condition holds.
#pragma once

#include "configuration/general_config.h"
#include "configuration/time_control_config.h"
#include "framework/core/clock.h"
#include "framework/core/thread.h"
#include "shell_window.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace shell_test {

inline const std::string fake_engine =
    (std::filesystem::path(ORVANE_BIN_DIR) /
     (std::filesystem::path(program_path("orvane")).extension() == ".exe" ? "fake-engine.exe" : "fake-engine"))
        .string();

// The engine runs from a copy in the test's folder, named relative to it: a build for
// Windows tested under Wine knows its own folder only as a Unix path, which Windows
// does not take as absolute.
inline void add_engine(shell_window& s, const char* name, std::initializer_list<const char*> arguments)
{
    const std::filesystem::path program = std::filesystem::path(fake_engine).filename();
    std::error_code ec;
    std::filesystem::copy_file(fake_engine, std::filesystem::path(s.folder.dir()) / program,
                               std::filesystem::copy_options::skip_existing, ec);
    engine_entry e;
    e.name = string(name);
    e.command = string(program.string().c_str());
    e.working_folder = string(s.folder.dir().c_str());
    for (const char* a : arguments)
        e.arguments.push(string(a));
    e.protocol = protocol_uci;
    s.config->engines->add(e);
}

// What the engine NAME, run with "--log NAME.log", received.
inline std::string engine_log(shell_window& s, const char* name)
{
    std::ifstream in(std::filesystem::path(s.folder.dir()) / (std::string(name) + ".log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Time control set 0, made the active one: base seconds and an increment a move for
// both sides, no move count, and engines up within load_timeout_sec.
inline void set_clock(shell_window& s, double base, double increment, int32_t load_timeout_sec = 10)
{
    time_control_set& set = s.config->time_control->sets[0];
    set.mode = time_control_tournament;
    set.resize_periods(1);
    set.periods[0].moves = 0;
    set.periods[0].base = base;
    set.periods[0].increment = increment;
    s.config->time_control->active_set = 0;
    s.config->general->engine_load_timeout_sec = load_timeout_sec;
}

// Runs step until the condition holds or the seconds are up; true when it held.
template <class Step, class F>
bool step_until(double seconds, Step step, F done, int32_t pause_ms = 5)
{
    const uint32_t start = clock::elapsed_ms();
    while (!done()) {
        if (double(clock::elapsed_ms() - start) > seconds * 1000)
            return false;
        step();
        thread::sleep(pause_ms);
    }
    return true;
}

// Frames until the condition holds or the seconds are up; true when it held.
template <class F>
bool frames_until(shell_window& s, double seconds, F done, int32_t pause_ms = 5)
{
    return step_until(seconds, [&s] { s.frames(1); }, done, pause_ms);
}

}  // namespace shell_test
