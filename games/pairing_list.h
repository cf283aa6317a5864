// The schedule of a tournament: a flat list of pairings in which entry n is game
// number n. make_pairings builds the whole list for a round robin, gauntlet, SPRT match
// or team match, and the first round of a swiss (later swiss rounds are appended by
// swiss_pair_round, swiss_pairing.h). It is a pure function of a few numbers: the
// tournament calls it when it is created, loaded or edited, and the dialogs call it
// to preview a schedule.
//
// Not here: the openings themselves (the tournament draws them lazily by index).
#pragma once

#include "configuration/tournament_settings.h"
#include "framework/core/array.h"

namespace tessel {
class stream;
}

namespace orvane {

// Tournament types (tournament_round_robin .. tournament_swiss) are those of
// tournament_settings.h, as pairing_request::type holds them.

// One scheduled game.
struct pairing {
    int32_t opening;        // index of the opening the game starts from
    int32_t round;          // 1-based; never restarts, so later cycles go on counting
    int32_t game_in_round;  // 1-based; 0 for every game of a swiss first round and 1
                            // for every game of a later swiss round
    int32_t white;          // participant numbers
    int32_t black;
};

struct pairing_request {
    uint8_t type = tournament_round_robin;
    bool repeat_reverse = false;     // every opening twice, the second time with colours reversed
    bool repeat_same_round = false;  // one opening for a whole round (gauntlet: a whole cycle)
    int32_t cycles = 1;              // how often the schedule repeats
    int32_t seeds = 1;               // gauntlet: participants 0 .. seeds-1 are the seeds
    int32_t participant_count = 0;
    int32_t opening_base = 0;        // opening index of the first game
};

struct pairing_list {
    tessel::array<pairing> pairings;
    // True when no pairing has a game_in_round above 1.
    bool single_game_rounds = false;

    // The list's form in a ".tour" body: int32 count, 20 bytes per pairing (opening,
    // round, game_in_round, white, black), then the bool single_game_rounds. read
    // checks the count against the bytes left and every participant number against
    // participant_count, and leaves the list unchanged on failure.
    bool write(tessel::stream& out) const;
    bool read(tessel::stream& in, int32_t participant_count);
};

// The largest schedule make_pairings builds; a request for more (a cycle count read
// from a damaged file, say) gives an empty list instead of exhausting memory.
constexpr int32_t max_pairings = 1 << 22;

// Builds the schedule of a request. Empty (and single_game_rounds false) for fewer
// than 2 participants. Otherwise empty when the type cannot pair the request: a
// gauntlet without non-seeds, a team match with an odd count, no cycles, an unknown
// type, or more than max_pairings games. Rules shared by the types:
// - the opening index starts at opening_base and advances after every game, or with
//   repeat_same_round once per round;
// - colours are reversed in odd cycles (cycles counted from 0);
// - with repeat_reverse, the opening index returns after every even cycle to its value
//   at the start of that cycle, so the following odd cycle replays the openings with
//   colours reversed.
// Round robin: circle method with participant 0 fixed; with an odd count each
// participant sits out one round per cycle, and that round still counts.
// Gauntlet: one round per cycle, every non-seed meets every seed, the seeds white in
// even cycles; all seeds play one opening against the same opponent.
// SPRT match: a gauntlet of participants 0 and 1 with one seed, no repeat flags and at
// least 100000 cycles, so colours alternate and every game has a new opening.
// Team match: participants 0..h-1 against h..2h-1, board i pairing i with h+i.
// Swiss: first round only, the top half against the bottom half (board i: i against
// i+h, h = half the count rounded up, white alternating by board). With an odd count
// the last board would name a participant that does not exist: it is left out, and
// that player sits the round out.
pairing_list make_pairings(const pairing_request& request);

// The two larger cases of make_pairings, appending to `out` (the request as given;
// make_pairings first applies the SPRT changes and the size limit).
void make_pairings_round_robin(const pairing_request& request, tessel::array<pairing>& out);
void make_pairings_gauntlet(const pairing_request& request, tessel::array<pairing>& out);

}  // namespace orvane
