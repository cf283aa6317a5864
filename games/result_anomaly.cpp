/*
 * Counts a result reason as an anomaly when it lies in either of two inclusive ranges of reason
 * codes.
 */
#include "games/result_anomaly.h"

#include "chess/result_reason.h"

namespace orvane {

bool result_reason_is_anomaly(uint8_t reason)
{
    return (reason >= reason_white_disconnects && reason <= reason_black_illegal_move) ||
           (reason >= reason_white_time_no_loss && reason <= reason_unfair_opening);
}

}  // namespace orvane
