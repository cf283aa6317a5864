// Swiss rounds: the worked case, the colour rule and its relaxing, the search budget,
// and the invariants of whole random swiss tournaments.
#include "chess/result_reason.h"
#include "games/crosstable.h"
#include "games/pairing_list.h"
#include "games/swiss_pairing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Holds rebuilds before adding players named p0, p1, and so on, then sets the table to round 1.
crosstable swiss_table(int32_t players)
{
    crosstable t;
    t.hold_rebuilds();
    for (int32_t i = 0; i < players; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d", i);
        t.add_player(string(name), false);
    }
    t.set_round(1, 99);
    return t;
}

// Colour 0 counts as a white game and any other value as a black one, pushed onto the history in
// the order given.
swiss_standing standing(int32_t participant, std::initializer_list<uint8_t> colours)
{
    swiss_standing s;
    s.participant = participant;
    for (uint8_t c : colours) {
        s.colour_history.push(c);
        (c == 0 ? s.white_games : s.black_games)++;
    }
    return s;
}

// The search as the pairing rules state it, recursively and without a budget.
struct reference_search {
    // Holds references to the caller's standings and played set, so both must outlive the search.
    // used marks standings already paired, and pairs[d] holds the d-th pair as participant ids.
    const array<swiss_standing>& s;
    const hash_set<uint64_t>& played;
    bool relaxed;
    std::vector<bool> used;
    std::vector<std::pair<int32_t, int32_t>> pairs;

    // True when the standing at pos played this colour in each of its last two games, the case
    // after which the rule forbids a third.
    bool two(int32_t pos, uint8_t colour) const
    {
        const array<uint8_t>& h = s[pos].colour_history;
        return h.count >= 2 && h[h.count - 1] == colour && h[h.count - 2] == colour;
    }
    // Tries each unused standing i with each later unused j it has not met. The one with fewer
    // white games takes white, and a tie leaves i white. Unless relaxed, a pair that would give
    // someone a third colour in a row is swapped, then dropped if the swap breaks the rule too.
    // Depth d fills pairs[d] and succeeds at n/2 pairs, undoing its marks and trying the next
    // option otherwise.
    bool run(int32_t d)
    {
        int32_t n = s.count;
        for (int32_t i = 0; i < n; ++i) {
            if (used[size_t(i)])
                continue;
            used[size_t(i)] = true;
            for (int32_t j = i + 1; j < n; ++j) {
                if (used[size_t(j)] || played.contains(swiss_pair_key(s[i].participant, s[j].participant)))
                    continue;
                used[size_t(j)] = true;
                int32_t w = i, b = j;
                if (s[i].white_games > s[j].white_games)
                    std::swap(w, b);
                bool ok = true;
                if (!relaxed && (two(w, 0) || two(b, 1))) {
                    std::swap(w, b);
                    ok = !(two(w, 0) || two(b, 1));
                }
                if (ok) {
                    pairs[size_t(d)] = {s[w].participant, s[b].participant};
                    // For an odd count n/2 pairs are enough, leaving one standing unpaired.
                    if (d + 1 == n / 2 || run(d + 1))
                        return true;
                }
                used[size_t(j)] = false;
            }
            used[size_t(i)] = false;
        }
        return false;
    }
};

}  // namespace

TEST(swiss_pairing, search_finds_the_first_pairing_of_the_plain_recursion)
{
    std::mt19937 rng(3);
    int32_t found = 0, failed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Sizes from 2 to 12, up to three earlier colours each and about 55% of pairs already
        // played, so both found and failed searches occur, as the checks at the end require.
        int32_t n = 2 + int32_t(rng() % 11);
        array<swiss_standing> s;
        for (int32_t i = 0; i < n; ++i) {
            swiss_standing& e = s.emplace();
            e.participant = int32_t((i * 7 + trial) % n);
            for (uint32_t k = rng() % 4; k > 0; --k) {
                uint8_t c = uint8_t(rng() % 2);
                e.colour_history.push(c);
                (c ? e.black_games : e.white_games)++;
            }
        }
        hash_set<uint64_t> played;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b)
                if (rng() % 100 < 55)
                    played.find_or_insert(swiss_pair_key(a, b));
        for (bool relaxed : {false, true}) {
            // pairs is sized after construction so that run can write pairs[d] by index.
            reference_search ref{s, played, relaxed, std::vector<bool>(size_t(n)), {}};
            ref.pairs.resize(size_t(n / 2));
            bool want = ref.run(0);
            (want ? found : failed)++;
            swiss_search search;
            // No step budget is set here and exhausted must stay false, so a failure is a real one
            // and the result must match the reference pair by pair.
            search.init(s, played);
            search.relaxed = relaxed;
            ASSERT_EQ(swiss_pair_search(0, search), want) << trial;
            EXPECT_FALSE(search.exhausted);
            for (int32_t d = 0; want && d < n / 2; ++d) {
                EXPECT_EQ(search.result_pairs[d].white, ref.pairs[size_t(d)].first) << trial;
                EXPECT_EQ(search.result_pairs[d].black, ref.pairs[size_t(d)].second) << trial;
            }
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(found, 100);
    EXPECT_GT(failed, 100);
}

TEST(swiss_pairing, second_round_of_four_pairs_the_leaders_with_fresh_opponents)
{
    pairing_request r;
    r.type = tournament_swiss;
    r.participant_count = 4;
    // Only type and count are set, so the first round of four lists two games.
    pairing_list list = make_pairings(r);
    ASSERT_EQ(list.pairings.count, 2);
    crosstable t = swiss_table(4);
    // White wins both games, making 0 and 3 the leaders. Round 2 pairs them and 1 meets 2, each
    // against an opponent not met before.
    t.add_result(0, 0, 2, result_white_wins, reason_white_mates);
    t.add_result(1, 3, 1, result_white_wins, reason_white_mates);
    array<swiss_standing> standings;
    t.standings(standings);
    hash_set<uint64_t> played;
    t.played_pairs(played);
    bool relaxed = true;
    // relaxed starts true, so the false result shows the round was paired with the colour rule in
    // force.
    ASSERT_TRUE(swiss_pair_round(list, standings, played, &relaxed));
    EXPECT_FALSE(relaxed);
    ASSERT_EQ(list.pairings.count, 4);
    const pairing& a = list.pairings[2];
    const pairing& b = list.pairings[3];
    // Both new games belong to round 2 and continue the openings after the first round's 0 and 1.
    EXPECT_TRUE(a.opening == 2 && a.round == 2 && a.game_in_round == 1 && a.white == 0 && a.black == 3);
    EXPECT_TRUE(b.opening == 3 && b.round == 2 && b.game_in_round == 1 && b.white == 1 && b.black == 2);
}

TEST(swiss_pairing, colour_rule_swaps_then_skips_and_is_relaxed_only_when_needed)
{
    hash_set<uint64_t> played;
    pairing_list list;
    list.pairings.push(pairing{0, 1, 0, 0, 1});
    // Player 0 has two whites and 2 none, so 2 takes white; 2 and 3 both had black
    // twice and cannot meet while the rule holds, so 3 meets 1.
    array<swiss_standing> s;
    s.push(standing(0, {0, 0}));
    s.push(standing(2, {1, 1}));
    s.push(standing(3, {1, 1}));
    s.push(standing(1, {1, 0}));
    bool relaxed = true;
    ASSERT_TRUE(swiss_pair_round(list, s, played, &relaxed));
    EXPECT_FALSE(relaxed);
    ASSERT_EQ(list.pairings.count, 3);
    EXPECT_EQ(list.pairings[1].white, 2);
    EXPECT_EQ(list.pairings[1].black, 0);
    EXPECT_EQ(list.pairings[2].white, 3);
    EXPECT_EQ(list.pairings[2].black, 1);

    // Two players who both had black twice and have nobody else: relaxed.
    pairing_list two;
    // The last listed pairing has opening 5 in round 3, so the appended game takes opening 6 and
    // round 4.
    two.pairings.push(pairing{5, 3, 1, 0, 1});
    array<swiss_standing> pair;
    pair.push(standing(0, {1, 1}));
    // Player 1's last two games were also black, so any colouring breaks the rule. Pairing
    // succeeds only relaxed, and 0, with no whites against 1's one, takes white.
    pair.push(standing(1, {0, 1, 1}));
    ASSERT_TRUE(swiss_pair_round(two, pair, played, &relaxed));
    EXPECT_TRUE(relaxed);
    EXPECT_EQ(two.pairings.last().white, 0);
    EXPECT_EQ(two.pairings.last().opening, 6);
    EXPECT_EQ(two.pairings.last().round, 4);

    // Everyone has met: no round.
    played.find_or_insert(swiss_pair_key(0, 1));
    // A failed round leaves the list as it was.
    EXPECT_FALSE(swiss_pair_round(two, pair, played, &relaxed));
    EXPECT_EQ(two.pairings.count, 2);
    // An empty list or a single player gives nothing.
    pairing_list empty;
    EXPECT_FALSE(swiss_pair_round(empty, pair, hash_set<uint64_t>(), &relaxed));
    array<swiss_standing> one;
    one.push(standing(0, {}));
    EXPECT_FALSE(swiss_pair_round(two, one, hash_set<uint64_t>(), &relaxed));
}

TEST(swiss_pairing, an_exhausted_budget_fails_the_attempt_quickly)
{
    // Player 1 has met everyone, so no pairing exists; without a bound the search
    // would try every order of the other 38 players' pairs first.
    const int32_t n = 40;
    array<swiss_standing> s;
    for (int32_t i = 0; i < n; ++i)
        s.push(standing(i, {}));
    hash_set<uint64_t> played;
    // Only pairs within blocks {0,1}, {2,3}, and so on, and pairs among 0 to 3 stay unplayed.
    // Marking 0-1, 1-2 and 1-3 then leaves player 1 with no opponent.
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if (a / 2 != b / 2 && !(a < 4 && b < 4))
                played.find_or_insert(swiss_pair_key(a, b));
    played.find_or_insert(swiss_pair_key(0, 1));
    played.find_or_insert(swiss_pair_key(1, 2));
    played.find_or_insert(swiss_pair_key(1, 3));
    swiss_search search;
    search.init(s, played);
    // When the budget runs out the step count stands one past it, as checked below.
    search.step_budget = 100000;
    // The step count bounds the work; its time is the benchmarks' business.
    EXPECT_FALSE(swiss_pair_search(0, search));
    EXPECT_TRUE(search.exhausted);
    EXPECT_EQ(search.steps, search.step_budget + 1);
    pairing_list list;
    list.pairings.push(pairing{0, 1, 0, 0, 1});
    bool relaxed = false;
    // The round-level call takes the same budget as its last argument and fails without appending.
    EXPECT_FALSE(swiss_pair_round(list, s, played, &relaxed, 100000));
    EXPECT_EQ(list.pairings.count, 1);
}

TEST(swiss_pairing, random_tournaments_keep_the_invariants)
{
    std::mt19937 rng(11);
    // Even fields only; each tournament runs up to n-1 rounds, or stops at the first round that
    // cannot be paired.
    for (int32_t n : {2, 4, 6, 8, 10, 16, 24}) {
        for (int trial = 0; trial < 4; ++trial) {
            pairing_request r;
            r.type = tournament_swiss;
            r.participant_count = n;
            pairing_list list = make_pairings(r);
            crosstable t = swiss_table(n);
            std::set<std::pair<int, int>> met;
            int32_t recorded = 0;
            for (int32_t round = 1; round < n; ++round) {
                int32_t first = recorded;
                // Records every game added since the last round with a random result code from 1
                // to 3 and reason 0. No pair of players may repeat across the tournament.
                for (int32_t g = first; g < list.pairings.count; ++g) {
                    const pairing& p = list.pairings[g];
                    EXPECT_TRUE(met.insert({std::min(p.white, p.black), std::max(p.white, p.black)}).second)
                        << "pairing repeated";
                    t.add_result(g, p.white, p.black, uint8_t(1 + rng() % 3), 0);
                    recorded++;
                }
                array<swiss_standing> standings;
                // The round is set before the standings and played pairs for the next round are
                // read.
                t.set_round(round, n - 1);
                t.standings(standings);
                hash_set<uint64_t> played;
                t.played_pairs(played);
                int32_t before = list.pairings.count;
                bool relaxed = false;
                if (!swiss_pair_round(list, standings, played, &relaxed))
                    break;
                ASSERT_EQ(list.pairings.count - before, n / 2);
                std::set<int32_t> seen;
                for (int32_t g = before; g < list.pairings.count; ++g) {
                    const pairing& p = list.pairings[g];
                    EXPECT_TRUE(seen.insert(p.white).second && seen.insert(p.black).second) << "player twice";
                    EXPECT_FALSE(played.contains(swiss_pair_key(p.white, p.black)));
                    // Every new game is numbered one round after the last game already listed.
                    EXPECT_EQ(p.round, list.pairings[before - 1].round + 1);
                    const swiss_standing* w = nullptr;
                    const swiss_standing* b = nullptr;
                    for (const swiss_standing& s : standings) {
                        if (s.participant == p.white)
                            w = &s;
                        if (s.participant == p.black)
                            b = &s;
                    }
                    ASSERT_TRUE(w && b);
                    auto last_two = [](const swiss_standing* s, uint8_t c) {
                        const array<uint8_t>& h = s->colour_history;
                        return h.count >= 2 && h[h.count - 1] == c && h[h.count - 2] == c;
                    };
                    // The colour rule for the pair as placed: White must not have had white twice
                    // running, nor Black black twice.
                    bool rule_broken = last_two(w, 0) || last_two(b, 1);
                    if (!relaxed) {
                        EXPECT_FALSE(rule_broken) << "three of a colour";
                        // Fewer whites take white unless the rule made them swap.
                        bool swapped_for_rule = last_two(b, 0) || last_two(w, 1);
                        if (!swapped_for_rule) {
                            EXPECT_LE(w->white_games, b->white_games);
                        }
                    }
                }
            }
        }
    }
}
