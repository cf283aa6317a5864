// Reading one game of PGN text into a pgn_game: tag pairs, then movetext with move
// numbers (not checked), SAN moves, NAGs, comments and RAVs, up to a result token.
// Finding where the games of a file begin is pgn_file's work.
#include "chess/pgn_game.h"
#include "chess/pgn_lexer.h"
#include "chess/result_reason.h"

#include <cstdarg>

using namespace tessel;

namespace orvane {

namespace {

struct rav_entry {
    int32_t node;
    int32_t variation;
};

// Stores the formatted message in the caller's string (or a scratch one) and in the
// game's error text; always false.
bool fail(pgn_game& game, string* error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    string message = string::format_v(format, args);
    va_end(args);
    game.error_text = message;
    if (error)
        *error = message;
    return false;
}

string token_string(pgn_token& token)
{
    return string::from_chars(token.text.text.data, token.text.length());
}

const char* skip_byte_order_mark(const char* text, const char* end)
{
    if (end - text >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        return text + 3;
    return text;
}

}  // namespace

bool pgn_game::parse(const char* text, const char* end, string* error)
{
    return parse_text(false, text, end, error);
}

bool pgn_game::parse_headers(const char* text, const char* end, string* error)
{
    return parse_text(true, text, end, error);
}

bool pgn_game::parse_tag(pgn_lexer& lexer, const char** cursor, const char* end, string* error)
{
    pgn_token token;
    if (lexer.next_token(token, cursor, end) != pgn_symbol)
        return fail(*this, error, "expected a symbol at line %I64d", lexer.line);
    string name = token_string(token);
    if (lexer.next_token(token, cursor, end) != pgn_string)
        return fail(*this, error, "expected a string at line %I64d", lexer.line);
    string value = token_string(token);
    if (lexer.next_token(token, cursor, end) != pgn_close_bracket)
        return fail(*this, error, "expected `]' at line %I64d", lexer.line);
    tags.value_of(name) = value;
    if (name.equals_cstr("FEN")) {
        // Read into a scratch board: a FEN that fails half-way must not leave a broken
        // start position behind.
        board position;
        position.set_start_position();
        if (!position.set_fen(value.c_str()))
            return fail(*this, error, "invalid FEN at line %I64d", lexer.line);
        start = position;
        fen_text = value;
        nodes[0].position = start;
    }
    return true;
}

bool pgn_game::parse_text(bool headers_only, const char* text, const char* end, string* error)
{
    error_text.clear();
    clear();
    append_node(start);
    const char* p = skip_byte_order_mark(text, end);
    pgn_lexer lexer;
    pgn_token token;
    int32_t cursor = 0;
    int32_t current_variation = -1;
    array<rav_entry> ravs;
    bool in_tags = true;
    board position = start;

    for (;;) {
        int32_t kind = lexer.next_token(token, &p, end);
        if (kind == pgn_end)
            break;
        if (kind == pgn_open_bracket) {
            if (!in_tags)
                return fail(*this, error, "unexpected tag at line %I64d", lexer.line);
            if (!parse_tag(lexer, &p, end, error))
                return false;
            continue;
        }
        if (in_tags) {
            if (headers_only)
                return true;
            position = start;
            in_tags = false;
        }
        bool finished = false;
        switch (kind) {
        case pgn_integer:
        case pgn_dot:
        case pgn_less:
        case pgn_greater:
            break;
        case pgn_symbol: {
            const char* san = token.text.c_str();
            move m = position.san_to_move(&san);
            if (!m || !position.is_legal(m))
                return fail(*this, error, "invalid move at line %I64d", lexer.line);
            int32_t index = append_node(position);
            pgn_move_node& node = nodes[index];
            node.move_code = m;
            node.parent = cursor;
            node.variation = current_variation;
            if (nodes[cursor].variation == current_variation)
                nodes[cursor].next = index;
            position.make_move(m);
            if (position.side == white)
                position.fullmove_number++;
            cursor = index;
            break;
        }
        case pgn_nag:
            nodes.last().nag = token.nag;
            break;
        case pgn_comment: {
            int32_t at = comments.push(token_string(token));
            pgn_move_node& node = nodes.last();
            if (node.first_comment < 0)
                node.first_comment = at;
            node.comment_count++;
            break;
        }
        case pgn_open_rav: {
            // The moves that follow replace the cursor's move, so there must be one:
            // a RAV before the first move of its line has nothing to replace.
            int32_t parent = nodes[cursor].parent;
            if (parent < 0)
                return fail(*this, error, "unexpected token at line %I64d", lexer.line);
            ravs.push(rav_entry{cursor, current_variation});
            position = nodes[cursor].position;
            cursor = parent;
            int32_t depth = current_variation < 0 ? 1 : variations[current_variation].depth + 1;
            // Walking a line's nested variations costs its depth at every step of the
            // move list's edits: a text nested without bound would stall each of them.
            if (depth > max_rav_depth)
                return fail(*this, error, "RAV nested too deeply at line %I64d", lexer.line);
            variations.push(pgn_variation{current_variation, nodes.count, depth});
            current_variation = variations.count - 1;
            break;
        }
        case pgn_close_rav: {
            if (ravs.count == 0)
                return fail(*this, error, "extraneous RAV close at line %I64d", lexer.line);
            rav_entry back = ravs.last();
            ravs.pop();
            cursor = back.node;
            current_variation = back.variation;
            position = position_after(cursor);
            break;
        }
        case pgn_star:
        case pgn_white_wins:
        case pgn_black_wins:
        case pgn_draw:
            result = kind == pgn_star ? uint8_t(result_unknown) : uint8_t(kind - pgn_white_wins + result_white_wins);
            finished = true;
            break;
        case pgn_error:
            return fail(*this, error, "%s at line %I64d", token.message, token.line);
        default:
            return fail(*this, error, "unexpected token at line %I64d", lexer.line);
        }
        if (finished)
            break;
    }
    if (ravs.count != 0)
        return fail(*this, error, "unclosed RAV");

    // The text's own opening tags win; the classification only fills missing ones.
    const string* eco_tag = tag("ECO");
    const string* opening_tag = tag("Opening");
    string eco_text = eco_tag ? *eco_tag : string();
    string opening_text = opening_tag ? *opening_tag : string();
    classify_eco();
    if (!eco_text.is_empty() && !eco_text.equals_cstr("?"))
        set_tag(text_ref::literal("ECO"), eco_text.view());
    if (!opening_text.is_empty() && !opening_text.equals_cstr("?"))
        set_tag(text_ref::literal("Opening"), opening_text.view());
    mark_last_move();
    return true;
}

}  // namespace orvane
