// Swiss rounds after the first: a depth-first backtracking search over the standings
// order that never repeats a pairing and keeps colours balanced. The player with fewer
// white games gets white (on a tie the better ranked one), and nobody gets the same
// colour three times in a row; when no pairing keeps that rule the search runs once
// more without it. There are no score groups and no floats: the standings order alone
// decides whom the search tries first, so the best ranked free player usually lands on
// the first board.
//
// The search tries every free player as the first of each pair, which in a field
// where most pairs have met can take a very long time. Each attempt therefore has a
// budget of search steps; an attempt that runs out counts as failed. Within the budget
// the result is the first complete pairing in the search order.
#pragma once

#include "framework/core/array.h"
#include "framework/core/hash_map.h"

namespace orvane {

struct pairing_list;

// One participant as the swiss pairing sees it (from crosstable::standings).
struct swiss_standing {
    double points = 0;  // wins + draws / 2
    int32_t participant = -1;
    int32_t white_games = 0;
    int32_t black_games = 0;
    tessel::array<uint8_t> colour_history;  // one entry per game in game-number order: 0 white, 1 black
};

// Steps one attempt may take: a step is one candidate examined as the first or the
// second player of a pair. About 10 ms of work; a round needs about one step per
// player in the usual case.
constexpr int64_t swiss_search_budget = 1000000;

// The state of one pairing attempt.
struct swiss_search {
    int32_t player_count = 0;  // standings entries
    int32_t pairs_needed = 0;  // player_count / 2
    tessel::array<int32_t> participant_by_position;
    tessel::array<int32_t> whites_by_position;
    const tessel::array<swiss_standing>* standings = nullptr;
    tessel::array<uint8_t> used;  // one flag per position
    struct result_pair {
        int32_t white;
        int32_t black;
    };
    tessel::array<result_pair> result_pairs;  // pairs_needed slots, in depth order
    // Keys (larger participant << 32) | smaller of the pairs that have met.
    const tessel::hash_set<uint64_t>* played = nullptr;
    bool relaxed = false;  // the consecutive-colour rule is off
    int64_t step_budget = swiss_search_budget;
    int64_t steps = 0;       // taken by the current attempt
    bool exhausted = false;  // the last attempt ran out of steps

    // Fills the state from the standings and the played pairs; nothing used, not relaxed.
    void init(const tessel::array<swiss_standing>& standings, const tessel::hash_set<uint64_t>& played);
};

// The key of a pair of participants, in either order.
uint64_t swiss_pair_key(int32_t a, int32_t b);

// Completes result pairs depth .. pairs_needed-1 over the free positions; true when it
// found a complete pairing. Fails when the budget runs out (exhausted then set). The
// walk keeps its own stack, so a large field cannot overflow the thread's stack.
bool swiss_pair_search(int32_t depth, swiss_search& search);

// Appends one round to a non-empty list: opening = the last opening + 1, + 2, ...,
// round = the last round + 1, game_in_round 1, boards in depth order. Tries the colour
// rule first, then without it (logging the warning at level 4 and setting *relaxed);
// false when neither attempt finds a pairing or fewer than two players stand. The
// list's single_game_rounds flag is left alone. `budget` bounds each attempt.
bool swiss_pair_round(pairing_list& list, const tessel::array<swiss_standing>& standings,
                      const tessel::hash_set<uint64_t>& played, bool* relaxed = nullptr,
                      int64_t budget = swiss_search_budget);

}  // namespace orvane
