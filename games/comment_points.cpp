/*
 * Scans a move comment token by token and turns number groups into graph points. A sign or a mate
 * token primes the next number, and the token after that number ("/" with a depth, or "s") decides
 * which points it yields.
 */
#include "games/comment_points.h"

#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"
#include "games/game_view.h"

#include <cstdlib>

using namespace tessel;

namespace orvane {

namespace {

constexpr double mate_base = 5000;

// "M5" after a sign: the distance; false for any other word.
bool mate_distance(const lexer_token& t, double& distance)
{
    const char* s = t.text();
    // A mate token needs an "M" followed by digits only, so "M" alone or "M5x" is not a mate.
    if (t.length < 2 || s[0] != 'M')
        return false;
    for (int32_t i = 1; i < t.length; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    distance = std::strtod(s + 1, nullptr);
    return true;
}

}  // namespace

void read_comment_points(text_ref text, int side, array<comment_point>& out)
{
    if (text.length <= 0)
        return;
    memory_stream in(text.text, text.length);
    lexer lex(8);
    // A comment the lexer cannot take yields no points.
    if (!lex.attach(in, string("comment")))
        return;
    // A sign and a mate base hold for the number right after them only.
    double sign = 1, base = 0;
    int32_t seconds_read = 0;
    lexer_token t;
    for (;;) {
        int32_t kind = lex.next(t);
        // A lexer error ends the scan, and any points already appended stay.
        if (kind == lex_end || kind == lex_error)
            return;
        double number;
        if (kind == lex_plus || kind == lex_minus) {
            sign = kind == lex_plus ? 1 : -1;
            base = 0;
            if (lex.peek_type() == lex_identifier && mate_distance(lex.ahead(), number)) {
                lex.skip();
                base = sign * mate_base;
            } else {
                // A sign not followed by a mate waits for the next token, which must be a number
                // to use it.
                continue;
            }
        } else if (kind == lex_integer || kind == lex_real) {
            number = kind == lex_integer ? double(t.integer) : t.real;
        } else {
            // Any other token drops a pending sign.
            sign = 1;
            base = 0;
            continue;
        }
        // For "-M5", sign is -1, base is -5000 and number is 5, so value = -5000 + 5 * -1 = -5005.
        const double value = base + number * sign;
        sign = 1;
        base = 0;
        // A number followed by anything other than "/" or "s" yields no point.
        int32_t after = lex.peek_type();
        if (after == lex_slash) {
            lex.skip();
            // A slash without an integer after it drops the number.
            if (lex.peek_type() != lex_integer)
                continue;
            const double depth = double(lex.ahead().integer);
            lex.skip();
            // For side 1, "0.35/18" gives eval -0.35 and depth 18.
            out.push(comment_point{graph_eval, side == 1 ? -value : value});
            out.push(comment_point{graph_depth, depth});
        } else if (after == lex_identifier && lex.ahead().view().equals(text_ref::literal("s"))) {
            lex.skip();
            // Times after the second are counted but not stored.
            if (seconds_read < 2)
                out.push(comment_point{seconds_read == 0 ? graph_time : graph_decision_time, value});
            ++seconds_read;
        }
    }
}

}  // namespace orvane
