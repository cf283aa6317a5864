#include "engine/search.h"

int32_t allot_time(int ply, int movestogo, int time, int inc) {
    int32_t budget;
    if (movestogo == 1) budget = time / 20 + inc;
    else if (movestogo != 0) budget = (time / 10) / movestogo * 10 + inc;
    else if (inc == 0) budget = ply <= 40 ? time / 50 : time / 100;
    else if (ply <= 40) budget = (time / 10 * 10) / 15 + inc / 3;
    else if (ply <= 80) budget = (time / 10 * 10) / 8 + inc / 3;
    else budget = (time / 10) * 2 + inc / 3;
    // The increment only arrives after the move: with little time left it must not
    // be spent in advance.
    const int32_t ceiling = clock_limit(time);
    if (budget > ceiling) budget = ceiling;
    if (budget < 0) budget = 0;
    return budget;
}

int32_t clock_limit(int time) {
    // The reply's way back (pipes, the GUI's own reading) takes a millisecond at
    // best and, on a loaded machine, tens of them. Below the reserve a sixteenth
    // of what is left still buys the first iterations; it stays below a small
    // increment, so that the clock climbs back above the reserve.
    const int32_t reserve = time / 10 + 80;
    const int32_t limit = time - reserve > time / 16 ? time - reserve : time / 16;
    return limit < 0 ? 0 : limit;
}
