// Writing a pgn_game as PGN text: tag pairs, an empty line, then the movetext with
// move numbers, NAGs, comments and RAVs, and the result. A line is broken after the
// move, NAG or comment that brings it to 80 characters or more, so no move is ever
// split and lines may run past 80.
#include "chess/pgn_game.h"

#include "framework/core/string_builder.h"
#include "framework/core/utf8_iterator.h"

#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

constexpr int32_t wrap_column = 80;

// Appends text while keeping track of the column, which column() would find by
// scanning back for the last line break.
struct line_writer {
    string_builder& out;
    int32_t line_start;  // builder index just after the last line break

    explicit line_writer(string_builder& builder)
        : out(builder), line_start(builder.length() - builder.column() + 1)
    {
    }

    int32_t column() const { return out.length() - line_start + 1; }
    bool beyond() const { return column() > wrap_column; }
    void bytes(const char* text, int32_t n) { out.append_bytes(text, n); }
    void text(const char* text) { out.append_cstr(text); }
    void newline()
    {
        out.append_bytes("\n", 1);
        line_start = out.length();
    }

    // Comment text: braces dropped, a blank met beyond the wrap column becomes a line
    // break, and a byte sequence that is not UTF-8 is written as "?".
    void comment(const string& s)
    {
        for (utf8_iterator it = s.utf8_begin(); !it.at_end(); it.advance()) {
            int32_t c = it.code_point;
            if (c == '{' || c == '}')
                continue;
            if (c == '\n' || (c == ' ' && beyond())) {
                newline();
                continue;
            }
            if (c == '\r') {
                // A lone CR would break the line without resetting the column count.
                line_start = out.length() + 1;
            }
            if (c >= 0 && c < 0x80) {
                char byte = char(c);
                out.append_bytes(&byte, 1);
            } else {
                out.append_char(c < 0 ? '?' : c);
            }
        }
    }
};

// Tag values: CR and LF dropped, double quotes and backslashes escaped.
void append_tag_value(string_builder& out, const string& value)
{
    for (utf8_iterator it = value.utf8_begin(); !it.at_end(); it.advance()) {
        int32_t c = it.code_point;
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            out.append_bytes("\\", 1);
        out.append_char(c < 0 ? '?' : c);
    }
}

// A comment is written only when something is left once its braces are dropped.
bool writes_text(const string& comment)
{
    for (int32_t i = 0; i < comment.length(); ++i) {
        uint8_t c = comment.byte_at(i);
        if (c != '{' && c != '}')
            return true;
    }
    return false;
}

}  // namespace

void pgn_game::write(string_builder& out) const
{
    for (const auto& entry : tags) {
        out.append_bytes("[", 1);
        out.append(entry.key);
        out.append_bytes(" \"", 2);
        append_tag_value(out, entry.value);
        out.append_bytes("\"]\n", 3);
    }
    out.append_bytes("\n", 1);

    line_writer w(out);
    bool pending_space = false;
    bool number_needed = true;
    int32_t current = -1;
    auto space = [&] {
        if (pending_space)
            w.bytes(" ", 1);
        pending_space = false;
    };
    // Levels from variation `from` up to `to` along the parent chain; -1 when `to` is
    // not on the chain.
    auto levels_up = [&](int32_t from, int32_t to) {
        int32_t levels = 0;
        for (int32_t v = from; v != to; ++levels) {
            if (v < 0 || levels > variations.count)
                return -1;
            v = variations[v].parent;
        }
        return levels;
    };
    auto close = [&](int32_t levels) {
        for (int32_t i = 0; i < levels; ++i) {
            w.bytes(")", 1);
            pending_space = true;
        }
    };

    char san[32];
    for (const pgn_move_node& node : nodes) {
        int32_t b = node.variation;
        if (b != current) {
            int32_t up = levels_up(current, b);
            if (up >= 0) {
                close(up);
            } else {
                int32_t parent = uint32_t(b) < uint32_t(variations.count) ? variations[b].parent : -1;
                up = levels_up(current, parent);
                close(up < 0 ? levels_up(current, -1) : up);
                space();
                w.bytes("(", 1);
            }
            current = b;
        }
        if (node.move_code) {
            bool white_to_move = node.position.side == white;
            if (number_needed || white_to_move) {
                space();
                char number[24];
                int n = std::snprintf(number, sizeof number, white_to_move ? "%d. " : "%d... ",
                                      int(node.position.fullmove_number));
                w.bytes(number, n);
                number_needed = false;
            } else {
                space();
            }
            char* san_end = node.position.move_to_san(san, node.move_code);
            w.bytes(san, int32_t(san_end - san));
            pending_space = true;
        }
        if (node.nag >= 0) {
            space();
            char nag[16];
            int n = std::snprintf(nag, sizeof nag, "$%d", int(node.nag));
            w.bytes(nag, n);
            pending_space = true;
        }
        for (int32_t i = 0; i < node.comment_count; ++i) {
            const string& text = comments[node.first_comment + i];
            if (writes_text(text)) {
                space();
                w.bytes("{", 1);
                w.comment(text);
                w.bytes("}", 1);
            }
            pending_space = true;
        }
        if (w.beyond()) {
            w.newline();
            pending_space = false;
        }
    }
    if (current >= 0) {
        close(levels_up(current, -1));
        w.bytes(" ", 1);
    } else if (pending_space) {
        w.bytes(" ", 1);
    }
    if (writes_text(final_comment)) {
        w.bytes("{", 1);
        w.comment(final_comment);
        w.bytes("}", 1);
        if (w.beyond())
            w.newline();
        else
            w.bytes(" ", 1);
    }
    static const char* const results[4] = {"*", "1-0", "0-1", "1/2-1/2"};
    w.text(results[result < 4 ? result : 0]);
    w.bytes("\n", 1);
}

}  // namespace orvane
