/*
 * Returns a bye player that is analysing to ready; any other state stays.
 */
#include "engines/bye_player.h"

namespace orvane {

void bye_player::stop_analysis()
{
    if (state() == state_analysing)
        set_state(state_ready);
}

}  // namespace orvane
