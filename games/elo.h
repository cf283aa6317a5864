// Elo difference and its error margin from a player's wins, losses and draws, as the
// crosstable shows them.
#pragma once

#include "framework/core/base.h"

namespace orvane {

struct elo_estimate {
    double elo;    // +inf for a score of 1, -inf for 0, NaN without games
    double error;  // half the width of the 95% interval; NaN when it cannot be given
};

// The Elo difference of a score s (0..1): -400 log10(1/s - 1).
double elo_from_score(double score);

// Score s = (W + D/2) / n. The error takes the standard error of the score per game,
// e = sqrt(((1-s)^2 W + (0.5-s)^2 D + s^2 L) / n) / sqrt(n), and gives
// |Elo(s + 1.96e) - Elo(s - 1.96e)| / 2; it is NaN when e is 0 (only draws, or only
// wins) or when the interval leaves 0..1 (few games, a lopsided score). Every NaN
// returned is a positive quiet NaN, so printing it gives the same text everywhere.
elo_estimate estimate_elo(int32_t wins, int32_t losses, int32_t draws);

}  // namespace orvane
