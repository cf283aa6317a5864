/*
 * Maps numeric result and reason codes to text appended to a string builder, and sorts reasons
 * into tournament anomalies or not. The reason table is indexed directly by reason code, so its
 * entries must follow the reason enum's order; slot 0 is null so reason_none appends nothing.
 */
#include "chess/result_reason.h"

#include "framework/core/string_builder.h"

namespace orvane {

namespace {

// Sized by reason_count, so any reason code without a listed text is zero-initialised to null and
// appends nothing.
const char* const reason_texts[reason_count] = {
    nullptr,
    "white resigns",
    "black resigns",
    "white disconnects",
    "black disconnects",
    "white forfeits on time",
    "black forfeits on time",
    "white plays illegal move",
    "black plays illegal move",
    "white wins by checkmate",
    "black wins by checkmate",
    "white wins by adjudication",
    "black wins by adjudication",
    "white wins by adjudication (tablebase)",
    "black wins by adjudication (tablebase)",
    "draw by stalemate",
    "draw by insufficient material",
    "draw by three-fold repetition",
    "draw by 50 move rule",
    "draw by adjudication",
    "draw by adjudication (tablebase)",
    "draw by adjudication (movecount)",
    "white forfeits on time but cannot lose",
    "black forfeits on time but cannot lose",
    "unfair opening",
    "draw by user adjudication",
    "white wins by user adjudication",
    "black wins by user adjudication",
};

}  // namespace

void append_result_reason(tessel::string_builder& out, uint8_t reason)
{
    // The bounds check comes before indexing: reason_count (28) or 200 appends nothing.
    if (reason < reason_count && reason_texts[reason])
        out.append_cstr(reason_texts[reason]);
}

void append_result_string(tessel::string_builder& out, uint8_t code, bool short_form)
{
    switch (code) {
    case result_white_wins: out.append_cstr("1-0"); break;
    case result_black_wins: out.append_cstr("0-1"); break;
    case result_draw: out.append_cstr(short_form ? "\xC2\xBD-\xC2\xBD" : "1/2-1/2"); break;
    default: break;
    }
}

bool result_reason_is_anomaly(uint8_t reason)
{
    // Relies on enum order. The two ranges are codes 3 to 8 (disconnects, time forfeits, illegal
    // moves) and 22 to 24 (forfeits that cannot lose and the unfair opening).
    return (reason >= reason_white_disconnects && reason <= reason_black_illegal_move) ||
           (reason >= reason_white_time_no_loss && reason <= reason_unfair_opening);
}

}  // namespace orvane
