// Engine probing: the engine details dialog asks an engine about itself by starting it
// briefly in probe mode (engine_player::start with probe_only, which reads the
// handshake and sends no options, init strings or readiness check) and ending it
// again. Each detector works on its own copy of the entry and blocks its calling
// thread (a background job) for at most the time-out of each start.
//
// - detect_engine_name: the engine's "id name" (the entry's own name when the engine
//   sends none); the empty text when the command is empty or the engine did not start
//   (logged at level 5 as "engine failed to start: %s").
// - detect_engine_protocol: UCI first, then xboard: the entry as the player holds it
//   after the first handshake that succeeds (protocol and the options the engine
//   announced, each taking the "value" of the same option of the entry given), named
//   by the engine's "id name". When both fail, or the command is empty, the entry comes
//   back with its options and protocol 0, and `error` (when given) receives why: the
//   reason both starts gave, or each one's when they differ.
// - detect_engine_options: the same round with the entry's own protocol, keeping its
//   protocol and name; on failure (logged as for the name) the entry as it was.
#pragma once

#include "configuration/engine_entry.h"

#include <cstdint>

namespace orvane {

enum : int32_t { engine_probe_timeout_ms = 10000 };

tessel::string detect_engine_name(const engine_entry& entry, int32_t timeout_ms = engine_probe_timeout_ms);
engine_entry detect_engine_protocol(engine_entry entry, int32_t timeout_ms = engine_probe_timeout_ms,
                                    tessel::string* error = nullptr);
engine_entry detect_engine_options(engine_entry entry, int32_t timeout_ms = engine_probe_timeout_ms);

}  // namespace orvane
