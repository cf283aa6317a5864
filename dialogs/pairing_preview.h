// pairing_preview: what the tournament dialogs show under "Cycles:": the number of
// games and rounds the current settings would schedule, "(1 260 games, 35 rounds)",
// and whether "Ok" may start them. The counts come from make_pairings itself, so the
// preview never disagrees with the tournament that Ok starts.
//
// A swiss schedules one round at a time: its preview is the first round's games times
// the rounds it will play, min(rounds, the field rounded up to even minus one). An odd
// field is counted as the dialog starts it, with the bye added, so every round has
// one game per two entrants.
#pragma once

#include "games/pairing_list.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct sprt_set;

struct pairing_preview {
    int64_t games = 0;
    int32_t rounds = 0;
    // Why "Ok" is disabled (its tooltip), or null when it may start.
    const char* refusal = nullptr;
};

// `swiss_rounds` is the rounds setting of a swiss (ignored for other types); `sprt` is
// the chosen SPRT set of an SPRT match (null: none to check).
pairing_preview compute_pairing_preview(const pairing_request& request, int32_t swiss_rounds, const sprt_set* sprt);

// "(N games, R rounds)" with the digits grouped by a blank.
void format_pairing_preview(const pairing_preview& preview, tessel::string_builder& out);

}  // namespace orvane
