// The processor time of a loop that does nothing but wait for its next frame the way
// the frame loop does at rest (the application's wake event with a 6 ms time-out, 150
// frames a second), in % of a core: the floor under orvane's idle figures on this
// machine. bench/idle_figures.py runs it beside them.
//
//     idle_floor [SECONDS]
#include "framework/core/clock.h"
#include "framework/core/event.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The process's processor time (user and system) in seconds.
double process_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    tessel::event wake;
    if (!wake.create(true)) {
        std::fprintf(stderr, "no event\n");
        return 1;
    }
    const uint32_t start = tessel::clock::now_ms();
    const double cpu0 = process_seconds();
    long frames = 0;
    while (tessel::clock::now_ms() - start < uint32_t(seconds * 1000)) {
        wake.wait(6);
        ++frames;
    }
    const double cpu = process_seconds() - cpu0;
    std::printf("floor: %ld frames (%.0f a second), %.3f%% of a core\n", frames, frames / seconds,
                cpu / seconds * 100.0);
    return 0;
}
