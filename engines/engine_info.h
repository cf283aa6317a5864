// engine_info: one engine report. Everything an engine says during a search reaches
// the rest of the program as one of these: a parsed UCI "info" line, a line of
// xboard thinking output, a line the engine wrote to standard error, or a line of
// the engine host's own log about the engine. A player raises its info event with a
// record that lives only for the call; receivers copy what they keep.
//
// Fields whose presence flag is clear hold 0 and must not be shown.
#pragma once

#include "chess/board.h"
#include "framework/core/string.h"

namespace orvane {

enum engine_info_flags : uint32_t {
    info_score = 0x1,
    info_mate = 0x2,
    info_depth = 0x4,
    info_seldepth = 0x8,
    info_pv = 0x10,
    info_time = 0x20,
    info_nodes = 0x40,
    info_nps = 0x80,
    info_tbhits = 0x100,  // only set for a non-zero count
    info_upper_bound = 0x200,
    info_lower_bound = 0x400,
    info_hashfull = 0x800,
    info_string = 0x1000,
    info_currmove = 0x2000,
    info_currmovenumber = 0x4000,
    info_error = 0x8000,        // a standard-error line, or a log line marked as an error
    info_first = 0x10000,       // the first record after the search started
    info_log = 0x20000,         // a line of the engine host's log, not of the engine
};

struct engine_info {
    static constexpr int32_t max_pv_moves = 499;
    static constexpr int32_t max_pv_text = 1999;

    int64_t search_id = 0;
    board position{};       // the searched position before any ponder move
    int32_t legal_moves = 0;  // of the ponder board when pondering, else of position
    int32_t time_stamp = 0;   // milliseconds since the framework started
    int32_t ponder_move = 0;
    uint32_t flags = 0;
    int64_t time = 0;
    int64_t nodes = 0;
    int64_t nps = 0;
    int64_t tbhits = 0;
    int32_t multipv = 0;
    int32_t hashfull = 0;
    int32_t score_cp = 0;
    int32_t mate = 0;
    int32_t depth = 0;
    int32_t seldepth = 0;
    int32_t currmovenumber = 0;
    int32_t currmove = 0;
    int32_t pv_count = 0;
    int32_t pv_text_length = 0;
    int32_t pv_moves[max_pv_moves + 1] = {};
    char pv_text[max_pv_text + 1] = {};
    tessel::string text;

    // Reads the principal variation from cursor: move tokens in coordinate notation
    // (san false, as UCI sends them) or SAN (xboard thinking output), played from
    // current, after the ponder move when one is set and legal there (the text then
    // starts with it in SAN inside parentheses; it is not one of the pv moves). The pv
    // ends at the first token that is no legal move, which is left for the caller:
    // the result is the cursor there. The pv flag is set even when no move was read.
    const char* read_pv(const board& current, move ponder, const char* cursor, bool san);
};

}  // namespace orvane
