// Engine probing against the Debian engines stockfish (UCI) and fairymax (xboard
// only), when they are installed.
#include "dialogs/engine_probe.h"
#include "framework/io/file_system.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace tessel;

namespace {

// Only checks that the file exists; the test is skipped otherwise.
bool installed(const char* program) { return file_exists(string(program)); }

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(engine_probe, stockfish_speaks_uci)
{
    if (!installed("/usr/games/stockfish"))
        GTEST_SKIP() << "stockfish not installed";
    // The command is a bare name with the working folder set to the program's directory, and the
    // test expects the probe to start it from there.
    engine_entry e;
    e.command = "stockfish";
    e.working_folder = "/usr/games";
    engine_entry r = detect_engine_protocol(e);
    EXPECT_EQ(r.protocol, protocol_uci);
    EXPECT_TRUE(r.name.starts_with("Stockfish")) << r.name.c_str();
    // Each listed option must appear among the options the probe read from the engine.
    for (const char* option : {"Hash", "Threads", "SyzygyPath", "Clear Hash", "MultiPV"})
        EXPECT_NE(r.find_option(text_ref::from_chars(option, -1)), nullptr) << option;
}

TEST(engine_probe, fairymax_falls_back_to_xboard)
{
    if (!installed("/usr/games/fairymax"))
        GTEST_SKIP() << "fairymax not installed";
    engine_entry e;
    e.command = "/usr/games/fairymax";
    auto t = std::chrono::steady_clock::now();
    engine_entry r = detect_engine_protocol(e);
    // fairymax does not answer the UCI handshake, so detection must fall back to xboard.
    EXPECT_EQ(r.protocol, protocol_xboard);
    EXPECT_TRUE(r.name.starts_with("Fairy-Max")) << r.name.c_str();
    // The UCI attempt's 10 s, then the xboard handshake.
    EXPECT_LT(seconds_since(t), 40.0);
}
