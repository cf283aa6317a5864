// adjudicator: the rule set of one game, shared by every game_record of that game
// through counted references. After each change of a record's current board it
// decides whether the position ends the game: by the rules of chess (checkmate,
// stalemate, insufficient material, the fifty-move rule, three-fold repetition) or by
// the switched adjudication rules that read the engines' scores (score draw,
// move-count draw, resignation, tablebase, unfair opening). The result vocabulary
// (codes, reasons and their texts) lives in chess/result_reason.h.
//
// The settings are filled before the game's first move and only read afterwards,
// from several threads; the one later write, switching the tablebase rule off after
// a fault in the tablebase kit, is a relaxed atomic store the other readers see.
#pragma once

#include "chess/result_reason.h"
#include "framework/core/ref_counted.h"

#include <atomic>

namespace orvane {

class game_record;
struct adjudication_set;

struct adjudicator : tessel::counted_record {
    TESSEL_POOL_NAME("adjudicator", 64);

    bool draw_enabled = false;
    uint32_t draw_move_number = 40;
    int32_t draw_move_count = 20;
    int32_t draw_threshold_cp = 10;
    bool resign_enabled = false;
    int32_t resign_move_count = 2;
    int32_t resign_threshold_cp = 900;
    bool resign_both = false;
    std::atomic<bool> tb_enabled{false};
    uint32_t tb_max_men = 5;
    bool movecount_enabled = false;
    uint32_t movecount = 200;
    int32_t movecount_threshold_cp = 10;
    bool unfair_opening = false;
    int32_t unfair_opening_movecount = 10;
    int32_t unfair_opening_threshold = 70;

    // A new adjudicator from its pool with every rule off, the default numbers and
    // one strong reference for the caller.
    static adjudicator* create();
    // Drops a strong reference; the last one returns it to its pool.
    void release();
    // Takes the rule fields of an adjudication set (the unfair-opening rule comes
    // from the tournament settings and stays as it is).
    void apply_set(const adjudication_set& set);

    // Applies the rules to the record's current board, whose legal-move count is
    // legal_moves; true when it set a result. Runs inside the holder's write lock.
    bool adjudicate(game_record& record, int32_t legal_moves);
};

}  // namespace orvane
