// The pairing preview: its counts for every tournament type checked against the
// closed forms and against make_pairings itself, the text with grouped digits, and
// the gating of Ok (no pairings, an impossible SPRT set).
#include "configuration/sprt_config.h"
#include "dialogs/pairing_preview.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvane;

namespace {

pairing_request request_of(uint8_t type, int32_t players, int32_t cycles, int32_t seeds)
{
    pairing_request r;
    r.type = type;
    r.participant_count = players;
    r.cycles = cycles;
    r.seeds = seeds;
    return r;
}

TEST(pairing_preview, counts_for_every_type)
{
    struct preview_case {
        uint8_t type;
        int32_t players, cycles, seeds, rounds;
        int64_t games;
        int32_t preview_rounds;
    };
    const preview_case cases[] = {
        // Round robin: c n(n-1)/2 games, c (n rounded up to even - 1) rounds.
        {tournament_round_robin, 4, 2, 1, 1, 12, 6},
        {tournament_round_robin, 5, 2, 1, 1, 20, 10},
        {tournament_round_robin, 36, 2, 1, 1, 1260, 70},
        {tournament_round_robin, 100, 100, 1, 1, 495000, 9900},
        {tournament_round_robin, 1, 2, 1, 1, 0, 0},
        {tournament_round_robin, 0, 2, 1, 1, 0, 0},
        // Gauntlet: c s (n - s) games in c rounds.
        {tournament_gauntlet, 5, 2, 2, 1, 12, 2},
        {tournament_gauntlet, 4, 4, 1, 1, 12, 4},
        {tournament_gauntlet, 3, 2, 3, 1, 0, 0},
        // SPRT match: at least 100000 games between the first two.
        {tournament_sprt, 2, 2, 1, 1, 100000, -1},
        // Team match: h boards a cycle; an odd field cannot be split.
        {tournament_team_match, 6, 2, 1, 1, 6, -1},
        {tournament_team_match, 5, 2, 1, 1, 0, 0},
        // Swiss: ceil(n/2) R games, R = min(rounds, n rounded up to even - 1).
        {tournament_swiss, 8, 2, 1, 10, 28, 7},
        {tournament_swiss, 5, 2, 1, 9, 15, 5},
        {tournament_swiss, 6, 2, 1, 3, 9, 3},
        {tournament_swiss, 1, 2, 1, 3, 0, 0},
    };
    for (const preview_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " players " << c.players);
        const pairing_request r = request_of(c.type, c.players, c.cycles, c.seeds);
        const pairing_preview p = compute_pairing_preview(r, c.rounds, nullptr);
        EXPECT_EQ(p.games, c.games);
        if (c.preview_rounds >= 0) {
            EXPECT_EQ(p.rounds, c.preview_rounds);
        }
        // The same schedule make_pairings builds (a swiss: its first round, with the bye).
        pairing_request direct = r;
        if (c.type == tournament_swiss && (direct.participant_count & 1) && direct.participant_count > 1)
            direct.participant_count++;
        const pairing_list list = make_pairings(direct);
        int32_t highest = 0;
        for (const pairing& q : list.pairings)
            highest = q.round > highest ? q.round : highest;
        if (c.type == tournament_swiss) {
            EXPECT_EQ(p.games, int64_t(list.pairings.count) * p.rounds);
        } else {
            EXPECT_EQ(p.games, list.pairings.count);
            EXPECT_EQ(p.rounds, highest);
        }
        if (c.games == 0)
            EXPECT_STREQ(p.refusal, "no pairings generated");
        else
            EXPECT_EQ(p.refusal, nullptr);
    }
}

TEST(pairing_preview, text_groups_digits)
{
    pairing_preview p;
    p.games = 1260;
    p.rounds = 70;
    tessel::string_builder b;
    format_pairing_preview(p, b);
    EXPECT_STREQ(b.c_str(), "(1 260 games, 70 rounds)");
    tessel::string_builder z;
    format_pairing_preview(pairing_preview(), z);
    EXPECT_STREQ(z.c_str(), "(0 games, 0 rounds)");
}

TEST(pairing_preview, impossible_sprt_sets_refuse)
{
    struct sprt_case {
        double elo0, elo1, alpha, beta;
        bool usable;
    };
    const sprt_case cases[] = {
        {0, 5, 0.05, 0.05, true},
        {-3, 1, 0.4, 0.5, true},
        {0, 5, 0, 0.05, false},
        {0, 5, 0.05, 1, false},
        {0, 5, -0.1, 0.05, false},
        {0, 5, 0.5, 0.5, false},   // alpha + beta = 1
        {5, 5, 0.05, 0.05, false}, // elo0 = elo1
        {6, 5, 0.05, 0.05, false},
        {0, 5, __builtin_nan(""), 0.05, false},
    };
    const pairing_request r = request_of(tournament_sprt, 2, 2, 1);
    for (const sprt_case& c : cases) {
        sprt_set set;
        set.elo0 = c.elo0;
        set.elo1 = c.elo1;
        set.alpha = c.alpha;
        set.beta = c.beta;
        const pairing_preview p = compute_pairing_preview(r, 1, &set);
        if (c.usable)
            EXPECT_EQ(p.refusal, nullptr);
        else
            EXPECT_STREQ(p.refusal, "invalid sprt set");
    }
    // Another type ignores the set.
    sprt_set bad;
    bad.alpha = 0;
    EXPECT_EQ(compute_pairing_preview(request_of(tournament_round_robin, 3, 2, 1), 1, &bad).refusal, nullptr);
}

}  // namespace
