/*
 * Runs the sequential probability ratio test of an SPRT match under the BayesElo model. init
 * checks alpha, beta and the Elo hypotheses and fixes the two log bounds. update turns the stored
 * counts into a draw Elo, rescales the hypotheses, computes the log-likelihood ratio and compares
 * it with the bounds. sprt_status sets the counts, runs update and formats the result, so init
 * must run before it.
 */
#include "games/sprt.h"

#include "framework/core/logger.h"
#include "framework/core/string_builder.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

bool usable_rate(double v) { return v > 0 && v < 0.5; }

// Win and loss chances for an Elo difference e under a draw Elo; with both at 0 each is 0.5, which
// leaves no draws.
double p_win(double draw_elo, double e) { return 1 / (1 + std::pow(10.0, (draw_elo - e) / 400)); }
double p_loss(double draw_elo, double e) { return 1 / (1 + std::pow(10.0, (draw_elo + e) / 400)); }

}  // namespace

uint32_t sprt_state::init(double e0, double e1, double a, double b)
{
    uint32_t flags = 0;
    if (!usable_rate(a)) {
        log_printf_level(4, "sprt: alpha must lie between 0 and 0.5, using 0.05");
        a = 0.05;
        flags |= sprt_alpha_clamped;
    }
    if (!usable_rate(b)) {
        log_printf_level(4, "sprt: beta must lie between 0 and 0.5, using 0.05");
        b = 0.05;
        flags |= sprt_beta_clamped;
    }
    invalid = !std::isfinite(e0) || !std::isfinite(e1);
    if (invalid)
        flags |= sprt_elo_invalid;
    elo0 = e0;
    elo1 = e1;
    alpha = a;
    beta = b;
    // With alpha = beta = 0.05 these are about -2.944 and +2.944.
    lower_bound = std::log(b / (1 - a));
    upper_bound = std::log((1 - b) / a);
    return flags;
}

void sprt_state::set_counts(int32_t w, int32_t l, int32_t d)
{
    wins = w;
    losses = l;
    draws = d;
}

double sprt_state::draw_elo() const
{
    // Each count gets one half so that no rate is 0 or 1. With no games w = l = 1/3, and the draw
    // Elo is 200 * log10(4), about 120.
    double t = (wins + 0.5) + (losses + 0.5) + (draws + 0.5);
    double w = (wins + 0.5) / t;
    double l = (losses + 0.5) / t;
    return 200 * std::log10(((1 - l) / l) * ((1 - w) / w));
}

int32_t sprt_state::update()
{
    if (invalid) {
        llr = 0;
        return sprt_continue;
    }
    double de = draw_elo();
    double x = std::pow(10.0, -de / 400);
    // Converts the hypotheses to the BayesElo scale. At draw Elo 0 the scale is 1; at about 120, x
    // is about 0.5 and the scale about 0.89.
    double scale = 4 * x / ((1 + x) * (1 + x));
    double e0 = elo0 / scale;
    double e1 = elo1 / scale;
    double w0 = p_win(de, e0), w1 = p_win(de, e1);
    double l0 = p_loss(de, e0), l1 = p_loss(de, e1);
    double d0 = 1 - w0 - l0, d1 = 1 - w1 - l1;
    llr = (wins + 1.0) * std::log(w1 / w0) + (losses + 1.0) * std::log(l1 / l0) + (draws + 1.0) * std::log(d1 / d0);
    // Ties go to H0 and are checked first, so a zeroed state (bounds and hypotheses 0, hence llr
    // 0) accepts H0 at once.
    if (lower_bound >= llr)
        return sprt_h0_accepted;
    if (llr >= upper_bound)
        return sprt_h1_accepted;
    return sprt_continue;
}

int32_t sprt_status(sprt_state& state, int32_t wins, int32_t losses, int32_t draws, const text_ref* set_name,
                    string_builder& out)
{
    state.set_counts(wins, losses, draws);
    int32_t decision = state.update();
    if (state.invalid) {
        out.append_cstr("sprt: invalid parameters\n");
        return decision;
    }
    if (set_name) {
        out.append_cstr("sprt: ").append_text_ref(*set_name).append_cstr(" ");
        out.appendf("elo0:%0.0lf elo1:%0.0lf a: %0.02lf b: %0.02lf", state.elo0, state.elo1, state.alpha, state.beta);
        out.append_cstr("\n");
    }
    // A zeroed state has bounds of 0: the test sits on its bound.
    double percent;
    // Percent of the way toward the bound on llr's side, capped at ±100: an llr of 1.472 against
    // an upper bound of 2.944 shows 50.
    if (state.llr >= 0)
        percent = state.upper_bound > 0 ? std::fmin(100 * state.llr / state.upper_bound, 100) : 100;
    else
        percent = state.lower_bound < 0 ? -std::fmin(100 * state.llr / state.lower_bound, 100) : -100;
    out.appendf("LLR: %0.2lf (%0.2lf%%)  [%0.02lf .. %0.02lf]", state.llr, percent, state.lower_bound,
                state.upper_bound);
    if (decision == sprt_h0_accepted)
        out.append_cstr("\nH0 accepted (failed)");
    else if (decision == sprt_h1_accepted)
        out.append_cstr("\nH1 accepted (passed)");
    out.append_cstr("\n");
    return decision;
}

}  // namespace orvane
