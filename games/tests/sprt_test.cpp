// The SPRT's bounds, draw Elo, ratio and decision against values computed apart (a
// few lines of Python over the same formulas), its parameter checks and status text;
// and the Elo estimate the crosstable shows.
#include "framework/core/string_builder.h"
#include "games/elo.h"
#include "chess/result_reason.h"
#include "games/sprt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

// Runs sprt_status into a builder. A null name passes a null pointer, which leaves out the "sprt:
// ..." header line, as the expected texts show.
std::string status_of(sprt_state& s, int32_t w, int32_t l, int32_t d, const char* name = nullptr)
{
    string_builder out;
    text_ref n = name ? text_ref::from_chars(name, int32_t(std::strlen(name))) : text_ref{};
    sprt_status(s, w, l, d, name ? &n : nullptr, out);
    return std::string(out.c_str());
}

}  // namespace

TEST(sprt, agrees_with_the_reference_values)
{
    struct reference {
        int32_t w, l, d;
        double elo0, elo1, alpha, beta;
        double llr, lower, upper, draw_elo;
        int32_t decision;
    } cases[] = {
        {100, 80, 220, 0, 5, .05, .05, 0.5484168025960755, -2.9444389791664403, 2.9444389791664403,
         215.42191717486781, sprt_continue},
        {0, 0, 0, 0, 5, .05, .05, -0.00046597356748457946, -2.9444389791664403, 2.9444389791664403,
         120.41199826559253, sprt_continue},
        {0, 0, 0, 3, 3, .05, .05, 0, -2.9444389791664403, 2.9444389791664403, 120.41199826559253, sprt_continue},
        {1000, 800, 2000, 0, 5, .05, .05, 5.267512283508232, -2.9444389791664403, 2.9444389791664403,
         204.20013500417446, sprt_h1_accepted},
        {500, 700, 1200, 0, 5, .05, .05, -6.3101188711035476, -2.9444389791664403, 2.9444389791664403,
         192.97484180817625, sprt_h0_accepted},
        {30, 10, 60, -3, 2, .1, .2, 0.79600246663752716, -1.5040773967762739, 2.0794415416798357, 260.962120524689,
         sprt_continue},
        {5000, 5000, 10000, 0, 5, .05, .05, -4.1425275730993647, -2.9444389791664403, 2.9444389791664403,
         190.84271177728164, sprt_h0_accepted},
    };
    for (const reference& c : cases) {
        sprt_state s;
        // init returns a set of flags; 0 means neither error rate was replaced and both Elos are
        // valid.
        EXPECT_EQ(s.init(c.elo0, c.elo1, c.alpha, c.beta), 0u);
        s.set_counts(c.w, c.l, c.d);
        // update works from the counts just set and returns the decision, leaving llr and the
        // bounds for the checks below.
        EXPECT_EQ(s.update(), c.decision) << c.w << " " << c.l << " " << c.d;
        EXPECT_NEAR(s.llr, c.llr, 1e-9);
        EXPECT_NEAR(s.lower_bound, c.lower, 1e-9);
        EXPECT_NEAR(s.upper_bound, c.upper, 1e-9);
        EXPECT_NEAR(s.draw_elo(), c.draw_elo, 1e-9);
    }
    // With no games the draw Elo falls back to 200*log10(4), about 120.41, the value the no-game
    // cases above expect.
    EXPECT_NEAR(sprt_state().draw_elo(), 200 * std::log10(4.0), 1e-12);
}

TEST(sprt, status_text_is_exact)
{
    sprt_state s;
    s.init(0, 5, 0.05, 0.05);
    // The percentage is the LLR over the bound on its own side: 0.548/2.944 = 18.63%. Past a bound
    // it reads ±100.00%, as with 5.27 against 2.94.
    EXPECT_EQ(status_of(s, 100, 80, 220), "LLR: 0.55 (18.63%)  [-2.94 .. 2.94]\n");
    EXPECT_EQ(status_of(s, 100, 80, 220, "quick"),
              "sprt: quick elo0:0 elo1:5 a: 0.05 b: 0.05\nLLR: 0.55 (18.63%)  [-2.94 .. 2.94]\n");
    // A decided test adds a second line naming the accepted hypothesis.
    EXPECT_EQ(status_of(s, 1000, 800, 2000), "LLR: 5.27 (100.00%)  [-2.94 .. 2.94]\nH1 accepted (passed)\n");
    EXPECT_EQ(status_of(s, 500, 700, 1200), "LLR: -6.31 (-100.00%)  [-2.94 .. 2.94]\nH0 accepted (failed)\n");
    // A zeroed state (no set chosen) accepts H0 at once and shows no set line.
    sprt_state zero;
    EXPECT_EQ(status_of(zero, 0, 0, 0), "LLR: 0.00 (100.00%)  [0.00 .. 0.00]\nH0 accepted (failed)\n");
}

TEST(sprt, bad_error_rates_are_replaced_and_bad_elos_make_the_state_invalid)
{
    // An alpha outside the open range 0 to 0.5, a beta of 0 or 2, or a NaN is replaced by 0.05,
    // and each replacement sets its own flag. 0.49 and 0.01 are kept, and the bounds stay finite
    // and of opposite sign either way.
    const double nan = std::nan("");
    struct rates {
        double alpha, beta;
        uint32_t flags;
    } cases[] = {
        {0, 0.05, sprt_alpha_clamped},   {1, 0.05, sprt_alpha_clamped},  {0.5, 0.05, sprt_alpha_clamped},
        {-0.1, 0.05, sprt_alpha_clamped}, {nan, 0.05, sprt_alpha_clamped}, {0.05, 0, sprt_beta_clamped},
        {0.05, 2, sprt_beta_clamped},    {0.05, nan, sprt_beta_clamped}, {nan, nan, sprt_alpha_clamped | sprt_beta_clamped},
        {0.49, 0.01, 0},
    };
    for (const rates& c : cases) {
        sprt_state s;
        EXPECT_EQ(s.init(0, 5, c.alpha, c.beta), c.flags) << c.alpha << " " << c.beta;
        EXPECT_TRUE(std::isfinite(s.lower_bound) && std::isfinite(s.upper_bound));
        EXPECT_LT(s.lower_bound, 0);
        EXPECT_GT(s.upper_bound, 0);
        EXPECT_EQ(s.alpha, c.flags & sprt_alpha_clamped ? 0.05 : c.alpha);
        EXPECT_EQ(s.beta, c.flags & sprt_beta_clamped ? 0.05 : c.beta);
    }
    sprt_state s;
    // Both rates are replaced here, so the header reads 0.05 and 0.05. The no-game LLR of
    // -0.000466 prints as -0.00, which is -0.02% of the lower bound.
    s.init(0, 5, 0, 1);
    EXPECT_EQ(status_of(s, 0, 0, 0, "x"), "sprt: x elo0:0 elo1:5 a: 0.05 b: 0.05\nLLR: -0.00 (-0.02%)  [-2.94 .. 2.94]\n");

    for (double bad : {nan, double(INFINITY), -double(INFINITY)}) {
        sprt_state t;
        // A non-finite Elo on either side marks the state invalid. update then returns continue
        // even after 100000 straight wins, and the status is the single invalid line.
        EXPECT_EQ(t.init(bad, 5, 0.05, 0.05), uint32_t(sprt_elo_invalid));
        EXPECT_TRUE(t.invalid);
        t.set_counts(100000, 0, 0);
        EXPECT_EQ(t.update(), sprt_continue);
        EXPECT_EQ(status_of(t, 0, 100000, 0, "x"), "sprt: invalid parameters\n");
        sprt_state u;
        u.init(0, bad, 0.05, 0.05);
        EXPECT_TRUE(u.invalid);
    }
}

TEST(elo, estimates_and_their_edges)
{
    // A score of (10 + 5/2)/20 = 0.625 gives -400*log10(1/0.625 - 1) = 88.74 Elo; 30/20/50 scores
    // 0.55 for 34.86.
    elo_estimate e = estimate_elo(10, 5, 5);
    EXPECT_NEAR(e.elo, 88.739499846542515, 1e-9);
    EXPECT_NEAR(e.error, 143.87788706196679, 1e-9);
    e = estimate_elo(30, 20, 50);
    EXPECT_NEAR(e.elo, 34.860070287560077, 1e-9);
    EXPECT_NEAR(e.error, 48.471130690298935, 1e-9);
    // Only draws: Elo 0 and no error; a perfect score: infinite Elo, no error.
    e = estimate_elo(0, 0, 7);
    EXPECT_EQ(e.elo, 0);
    EXPECT_TRUE(std::isnan(e.error));
    e = estimate_elo(3, 0, 0);
    EXPECT_EQ(e.elo, INFINITY);
    EXPECT_TRUE(std::isnan(e.error));
    EXPECT_EQ(estimate_elo(0, 3, 0).elo, -INFINITY);
    // Few lopsided games: the interval leaves 0..1.
    EXPECT_TRUE(std::isnan(estimate_elo(3, 1, 0).error));
    // No games at all leave both values NaN with the sign bit clear.
    e = estimate_elo(0, 0, 0);
    EXPECT_TRUE(std::isnan(e.elo) && !std::signbit(e.elo));
    EXPECT_TRUE(std::isnan(e.error) && !std::signbit(e.error));
}

TEST(result_anomaly, names_disconnects_forfeits_illegal_moves_and_unfair_openings)
{
    // Of reasons 0 to 27, only 3 to 8 and 22 to 24 count as anomalies; a value well past that
    // range, 200, does not.
    for (int r = 0; r < 28; ++r) {
        bool want = (r >= 3 && r <= 8) || (r >= 22 && r <= 24);
        EXPECT_EQ(result_reason_is_anomaly(uint8_t(r)), want) << r;
    }
    EXPECT_FALSE(result_reason_is_anomaly(200));
}
