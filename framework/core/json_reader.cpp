// The JSON reader: text to json_value through a dialect-6 lexer, so it accepts a
// relaxed JSON: comments, single- and triple-quoted strings, unquoted keys, missing,
// repeated and trailing commas, C-style numbers (hex, octal, digit separators) and a
// sign separated from its number by blanks or comments. The identifiers Infinity and
// NaN are refused.
//
// Files come from other programs, so nesting is bounded: a document nested deeper than
// json_max_depth fails with a message instead of exhausting the stack.
#include "framework/core/json_value.h"

#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/text_encoding.h"

namespace tessel {

namespace {

// Arrays and objects nested deeper than this fail the read.
constexpr int32_t json_max_depth = 512;

class json_reader {
public:
    json_reader(json_document& doc, stream& source, const string& name) : m_doc(doc)
    {
        m_lexer.attach(source, name);
    }

    bool read_value(json_value& v);

private:
    bool read_number(json_value& v);
    bool read_array(json_value& v);
    bool read_object(json_value& v);
    bool fail(const char* message);
    // The next token's kind, and the token read in place; take() consumes it.
    int32_t peek() { return m_kind = m_lexer.peek_type(); }
    int32_t take()
    {
        peek();
        m_lexer.skip();
        return m_kind;
    }
    const lexer_token& token() const { return m_lexer.ahead(); }

    json_document& m_doc;
    lexer m_lexer{6};
    int32_t m_kind = lex_skipped;
    // The token at fault, copied out for the error handler.
    lexer_token m_token;
    int32_t m_depth = 0;
};

bool json_reader::fail(const char* message)
{
    m_token = token();
    m_token.kind = m_kind;
    log_printf_level(5, "%s at line %d in %s", message, m_token.line, m_token.source.c_str());
    m_doc.on_error(text_ref::from_chars(message, -1), m_token);
    return false;
}

bool json_reader::read_value(json_value& v)
{
    switch (peek()) {
    case lex_integer:
    case lex_real:
    case lex_plus:
    case lex_minus: return read_number(v);
    case lex_string:
    case lex_string_single:
        m_lexer.skip();
        v.type = json_string;
        // All of the text: a \u0000 escape puts a zero byte in it.
        v.text.assign_range(token().text(), token().text() + token().length, encoding_utf8);
        return true;
    case lex_brace_open: return read_object(v);
    case lex_bracket_open: return read_array(v);
    case lex_true:
    case lex_false:
        m_lexer.skip();
        v.type = json_bool;
        v.boolean = m_kind == lex_true;
        return true;
    case lex_null:
        m_lexer.skip();
        v.type = json_null;
        return true;
    default: return fail("unexpected token");
    }
}

bool json_reader::read_number(json_value& v)
{
    double sign = 1;
    int32_t kind = take();
    if (kind == lex_plus || kind == lex_minus) {
        if (kind == lex_minus)
            sign = -1;
        kind = take();
    }
    v.type = json_number;
    if (kind == lex_integer)
        v.number = sign * double(token().integer);
    else if (kind == lex_real)
        v.number = sign * token().real;
    else
        return fail("expected a number");
    return true;
}

bool json_reader::read_array(json_value& v)
{
    if (take() != lex_bracket_open)
        return fail("expected `['");
    if (++m_depth > json_max_depth)
        return fail("nesting too deep");
    v.type = json_array;
    v.items.clear();
    for (;;) {
        int32_t kind = peek();
        if (kind == lex_bracket_close) {
            m_lexer.skip();
            break;
        }
        if (kind == lex_comma) {
            m_lexer.skip();
            continue;
        }
        json_value item;
        if (!read_value(item))
            return false;
        v.items.push(std::move(item));
    }
    --m_depth;
    return true;
}

bool json_reader::read_object(json_value& v)
{
    if (take() != lex_brace_open)
        return fail("expected `{'");
    if (++m_depth > json_max_depth)
        return fail("nesting too deep");
    v.type = json_object;
    v.members.release();
    for (;;) {
        int32_t kind = take();
        if (kind == lex_brace_close)
            break;
        if (kind == lex_comma)
            continue;
        switch (kind) {
        case lex_string:
        case lex_string_single:
        case lex_identifier:
        case lex_true:
        case lex_false:
        case lex_null: break;
        default: return fail("expected key name");
        }
        string key;
        key.assign_range(token().text(), token().text() + token().length, encoding_utf8);
        if (take() != lex_colon)
            return fail("expected `:'");
        json_value value;
        if (!read_value(value))
            return false;
        int32_t i = v.members.find_or_insert(std::move(key));
        v.members[i].value = std::move(value);
    }
    --m_depth;
    return true;
}

}  // namespace

bool json_value::parse_stream(json_document& doc, stream& source, const string& source_name)
{
    doc.root = json_value();
    json_reader reader(doc, source, source_name);
    return reader.read_value(doc.root);
}

}  // namespace tessel
