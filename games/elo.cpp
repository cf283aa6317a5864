/*
 * Turns wins, losses and draws into an Elo difference and a 95% error margin by the formulas given
 * in elo.h, and passes every result through tidy, which swaps any NaN for the one standard quiet
 * NaN.
 */
#include "games/elo.h"

#include <cmath>
#include <limits>

namespace orvane {

namespace {

double tidy(double v) { return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

}  // namespace

double elo_from_score(double score) { return tidy(-400.0 * std::log10(1.0 / score - 1.0)); }

elo_estimate estimate_elo(int32_t wins, int32_t losses, int32_t draws)
{
    double w = wins, l = losses, d = draws;
    double n = w + l + d;
    double s = (w + 0.5 * d) / n;
    elo_estimate r;
    r.elo = elo_from_score(s);
    // With no games n is 0, so s and e are both NaN and the estimate comes back with NaN for both
    // elo and error.
    double e = std::sqrt(((1 - s) * (1 - s) * w + (0.5 - s) * (0.5 - s) * d + s * s * l) / n) / std::sqrt(n);
    if (e == 0 || std::isnan(e)) {
        r.error = std::numeric_limits<double>::quiet_NaN();
        return r;
    }
    e *= 1.96;
    r.error = tidy(std::fabs(elo_from_score(s + e) - elo_from_score(s - e)) / 2);
    return r;
}

}  // namespace orvane
