/*
 * Scans PGN text one byte at a time with two trackers that run side by side. step() is a small
 * state machine over tags, tag strings, brace and line comments and movetext, and it records
 * whole_end when a result symbol or '*' closes a game. word_step() looks at blank-separated words
 * in every state and records line_result_end when a line's last word is a result. feed() drives
 * both for each byte and keeps pos and line_start current, so pieces must be fed in text order.
 * end() reports the later of the two offsets.
 */
#include "chess/pgn_whole_games.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

// NUL counts as blank, so zero padding after the last game neither starts movetext nor extends a
// word.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

bool is_symbol_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
           c == '+' || c == '-' || c == ':' || c == '=' || c == '/';
}

// A token of at most 7 bytes; a longer one was cut to 8 and is no result.
bool is_result(const char* text, int32_t length)
{
    if (length > 7)
        return false;
    // Only whole tokens match: "1-0x" has length 4 and equals none of them.
    for (const char* r : {"1-0", "0-1", "1/2-1/2", "*"}) {
        if (int32_t(std::strlen(r)) == length && std::memcmp(text, r, size_t(length)) == 0)
            return true;
    }
    return false;
}

}  // namespace

void pgn_whole_games::feed(const char* data, int32_t size)
{
    for (int32_t i = 0; i < size; ++i) {
        word_step(data[i]);
        step(data[i]);
        // line_start is updated after step() has seen the byte, so '%' starts a line comment only
        // when the previous byte was '\n' or it is the first byte fed.
        line_start = data[i] == '\n';
        pos++;
    }
}

void pgn_whole_games::word_step(char c)
{
    if (!is_blank(c)) {
        // A new word on the same line cancels an earlier result, so "1-0 foo\n" sets no
        // line_result_end.
        if (word_length == 0)
            word_was_result = false;
        if (word_length < 8)
            word[word_length] = c;
        word_length++;
        return;
    }
    if (word_length > 0) {
        word_was_result = is_result(word, word_length);
        word_length = 0;
    }
    if (c == '\n') {
        // pos is this byte's offset, so the end lands just past the '\n'.
        if (word_was_result)
            line_result_end = pos + 1;
        word_was_result = false;
    }
}

void pgn_whole_games::step(char c)
{
    switch (state) {
    case between:
        if (is_blank(c))
            return;
        state = movetext;
        break;
    case closing:
        // The result's own line end and one blank line belong to its game.
        if (c == ' ' || c == '\t' || c == '\r')
            return;
        if (c == '\n') {
            // Example "1. e4 1-0\n\n": the first '\n' (offset 9) reaches here and sets whole_end
            // to 10; the second (offset 10) sets 11 and returns to between.
            whole_end = pos + 1;
            if (++closing_breaks == 2)
                state = between;
            return;
        }
        state = between;
        // Any other byte starts the next game, so it is handled again from between, which moves it
        // into movetext.
        step(c);
        return;
    case tag:
        if (c == '"')
            state = tag_string;
        else if (c == ']' || c == '\n')
            state = movetext;
        return;
    case tag_string:
        if (string_escape)
            string_escape = false;
        else if (c == '\\')
            string_escape = true;
        else if (c == '"')
            state = tag;
        else if (c == '\n')
            state = movetext;
        return;
    case brace:
        if (c == '}')
            state = movetext;
        return;
    case line_comment:
        if (c == '\n')
            state = movetext;
        return;
    case movetext:
        break;
    }
    if (is_symbol_byte(c)) {
        if (symbol_length < 8)
            symbol[symbol_length] = c;
        symbol_length++;
        return;
    }
    // A symbol is tested only when the first non-symbol byte after it arrives, so "1-0" is
    // recognised on the blank that follows it.
    const bool ended = symbol_length > 0 && is_result(symbol, symbol_length);
    symbol_length = 0;
    if (ended || c == '*') {
        // A '*' ends the game just past itself. A symbol result ends at this delimiter, which is
        // then read again in closing so that a '\n' counts as the result's own line end.
        whole_end = c == '*' ? pos + 1 : pos;
        state = closing;
        closing_breaks = 0;
        if (c != '*')
            step(c);
        return;
    }
    if (c == '[')
        state = tag;
    else if (c == '{')
        state = brace;
    else if (c == ';' || (c == '%' && line_start))
        state = line_comment;
}

int64_t pgn_whole_games::end() const
{
    // line_result_end still counts a result that ends a line while the scan is stuck in a comment
    // that was never closed.
    int64_t at = std::max(whole_end, line_result_end);
    // A result that the text ends with, on its last line.
    if (state == movetext && symbol_length > 0 && is_result(symbol, symbol_length))
        at = std::max(at, pos);
    return at;
}

}  // namespace orvane
