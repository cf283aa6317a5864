// pgn_whole_games: where the whole games of a stretch of PGN text end. A game is whole
// when its movetext ends with a result (1-0, 0-1, 1/2-1/2 or *); what may follow the
// last whole game is a game cut short (no result at its end), blank lines or NUL
// bytes. The text is fed in consecutive pieces, so a file of any size is read once, a
// chunk at a time.
//
// Tags, strings, brace and line comments and escape lines are skipped as a PGN reader
// skips them, so a result inside them ends no game. Text that is not well formed (a
// comment never closed) must not make a whole game look cut short: a line whose last
// word is a result also ends a game, whatever the scan's state.
#pragma once

#include <cstdint>

namespace orvane {

class pgn_whole_games {
public:
    // The next piece of the text.
    void feed(const char* data, int32_t size);
    // The offset, counted from the first byte fed, just past the last whole game and
    // the line ends that close it (its own and one blank line); 0 when there is none.
    int64_t end() const;

private:
    enum mode : uint8_t { between, movetext, tag, tag_string, brace, line_comment, closing };

    void step(char c);
    void word_step(char c);

    int64_t pos = 0;
    mode state = between;
    bool line_start = true;
    bool string_escape = false;
    int32_t closing_breaks = 0;
    int64_t whole_end = 0;
    // The symbol being read in movetext (only its first bytes matter).
    char symbol[8] = {};
    int32_t symbol_length = 0;
    // The word being read, whatever the state: a run of bytes other than blanks.
    char word[8] = {};
    int32_t word_length = 0;
    bool word_was_result = false;  // a result is the last word on its line so far
    int64_t line_result_end = 0;
};

}  // namespace orvane
