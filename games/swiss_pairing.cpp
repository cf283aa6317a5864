/*
 * Pairs a swiss round after the first by depth-first backtracking over standings positions.
 * swiss_search::init copies each position's participant and white-game count and keeps pointers to
 * the standings and the played-pair set, so both must outlive the search. swiss_pair_search fills
 * result_pairs level by level, marking positions in used and clearing the marks when it
 * backtracks. swiss_pair_round makes a strict attempt, then reinitialises and retries with the
 * colour rule off, and appends the pairs it found as one new round; it sets step_budget after each
 * init.
 */
#include "games/swiss_pairing.h"

#include "framework/core/logger.h"
#include "games/pairing_list.h"

using namespace tessel;

namespace orvane {

namespace {

// The last two colours of the player at a position were both `colour` (0 white, 1
// black). A history shorter than two never counts.
bool last_two_were(const swiss_search& s, int32_t position, uint8_t colour)
{
    // Indexed by standings position, not by participant number.
    const array<uint8_t>& h = (*s.standings)[position].colour_history;
    return h.count >= 2 && h[h.count - 1] == colour && h[h.count - 2] == colour;
}

bool breaks_colour_rule(const swiss_search& s, int32_t white, int32_t black)
{
    return last_two_were(s, white, 0) || last_two_were(s, black, 1);
}

}  // namespace

uint64_t swiss_pair_key(int32_t a, int32_t b)
{
    // Ordering the pair makes the key symmetric: (3, 7) and (7, 3) both give 7 << 32 | 3. The
    // uint32_t cast keeps the low half from sign-extending into the high half.
    int32_t hi = a > b ? a : b;
    int32_t lo = a > b ? b : a;
    return uint64_t(uint32_t(hi)) << 32 | uint32_t(lo);
}

void swiss_search::init(const array<swiss_standing>& entries, const hash_set<uint64_t>& played_keys)
{
    player_count = entries.count;
    // With an odd count one position stays free: 5 players give 2 pairs.
    pairs_needed = player_count / 2;
    participant_by_position.resize(player_count);
    whites_by_position.resize(player_count);
    for (int32_t i = 0; i < player_count; ++i) {
        participant_by_position[i] = entries[i].participant;
        whites_by_position[i] = entries[i].white_games;
    }
    standings = &entries;
    // Shrinking to zero before growing leaves every flag 0, including any left by an earlier
    // attempt on this state.
    used.resize_fill(0, 0);
    used.resize_fill(player_count, 0);
    result_pairs.resize(pairs_needed);
    played = &played_keys;
    relaxed = false;
    steps = 0;
    exhausted = false;
}

// The recursive search of the pairing rules, unrolled: level d of the stack holds the
// positions of pair d's first and second player. Resuming a level after a deeper one
// failed is "unmark its second player and try the next one".
bool swiss_pair_search(int32_t depth, swiss_search& s)
{
    if (depth < 0 || depth >= s.pairs_needed)
        return false;
    array<int32_t> first, second;
    first.resize(s.pairs_needed);
    second.resize(s.pairs_needed);
    const int32_t n = s.player_count;
    int32_t d = depth;
    // -1 makes the first-player scan start at position 0.
    first[d] = -1;
    bool next_first = true;
    for (;;) {
        if (next_first) {
            int32_t i = first[d] + 1;
            while (i < n && s.used[i])
                ++i;
            // Each first-player candidate costs a step, and so does a scan that finds none.
            if (++s.steps > s.step_budget) {
                s.exhausted = true;
                return false;
            }
            // No free first player is left at this level. The search fails if this is the starting
            // level; otherwise it steps back and resumes the previous pair's search for a later
            // second player.
            if (i >= n) {
                if (d == depth)
                    return false;
                --d;
                s.used[second[d]] = 0;
                next_first = false;
                continue;
            }
            s.used[i] = 1;
            first[d] = i;
            // The second-player scan resumes from second[d] + 1, so a partner always stands later
            // in the standings than the first player.
            second[d] = i;
            next_first = false;
        }
        // The next second player for pair d.
        int32_t i = first[d];
        int32_t j = second[d] + 1;
        bool placed = false;
        for (; j < n; ++j) {
            if (s.used[j])
                continue;
            if (++s.steps > s.step_budget) {
                s.exhausted = true;
                return false;
            }
            if (s.played->contains(swiss_pair_key(s.participant_by_position[i], s.participant_by_position[j])))
                continue;
            int32_t w = i, b = j;
            // The player with fewer white games gets white; on a tie the earlier position i does.
            if (s.whites_by_position[i] > s.whites_by_position[j]) {
                w = j;
                b = i;
            }
            // In strict mode, colours are swapped when the rule is broken, and this partner is
            // dropped only if both colourings break it.
            if (!s.relaxed && breaks_colour_rule(s, w, b)) {
                int32_t t = w;
                w = b;
                b = t;
                if (breaks_colour_rule(s, w, b))
                    continue;
            }
            s.used[j] = 1;
            second[d] = j;
            s.result_pairs[d] = swiss_search::result_pair{s.participant_by_position[w], s.participant_by_position[b]};
            placed = true;
            break;
        }
        // No partner fits this first player, so it is freed and the next free position is tried as
        // first; this is also how an odd field comes to leave out a player other than the last.
        if (!placed) {
            s.used[i] = 0;
            next_first = true;
            continue;
        }
        // All pairs are placed; any position still free is the player who sits out.
        if (d + 1 == s.pairs_needed)
            return true;
        ++d;
        first[d] = -1;
        next_first = true;
    }
}

bool swiss_pair_round(pairing_list& list, const array<swiss_standing>& standings, const hash_set<uint64_t>& played,
                      bool* relaxed, int64_t budget)
{
    if (relaxed)
        *relaxed = false;
    if (list.pairings.is_empty())
        return false;
    swiss_search s;
    s.init(standings, played);
    s.step_budget = budget;
    if (s.pairs_needed == 0)
        return false;
    bool found = swiss_pair_search(0, s);
    if (!found) {
        if (s.exhausted)
            log_printf_level(4, "swiss: pairing search gave up after %lld steps", (long long)s.steps - 1);
        log_printf_level(4, "swiss: relaxing max two consecutive colors rule to be able to pair (maybe too many rounds?)");
        // init clears used, steps and exhausted but not step_budget, so the budget is assigned
        // again.
        s.init(standings, played);
        s.step_budget = budget;
        s.relaxed = true;
        if (relaxed)
            *relaxed = true;
        found = swiss_pair_search(0, s);
        if (!found && s.exhausted)
            log_printf_level(4, "swiss: pairing search gave up after %lld steps", (long long)s.steps - 1);
    }
    if (!found)
        return false;
    pairing last = list.pairings.last();
    // The new round number and the highest new opening, last.opening + pairs_needed, must both fit
    // in int32.
    if (last.round == INT32_MAX || last.opening > INT32_MAX - s.pairs_needed)
        return false;
    list.pairings.grow(list.pairings.count + s.pairs_needed);
    for (int32_t d = 0; d < s.pairs_needed; ++d)
        list.pairings.push(pairing{last.opening + 1 + d, last.round + 1, 1, s.result_pairs[d].white,
                                   s.result_pairs[d].black});
    return true;
}

}  // namespace orvane
