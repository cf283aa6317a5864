/*
 * Computes the game and round counts the tournament dialogs preview by running make_pairings on a
 * copy of the request, then formats them as "(N games, R rounds)".
 */
#include "dialogs/pairing_preview.h"

#include "configuration/sprt_config.h"
#include "framework/core/string_builder.h"

namespace orvane {

pairing_preview compute_pairing_preview(const pairing_request& request, int32_t swiss_rounds, const sprt_set* sprt)
{
    pairing_request r = request;
    const bool swiss = r.type == tournament_swiss;
    // Only an odd swiss field larger than one gets the bye, so 7 entrants are counted as 8.
    if (swiss && r.participant_count > 1 && (r.participant_count & 1))
        r.participant_count++;  // the bye the dialog adds
    pairing_preview out;
    const pairing_list list = make_pairings(r);
    out.games = list.pairings.count;
    for (const pairing& p : list.pairings)
        out.rounds = p.round > out.rounds ? p.round : out.rounds;
    if (swiss && out.games > 0) {
        // Rounds the field up to even and subtracts one. For example, 8 entrants with swiss_rounds
        // 9 give 7 rounds, and 4 first-round games times 7 gives 28 games.
        const int32_t most = (r.participant_count + 1) / 2 * 2 - 1;
        out.rounds = swiss_rounds < most ? swiss_rounds : most;
        if (out.rounds < 0)
            out.rounds = 0;
        out.games *= out.rounds;
    }
    if (out.games == 0)
        out.refusal = "no pairings generated";
    else if (request.type == tournament_sprt && sprt && !sprt->is_usable())
        out.refusal = "invalid sprt set";
    return out;
}

void format_pairing_preview(const pairing_preview& preview, tessel::string_builder& out)
{
    out.append_cstr("(");
    out.append_grouped_int(preview.games);
    out.append_cstr(" games, ");
    out.append_grouped_int(preview.rounds);
    out.append_cstr(" rounds)");
}

}  // namespace orvane
