// The sequential probability ratio test of an SPRT match: participant 0 against
// participant 1 until the test decides between H0 (the Elo difference is elo0) and H1
// (it is elo1). BayesElo model: the draw rate is folded into a draw Elo estimated from
// the results.
//
// The parameters come from an SPRT set of the configuration, which keeps them as read;
// init is the one place they are checked. An alpha or beta outside (0, 0.5) would give
// infinite, NaN or crossed bounds, so it is replaced by 0.05 with a warning; a
// non-finite elo0 or elo1 cannot be repaired and makes the state invalid: it never
// decides. A zeroed state (no set chosen) has both bounds 0 and accepts H0 at once.
#pragma once

#include "framework/core/text_ref.h"

namespace tessel {
class string_builder;
}

namespace orvane {

enum : int32_t { sprt_continue = 0, sprt_h0_accepted = 1, sprt_h1_accepted = 2 };

// What init replaced (flags of its result).
enum : uint32_t { sprt_alpha_clamped = 1, sprt_beta_clamped = 2, sprt_elo_invalid = 4 };

struct sprt_state {
    double elo0 = 0;
    double elo1 = 0;
    double lower_bound = 0;  // ln(beta / (1 - alpha)): a ratio at or below accepts H0
    double upper_bound = 0;  // ln((1 - beta) / alpha): a ratio at or above accepts H1
    double llr = 0;          // the last log-likelihood ratio
    int32_t wins = 0;        // participant 0's counts used by the last update
    int32_t losses = 0;
    int32_t draws = 0;
    double alpha = 0;  // the error rates in use, after the check
    double beta = 0;
    bool invalid = false;  // elo0 or elo1 is not finite

    // Sets the hypotheses and the bounds, replacing a bad alpha or beta by 0.05 (each
    // logged at level 4: "sprt: alpha must lie between 0 and 0.5, using 0.05"). Gives
    // the sprt_*_clamped / sprt_elo_invalid flags of what it found.
    uint32_t init(double elo0, double elo1, double alpha, double beta);
    void set_counts(int32_t wins, int32_t losses, int32_t draws);
    // Computes llr from the counts and gives the decision (sprt_continue, ...); an
    // invalid state always continues.
    int32_t update();
    // The draw Elo of the stored counts (each plus one half).
    double draw_elo() const;
};

// The status text of an SPRT match: takes the counts into the state, updates it and
// appends, when a set is named, "sprt: NAME elo0:.. elo1:.. a: .. b: ..\n" (the values
// in use), then "LLR: %0.2lf (%0.2lf%%)  [%0.02lf .. %0.02lf]", on a decision
// "\nH0 accepted (failed)" or "\nH1 accepted (passed)", and a newline. An invalid state
// gives "sprt: invalid parameters\n". Gives the decision; the tournament stops itself
// on one.
int32_t sprt_status(sprt_state& state, int32_t wins, int32_t losses, int32_t draws, const tessel::text_ref* set_name,
                    tessel::string_builder& out);

}  // namespace orvane
