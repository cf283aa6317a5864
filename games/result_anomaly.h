// Which game endings count as anomalies: an engine disconnected, lost on time, played
// an illegal move or forfeited on time without losing, or the opening was unfair. The
// tournament logs such games and offers them for replay.
#pragma once

#include "framework/core/base.h"

namespace orvane {

bool result_reason_is_anomaly(uint8_t reason);

}  // namespace orvane
