// create_engine_player: the one place that turns an engine entry's protocol into a
// player object.
#include "engines/adjudicator.h"
#include "engines/bye_player.h"
#include "engines/engine_player.h"
#include "engines/uci_engine.h"
#include "engines/xboard_engine.h"

namespace orvane {

using namespace tessel;

// Each case passes the adjudicator reference to the new player. When make_ref yields no object,
// the case breaks out, so the reference is released below just as it is for an unknown protocol,
// and the caller gets an empty reference.
strong_ref<engine_player> create_engine_player(int32_t protocol, adjudicator* rules)
{
    switch (protocol) {
    case protocol_bye: {
        strong_ref<bye_player> bye = make_ref<bye_player>(rules);
        if (bye)
            return strong_ref<engine_player>(bye.get());
        break;
    }
    case protocol_uci: {
        strong_ref<uci_engine> uci = make_ref<uci_engine>(rules);
        if (uci)
            return strong_ref<engine_player>(uci.get());
        break;
    }
    case protocol_xboard: {
        strong_ref<xboard_engine> xboard = make_ref<xboard_engine>(rules);
        if (xboard)
            return strong_ref<engine_player>(xboard.get());
        break;
    }
    default:
        break;
    }
    // Reached only when no player was made, so nothing else holds the caller's reference and it is
    // dropped here.
    if (rules)
        rules->release();
    return {};
}

}  // namespace orvane
