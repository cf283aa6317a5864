// Game results and the reasons a game ended, as the game record and the engine host
// store them. The reason texts end up in the "Termination" tag of written games.
#pragma once

#include "framework/core/base.h"

namespace tessel {
class string_builder;
}

namespace orvane {

// Result codes of a game.
enum : uint8_t { result_unknown = 0, result_white_wins = 1, result_black_wins = 2, result_draw = 3 };

// Why a game ended; 0 means no reason is known.
enum : uint8_t {
    reason_none = 0,
    reason_white_resigns = 1,
    reason_black_resigns,
    reason_white_disconnects,
    reason_black_disconnects,
    reason_white_time_forfeit,
    reason_black_time_forfeit,
    reason_white_illegal_move,
    reason_black_illegal_move,
    reason_white_mates,
    reason_black_mates,
    reason_white_adjudicated,
    reason_black_adjudicated,
    reason_white_tablebase,
    reason_black_tablebase,
    reason_stalemate,
    reason_insufficient_material,
    reason_repetition,
    reason_fifty_moves,
    reason_draw_adjudicated,
    reason_draw_tablebase,
    reason_draw_move_count,
    reason_white_time_no_loss,
    reason_black_time_no_loss,
    reason_unfair_opening,
    reason_draw_by_user,
    reason_white_by_user,
    reason_black_by_user,
    reason_count
};

// Appends the text of a reason; nothing for 0 or an unknown code. The one table of
// these texts: the PGN writer and the engine host's adjudicator both use it.
void append_result_reason(tessel::string_builder& out, uint8_t reason);

// Appends "1-0", "0-1" or "1/2-1/2" (the short form "\xC2\xBD-\xC2\xBD" when asked);
// nothing for any other code (no "*").
void append_result_string(tessel::string_builder& out, uint8_t code, bool short_form);

// True for the reasons that count as anomalies of a tournament: disconnects, time
// forfeits, illegal moves, the forfeits that cannot lose and the unfair opening.
bool result_reason_is_anomaly(uint8_t reason);

}  // namespace orvane
