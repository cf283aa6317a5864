/*
 * Decides whether a running game is over and records the result. It tries the rules first (mate,
 * stalemate, drawn material or fifty moves, threefold), then the engines' scores, then a Syzygy
 * probe, and last an unfair-opening test. The first test that settles the game returns what
 * set_result returns; false means play goes on. Scores hold one entry per ply with the last one
 * the mover's, so entries two apart belong to one side.
 */
#include "engines/adjudicator.h"

#include "chess/syzygy.h"
#include "configuration/adjudication_config.h"
#include "engines/fault_guard.h"
#include "engines/game_record.h"
#include "framework/core/logger.h"

#include <bit>
#include <new>

namespace orvane {

using namespace tessel;

namespace {

// True only for a scored entry whose magnitude is at most threshold. Widening to 64 bits keeps the
// negation of the smallest int32 from overflowing. For example, with threshold 200, -150 is within
// and 250 is not.
bool within(const move_score& s, int32_t threshold)
{
    return s.has_score && (s.score < 0 ? -int64_t(s.score) : int64_t(s.score)) <= threshold;
}

// Whether the entries last, last - 2, ... (count of them) all carry a score and all
// lie at or below -threshold (gives_up) or at or above threshold (claims).
void examine_side(const move_score* scores, int32_t last, int32_t count, int32_t threshold, bool& gives_up,
                  bool& claims)
{
    // Both answers start true, and any unscored entry makes both false. For example, scores -600
    // and -550 with threshold 500 give gives_up true and claims false.
    gives_up = claims = true;
    for (int32_t k = 0; k < count; ++k) {
        const move_score& s = scores[last - 2 * k];
        if (!s.has_score) {
            gives_up = claims = false;
            return;
        }
        if (s.score > -threshold)
            gives_up = false;
        if (s.score < threshold)
            claims = false;
    }
}

// Carries the board into probe_wdl and its answer out, since fault_guard_run passes a single
// pointer.
struct tablebase_probe {
    const board* position;
    syzygy_result answer;
};

void probe_wdl(void* argument)
{
    auto* probe = static_cast<tablebase_probe*>(argument);
    probe->answer = syzygy_probe_wdl(*probe->position);
}

}  // namespace

adjudicator* adjudicator::create()
{
    // The object is built in memory from tessel's pool allocator and given its first reference
    // here, so the caller holds one reference and gives it up through release.
    auto* rules = new (tessel::pool_alloc<adjudicator>()) adjudicator();
    rules->add_ref();
    return rules;
}

void adjudicator::release() { counted_record::release(); }

void adjudicator::apply_set(const adjudication_set& set)
{
    draw_enabled = set.draw_enabled;
    draw_move_number = uint32_t(set.draw_move_number);
    draw_move_count = set.draw_move_count;
    draw_threshold_cp = set.draw_threshold_cp;
    resign_enabled = set.resign_enabled;
    resign_move_count = set.resign_move_count;
    resign_threshold_cp = set.resign_threshold_cp;
    resign_both = set.resign_both;
    tb_enabled.store(set.tb_enabled, std::memory_order_relaxed);
    tb_max_men = uint32_t(set.tb_max_men);
    movecount_enabled = set.movecount_enabled;
    movecount = uint32_t(set.movecount);
    movecount_threshold_cp = set.movecount_threshold_cp;
}

bool adjudicator::adjudicate(game_record& record, int32_t legal_moves)
{
    if (!record.is_running())
        return false;
    const board b = record.current_board();
    const int stm = b.side;
    const int mover = stm ^ 1;
    const uint32_t fullmove = uint32_t(b.fullmove_number);

    // With no legal moves, the side to move is mated if it is in check and stalemated otherwise.
    // For example, black to move and in check gives a white win.
    if (legal_moves == 0) {
        if (b.in_check)
            return stm == black ? record.set_result(result_white_wins, reason_white_mates, nullptr)
                                : record.set_result(result_black_wins, reason_black_mates, nullptr);
        return record.set_result(result_draw, reason_stalemate, nullptr);
    }
    switch (b.draw_by_rule()) {
    case 1: return record.set_result(result_draw, reason_insufficient_material, nullptr);
    case 2: return record.set_result(result_draw, reason_fifty_moves, nullptr);
    default: break;
    }
    if (record.is_threefold())
        return record.set_result(result_draw, reason_repetition, nullptr);

    const list_view<move_score> scores = record.get_scores();
    const int64_t plies = scores.count;

    // The last 2 x draw_move_count entries, moves of both sides, must all be scored and within the
    // threshold. With draw_move_count 8 and threshold 10, the last 16 scores within +-10 make a
    // draw.
    if (draw_enabled && fullmove >= draw_move_number && plies >= 2 * int64_t(draw_move_count)) {
        bool all_small = true;
        for (int64_t i = plies - 2 * int64_t(draw_move_count); i < plies && all_small; ++i)
            all_small = within(scores.data[i], draw_threshold_cp);
        if (all_small)
            return record.set_result(result_draw, reason_draw_adjudicated, nullptr);
    }

    if (movecount_enabled && fullmove >= movecount && plies > 0 &&
        within(scores.data[plies - 1], movecount_threshold_cp))
        return record.set_result(result_draw, reason_draw_move_count, nullptr);

    // Both counts examine at least one move of each side: with none, every game would
    // be given up or called unfair at its first scored move.
    const int32_t resign_count = resign_move_count > 1 ? resign_move_count : 1;
    // The mover's last resign_count scores (c-1, c-3, ...) and the side to move's (c-2, c-4, ...)
    // are examined. Without resign_both, one side giving up is enough; with it, the other side
    // must also claim the win. For example, with count 3 and threshold 600, mover scores of -700,
    // -650 and -900 lose the game for the mover.
    if (resign_enabled && plies >= 2 * int64_t(resign_count)) {
        bool mover_gives_up, mover_claims, stm_gives_up, stm_claims;
        const int32_t c = int32_t(plies);
        examine_side(scores.data, c - 1, resign_count, resign_threshold_cp, mover_gives_up, mover_claims);
        examine_side(scores.data, c - 2, resign_count, resign_threshold_cp, stm_gives_up, stm_claims);
        const bool applies =
            !resign_both || (mover_gives_up && stm_claims) || (stm_gives_up && mover_claims);
        // The mover is tested first, so when both sides give up, the mover is the loser.
        int loser = -1;
        if (applies && mover_gives_up)
            loser = mover;
        else if (applies && stm_gives_up)
            loser = stm;
        if (loser == white)
            return record.set_result(result_black_wins, reason_black_adjudicated, nullptr);
        if (loser == black)
            return record.set_result(result_white_wins, reason_white_adjudicated, nullptr);
    }

    // The probe runs only with no castling rights and a halfmove clock of 0 (just after a capture
    // or pawn move). It also needs the piece count to be within both the configured limit and the
    // loaded tablebases.
    if (tb_enabled.load(std::memory_order_relaxed) && b.castling[0] == 0 && b.castling[1] == 0 &&
        b.halfmove_clock == 0) {
        const uint32_t men = uint32_t(std::popcount(b.occupancy()));
        const int32_t largest = syzygy_max_pieces();
        if (men <= tb_max_men && largest > 0 && men <= uint32_t(largest)) {
            tablebase_probe probe{&b, syzygy_failed};
            // A fault during the probe is caught rather than fatal. The answer becomes
            // syzygy_failed, which falls through to the default case.
            if (!fault_guard_run(&probe_wdl, &probe)) {
                probe.answer = syzygy_failed;
                // Every record of the game shares the switch; the first to fault logs.
                if (tb_enabled.exchange(false, std::memory_order_relaxed))
                    log_printf_level(5, "failed to read tablebases => tb adjudication disabled!");
            }
            switch (probe.answer) {
            case syzygy_loss:
                return stm == white ? record.set_result(result_black_wins, reason_black_tablebase, nullptr)
                                    : record.set_result(result_white_wins, reason_white_tablebase, nullptr);
            case syzygy_win:
                return stm == white ? record.set_result(result_white_wins, reason_white_tablebase, nullptr)
                                    : record.set_result(result_black_wins, reason_black_tablebase, nullptr);
            case syzygy_draw: return record.set_result(result_draw, reason_draw_tablebase, nullptr);
            default: break;
            }
        }
    }

    // The test starts at the first scored entry and needs 2 x unfair_opening_movecount entries
    // from there. The game is drawn when none of them is within the threshold, and an unscored
    // entry is not within. For example, with count 2 and threshold 400, scores of 450, -500, 480
    // and -470 draw it.
    if (unfair_opening) {
        int64_t first = 0;
        while (first < plies && !scores.data[first].has_score)
            ++first;
        const int64_t needed = 2 * int64_t(unfair_opening_movecount > 1 ? unfair_opening_movecount : 1);
        if (first < plies && first + needed <= plies) {
            bool fair = false;
            for (int64_t i = first; i < first + needed && !fair; ++i)
                fair = within(scores.data[i], unfair_opening_threshold);
            if (!fair)
                return record.set_result(result_draw, reason_unfair_opening, nullptr);
        }
    }
    return false;
}

}  // namespace orvane
