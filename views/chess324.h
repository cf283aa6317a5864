// Chess324: the 324 start positions whose back ranks keep the rooks on a and h and the
// king on e, with the bishops on opposite colours, numbered by their FEN texts in
// ascending byte order (black's rank is the major key). Number 171 is the standard
// start position.
#pragma once

#include "framework/core/string.h"

namespace orvane {

constexpr int chess324_count = 324;
constexpr int chess324_standard = 171;

// The FEN of position n mod 324 (a negative n counts from the end).
tessel::string chess324_fen(int n);

}  // namespace orvane
