// Schedules of every tournament type: the worked examples, the rules for any count,
// and requests that cannot be paired.
#include "games/pairing_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using namespace orvane;

namespace {

// Renders each pairing as "opening/round/game_in_round: white-black, " so a whole schedule
// compares as one string. The trailing ", " after the last entry is part of every expected text.
std::string listing(const pairing_list& list)
{
    std::string s;
    for (const pairing& p : list.pairings) {
        s += std::to_string(p.opening) + "/" + std::to_string(p.round) + "/" + std::to_string(p.game_in_round) + ": " +
             std::to_string(p.white) + "-" + std::to_string(p.black) + ", ";
    }
    return s;
}

// The defaults are no repeat flags, one seed and opening numbers starting at 0.
pairing_request request(uint8_t type, int32_t count, int32_t cycles, bool reverse = false, bool same_round = false,
                        int32_t seeds = 1, int32_t base = 0)
{
    pairing_request r;
    r.type = type;
    r.participant_count = count;
    r.cycles = cycles;
    r.repeat_reverse = reverse;
    r.repeat_same_round = same_round;
    r.seeds = seeds;
    r.opening_base = base;
    return r;
}

}  // namespace

TEST(pairing_list, worked_examples)
{
    // In the first round robin every first-cycle game has its own opening, and cycle two (rounds 4
    // to 6) replays those pairs with colours swapped and openings 0, 1, 2 again. With
    // repeat_same_round both games of a round share one opening. Swiss lists only round 1, top
    // half against bottom half with colours alternating by board and game_in_round 0. In these
    // examples single_game_rounds is set for swiss and wherever each round holds one game.
    struct example {
        pairing_request r;
        const char* want;
        bool single;
    } examples[] = {
        {request(tournament_round_robin, 4, 2, true),
         "0/1/1: 0-3, 1/1/2: 1-2, 2/2/1: 0-2, 3/2/2: 3-1, 4/3/1: 0-1, 5/3/2: 2-3, 0/4/1: 3-0, 1/4/2: 2-1, "
         "2/5/1: 2-0, 3/5/2: 1-3, 4/6/1: 1-0, 5/6/2: 3-2, ",
         false},
        {request(tournament_round_robin, 3, 1), "0/1/1: 1-2, 1/2/1: 0-2, 2/3/1: 0-1, ", true},
        {request(tournament_round_robin, 4, 1, false, true),
         "0/1/1: 0-3, 0/1/2: 1-2, 1/2/1: 0-2, 1/2/2: 3-1, 2/3/1: 0-1, 2/3/2: 2-3, ", false},
        {request(tournament_gauntlet, 4, 2, true, false, 1),
         "0/1/1: 0-1, 1/1/2: 0-2, 2/1/3: 0-3, 0/2/1: 1-0, 1/2/2: 2-0, 2/2/3: 3-0, ", false},
        {request(tournament_gauntlet, 4, 1, false, false, 2), "0/1/1: 0-2, 0/1/2: 1-2, 1/1/3: 0-3, 1/1/4: 1-3, ",
         false},
        {request(tournament_team_match, 4, 2, true), "0/1/1: 0-2, 1/1/2: 1-3, 0/2/1: 2-0, 1/2/2: 3-1, ", false},
        {request(tournament_swiss, 6, 1), "0/1/0: 0-3, 1/1/0: 4-1, 2/1/0: 2-5, ", true},
        // An odd swiss field: the third board would name participant 5 of 5.
        {request(tournament_swiss, 5, 1, false, false, 1, 7), "7/1/0: 0-3, 8/1/0: 4-1, ", true},
        {request(tournament_round_robin, 2, 3), "0/1/1: 0-1, 1/2/1: 1-0, 2/3/1: 0-1, ", true},
        // Odd cycle count with repeat_reverse: the last cycle gets fresh openings.
        {request(tournament_team_match, 2, 3, true, false, 1, 10), "10/1/1: 0-1, 10/2/1: 1-0, 11/3/1: 0-1, ", true},
        // Gauntlet with repeat_same_round: one opening per cycle.
        {request(tournament_gauntlet, 3, 2, false, true, 1), "0/1/1: 0-1, 0/1/2: 0-2, 1/2/1: 1-0, 1/2/2: 2-0, ",
         false},
    };
    for (const example& e : examples) {
        pairing_list list = make_pairings(e.r);
        EXPECT_EQ(listing(list), e.want) << "type " << int(e.r.type) << " count " << e.r.participant_count;
        EXPECT_EQ(list.single_game_rounds, e.single) << e.want;
    }
}

// Every refusal gives an empty list. The refused requests are fewer than two players, no cycles,
// seeds outside 1 to count-1, an odd team match, an unknown type, or too many games. Another is a
// base of 2147483646, where the six games would carry opening numbers past the int32 range. The
// flag stays false only for the one-player and zero-player fields.
TEST(pairing_list, requests_that_cannot_be_paired_give_nothing)
{
    struct empty_case {
        pairing_request r;
        bool single;
    } cases[] = {
        {request(tournament_round_robin, 1, 2), false},
        {request(tournament_swiss, 0, 1), false},
        {request(tournament_round_robin, 4, 0), true},
        {request(tournament_round_robin, 4, -3), true},
        {request(tournament_gauntlet, 3, 2, false, false, 3), true},
        {request(tournament_gauntlet, 3, 2, false, false, 0), true},
        {request(tournament_gauntlet, 3, 2, false, false, -2), true},
        {request(tournament_team_match, 5, 2), true},
        {request(9, 6, 2), true},
        // More games than any schedule may hold.
        {request(tournament_round_robin, 200, 1000000), true},
        {request(tournament_round_robin, 2000000000, 1), true},
        {request(tournament_swiss, 2147483647, 1), true},
        {request(tournament_round_robin, 4, 1, false, false, 1, 2147483646), true},
    };
    for (const empty_case& c : cases) {
        pairing_list list = make_pairings(c.r);
        EXPECT_EQ(list.pairings.count, 0) << int(c.r.type) << " " << c.r.participant_count << " " << c.r.cycles;
        EXPECT_EQ(list.single_game_rounds, c.single);
    }
}

TEST(pairing_list, round_robin_rules_hold_for_any_count)
{
    // An even field plays n-1 rounds of n/2 games; an odd field plays n rounds with one player out
    // of each. For example, n=5 gives 5 rounds of 2 games, or 10 = 5*4/2.
    for (int32_t n = 2; n <= 13; ++n) {
        for (int32_t cycles = 1; cycles <= 3; ++cycles) {
            for (int flags = 0; flags < 4; ++flags) {
                // Bit 0 of flags is repeat_reverse and bit 1 is repeat_same_round; openings start
                // at 5.
                pairing_request r = request(tournament_round_robin, n, cycles, flags & 1, flags & 2, 1, 5);
                pairing_list list = make_pairings(r);
                int32_t rounds_per_cycle = n % 2 ? n : n - 1;
                ASSERT_EQ(list.pairings.count, cycles * n * (n - 1) / 2) << n;
                std::set<std::pair<int, int>> met;
                std::set<std::pair<int, int>> sat;  // (cycle, participant) that played in a round
                std::vector<int> games_in_cycle(size_t(cycles * n), 0);
                int32_t previous_round = 0, expect_game = 0;
                for (const pairing& p : list.pairings) {
                    ASSERT_TRUE(p.white >= 0 && p.white < n && p.black >= 0 && p.black < n && p.white != p.black);
                    // Rounds are numbered from 1 across all cycles, so the cycle follows from the
                    // round alone.
                    int32_t cycle = (p.round - 1) / rounds_per_cycle;
                    ASSERT_LT(cycle, cycles);
                    // Colours: the lower-numbered pair order is reversed in odd cycles.
                    auto key = std::make_pair(cycle, p.white * 100 + p.black);
                    EXPECT_TRUE(met.insert(key).second) << "pair repeated in a cycle";
                    if (cycle % 2 == 1) {
                        EXPECT_TRUE(met.count({cycle - 1, p.black * 100 + p.white})) << n << " colours not reversed";
                    }
                    // game_in_round restarts at 1 with each new round and counts up inside it, and
                    // rounds never go backwards.
                    expect_game = p.round == previous_round ? expect_game + 1 : 1;
                    EXPECT_EQ(p.game_in_round, expect_game);
                    EXPECT_GE(p.round, previous_round);
                    previous_round = p.round;
                    // Tallies games per cycle and participant, indexed cycle*n+participant; each
                    // count must reach n-1, one game against every opponent.
                    games_in_cycle[size_t(cycle * n + p.white)]++;
                    games_in_cycle[size_t(cycle * n + p.black)]++;
                }
                EXPECT_EQ(previous_round, cycles * rounds_per_cycle);
                for (int g : games_in_cycle)
                    EXPECT_EQ(g, n - 1);
                // Odd counts: every participant sits out exactly one round per cycle.
                if (n % 2) {
                    for (int32_t round = 1; round <= cycles * rounds_per_cycle; ++round) {
                        int32_t playing = 0;
                        for (const pairing& p : list.pairings)
                            playing += p.round == round ? 2 : 0;
                        EXPECT_EQ(playing, n - 1);
                    }
                }
                // Openings: repeat_reverse makes odd cycles replay the even ones.
                if (flags & 1) {
                    // Only the second cycle is compared with the first; with one cycle the loop
                    // does nothing.
                    int32_t per_cycle = list.pairings.count / cycles;
                    for (int32_t g = per_cycle; g < 2 * per_cycle && cycles > 1; ++g)
                        EXPECT_EQ(list.pairings[g].opening, list.pairings[g - per_cycle].opening);
                }
                EXPECT_EQ(list.pairings[0].opening, 5);
            }
        }
    }
}

TEST(pairing_list, sprt_match_plays_participants_zero_and_one_with_a_new_opening_every_game)
{
    // Even with five participants, three cycles, four seeds and both flags set, the schedule holds
    // 100000 games. Game g uses opening 2+g in round g+1, and participant 0 takes White in even
    // games.
    pairing_request r = request(tournament_sprt, 5, 3, true, true, 4, 2);
    pairing_list list = make_pairings(r);
    ASSERT_EQ(list.pairings.count, 100000);
    EXPECT_TRUE(list.single_game_rounds);
    for (int32_t g = 0; g < list.pairings.count; ++g) {
        const pairing& p = list.pairings[g];
        ASSERT_EQ(p.opening, 2 + g);
        ASSERT_EQ(p.round, g + 1);
        ASSERT_EQ(p.white, g % 2 == 0 ? 0 : 1);
        ASSERT_EQ(p.black, g % 2 == 0 ? 1 : 0);
    }
    // A cycle count above 100000 raises the game count to match: 250000 cycles give 250000 games.
    EXPECT_EQ(make_pairings(request(tournament_sprt, 2, 250000)).pairings.count, 250000);
}

TEST(pairing_list, more_cycles_keep_the_scheduled_games_as_prefix)
{
    // For each of the three cyclic types, 2 and 5 cycles of otherwise equal requests agree on
    // every field of the shorter schedule, so extra cycles only append games.
    for (uint8_t type : {tournament_round_robin, tournament_gauntlet, tournament_team_match}) {
        pairing_list shorter = make_pairings(request(type, 6, 2, true, false, 2, 3));
        pairing_list longer = make_pairings(request(type, 6, 5, true, false, 2, 3));
        ASSERT_GT(shorter.pairings.count, 0);
        ASSERT_GT(longer.pairings.count, shorter.pairings.count);
        for (int32_t g = 0; g < shorter.pairings.count; ++g) {
            const pairing &a = shorter.pairings[g], &b = longer.pairings[g];
            EXPECT_TRUE(a.opening == b.opening && a.round == b.round && a.game_in_round == b.game_in_round &&
                        a.white == b.white && a.black == b.black);
        }
    }
}

TEST(pairing_list, gauntlet_and_team_match_rules_hold_for_any_count)
{
    for (int32_t n = 2; n <= 9; ++n) {
        for (int32_t seeds = 1; seeds < n; ++seeds) {
            for (int32_t cycles = 1; cycles <= 3; ++cycles) {
                for (int flags = 0; flags < 4; ++flags) {
                    bool reverse = flags & 1, same_round = flags & 2;
                    // Openings start at 4 in every request here.
                    pairing_list list = make_pairings(request(tournament_gauntlet, n, cycles, reverse, same_round, seeds, 4));
                    // Each seed meets each non-seed once per cycle, all in one round. For example,
                    // n=5 with 2 seeds gives 2*3 = 6 games per round.
                    int32_t per_cycle = seeds * (n - seeds);
                    ASSERT_EQ(list.pairings.count, cycles * per_cycle);
                    EXPECT_EQ(list.single_game_rounds, per_cycle == 1);
                    for (int32_t g = 0; g < list.pairings.count; ++g) {
                        const pairing& p = list.pairings[g];
                        int32_t cycle = g / per_cycle, k = g % per_cycle;
                        // Seeds vary fastest. With 2 seeds and n=4, k=0..3 gives 0-2, 1-2, 0-3,
                        // 1-3, matching the worked example, and odd cycles swap the colours.
                        int32_t seed = k % seeds, other = seeds + k / seeds;
                        EXPECT_EQ(p.round, cycle + 1);
                        EXPECT_EQ(p.game_in_round, k + 1);
                        EXPECT_EQ(p.white, cycle % 2 ? other : seed);
                        EXPECT_EQ(p.black, cycle % 2 ? seed : other);
                        // Openings: one per opponent (or per cycle), odd cycles replay
                        // the even ones with repeat_reverse.
                        int32_t fresh_cycles = reverse ? cycle - (cycle + 1) / 2 : cycle;
                        // Without repeat_same_round each opponent gets its own opening, n-seeds
                        // per cycle, picked by k/seeds; with it the whole cycle shares one. For
                        // example, n=5, 2 seeds, no flags, cycle 1, k=3 gives 4 + 1*3 + 1 = 8.
                        int32_t step = same_round ? 1 : n - seeds;
                        EXPECT_EQ(p.opening, 4 + fresh_cycles * step + (same_round ? 0 : k / seeds)) << n << seeds << g;
                    }
                }
            }
        }
        for (int32_t cycles = 1; cycles <= 3; ++cycles) {
            // In a team match board b pairs b with h+b, colours swap in odd cycles, and each even
            // cycle and the odd cycle after it share openings. For example, n=6, cycle 2, board 1
            // gives opening (2-1)*3+1 = 4.
            pairing_list list = make_pairings(request(tournament_team_match, n, cycles, true, false, 1, 0));
            if (n % 2) {
                EXPECT_EQ(list.pairings.count, 0);
                continue;
            }
            int32_t h = n / 2;
            ASSERT_EQ(list.pairings.count, cycles * h);
            for (int32_t g = 0; g < list.pairings.count; ++g) {
                const pairing& p = list.pairings[g];
                int32_t cycle = g / h, board = g % h;
                EXPECT_EQ(p.round, cycle + 1);
                EXPECT_EQ(p.game_in_round, board + 1);
                EXPECT_EQ(p.white, cycle % 2 ? h + board : board);
                EXPECT_EQ(p.black, cycle % 2 ? board : h + board);
                EXPECT_EQ(p.opening, (cycle - (cycle + 1) / 2) * h + board);
            }
        }
    }
}
