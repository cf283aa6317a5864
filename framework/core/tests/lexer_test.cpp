#include "framework/core/lexer.h"

#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace tessel;

namespace {

// A memory stream the lexer does not recognise as one, so it reads byte by byte
// through the stream's byte reader.
class byte_stream : public memory_stream {
public:
    using memory_stream::memory_stream;
};

// Every token of `source` as "kind:value" joined by blanks, up to the end token; with
// `positions` each also gets its line and column. `hold` keeps a memory stream read in
// place from token to token.
std::string scan_all(stream& source, int32_t dialect, bool positions, bool hold = false)
{
    lexer lx(dialect);
    lx.attach(source, string("test"));
    if (hold)
        lx.hold_direct();
    std::string out;
    lexer_token t;
    for (int guard = 0; guard < 100; ++guard) {
        int32_t kind = lx.next(t);
        if (!out.empty())
            out += ' ';
        if (positions)
            out += std::to_string(t.line) + '.' + std::to_string(t.column) + '@';
        out += std::to_string(kind) + ':';
        if (kind == lex_integer || kind == lex_char) {
            out += std::to_string(t.integer);
        } else if (kind == lex_real) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", t.real);
            out += buf;
        } else if (kind == lex_error) {
            out += t.message ? t.message : "";
        } else if (kind != lex_skipped) {
            out.append(t.text(), size_t(t.length));
        }
        if (kind == lex_end)
            break;
    }
    lx.release_direct();
    return out;
}

// The tokens of `text` read from memory in place; reading it byte by byte through the
// stream, or in place with the reading held from token to token, must give the same
// tokens at the same places and leave the stream at the same position.
std::string tokens_of(int32_t dialect, const std::string& text)
{
    memory_stream direct(text.data(), int32_t(text.size()));
    byte_stream bytes(text.data(), int32_t(text.size()));
    memory_stream held(text.data(), int32_t(text.size()));
    std::string by_bytes = scan_all(bytes, dialect, true);
    EXPECT_EQ(scan_all(direct, dialect, true), by_bytes) << text;
    EXPECT_EQ(scan_all(held, dialect, true, true), by_bytes) << text;
    EXPECT_EQ(held.position(), direct.position()) << text;
    EXPECT_EQ(held.char_count(), direct.char_count()) << text;
    memory_stream source(text.data(), int32_t(text.size()));
    return scan_all(source, dialect, false);
}

}  // namespace

TEST(lexer, tokens_by_dialect)
{
    struct {
        int32_t dialect;
        const char* text;
        const char* tokens;
    } cases[] = {
        {6, "a-b", "4:a 25:- 4:b 0:"},
        {7, "a-b", "4:a-b 0:"},
        {6, "true True null false", "105:true 4:True 109:null 106:false 0:"},
        {8, "true", "4:true 0:"},
        {6, "_x1 u v", "4:_x1 4:u 4:v 0:"},
        {6, "// line\n1 /* block\n */ 2 /* never closed", "2:1 2:2 0:"},
        {6, "1 // comment \\\n carried on\n2", "2:1 2:2 0:"},
        {7, "a/b //c", "4:a 32:/ 4:b 32:/ 32:/ 4:c 0:"},
        {7, "#x <!-- a > b -- > y", "64:# 4:x -1: 60:> 4:y 0:"},
        {7, "<!- x", "58:< 50:! 25:- 4:x 0:"},
        {6, "#", "-2: 0:"},
        {6, "\f", "-2:invalid character 0:"},
        {6, "@ \\", "-2:invalid character -2:invalid character 0:"},
        {6, "<=> <-> <- <<= << <= >>>= >>> >>= >> >= -> ->* -- -= ... .. .* . :: := : => === == !== != ! = ",
         "62:<=> 63:<-> 58:< 25:- 37:<<= 36:<< 59:<= 41:>>>= 40:>>> 39:>>= 38:>> 61:>= 28:-> 29:->* "
         "27:-- 26:-= 10:... 8:.. 9:.* 7:. 12::: 65::= 11:: 66:=> 56:=== 54:== 57:!== 55:!= 50:! 53:= 0:"},
        {6, "+= ++ + *= * /= / %= % &= && & |= || | ^= ^ ~ ? ; , {}[]()",
         "23:+= 24:++ 22:+ 31:*= 30:* 33:/= 32:/ 35:%= 34:% 43:&= 44:&& 42:& 46:|= 47:|| 45:| 49:^= 48:^ "
         "51:~ 52:? 13:; 21:, 14:{ 15:} 16:[ 17:] 18:( 19:) 0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(c.dialect, c.text), c.tokens) << c.text;
    // A zero byte ends the input.
    EXPECT_EQ(tokens_of(6, std::string("a\0b", 3)), "4:a 0:");
}

// JSON texts read in place take a short way for their common tokens and hand every
// other form to the general scanner at its first byte: both ways give the same tokens
// (tokens_of compares them with the byte-by-byte reading, places included).
TEST(lexer, json_short_way_hands_over_other_forms)
{
    struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"nulls true1 false_ null.x", "4:nulls 4:true1 4:false_ 109:null 7:. 4:x 0:"},
        {"-5 -x -.5 --1 :: := :", "25:- 2:5 25:- 4:x 25:- 3:0.5 27:-- 2:1 12::: 65::= 11:: 0:"},
        {"{\"a\":[1,2.5e3,\"b\\\"c\",\"d\\u0041\"]}", "14:{ 5:a 11:: 16:[ 2:1 21:, 3:2500 21:, 5:b\"c 21:, 5:dA 17:] 15:} 0:"},
        {"\"\" \"\"\"x\"\"\" \"a\rb\"", "5: 5:x -2:newline in string constant 4:b 5: 0:"},
        {"\t[1,\r\n\t 2,\r 3,\n\n4]", "16:[ 2:1 21:, 2:2 21:, 2:3 21:, 2:4 17:] 0:"},
        {"12345678901234567890 1234567890123456789 00 01.5", "2:12345678901234567890 2:1234567890123456789 2:0 2:1 3:0.5 0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(6, c.text), c.tokens) << c.text;
    // A string longer than the token's own buffer.
    std::string long_text(1000, 'x');
    EXPECT_EQ(tokens_of(6, "[\"" + long_text + "\"]"), "16:[ 5:" + long_text + " 17:] 0:");
}

TEST(lexer, numbers)
{
    struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"0x1F", "2:31 0:"},
        {"0x ", "2:0 4:x 0:"},
        {"0b101 0b2 0B1", "2:5 2:0 4:b2 2:1 0:"},
        {"0777", "2:511 0:"},
        {"0789", "2:789 0:"},
        {"0789.5", "3:789.5 0:"},
        {"010.5", "2:8 3:0.5 0:"},
        {"0 0.25 0e5", "2:0 3:0.25 2:0 4:e5 0:"},
        {"1'000'000 0x1'F 0777'7 1'a'", "2:1000000 2:31 2:4095 2:1 6:a 0:"},
        {"1e 1e+ 1ex", "2:1 4:e 2:1 4:e 22:+ 2:1 4:ex 0:"},
        {"1.5e+2 2.e3 5. 1.e 7E-1", "3:150 3:2000 3:5 3:1 4:e 3:0.69999999999999996 0:"},
        {".5 .5e1 .x", "3:0.5 3:5 7:. 4:x 0:"},
        {"18446744073709551615", "2:18446744073709551615 0:"},
        {"0xFFFFFFFFFFFFFFFF", "2:18446744073709551615 0:"},
        // Overflow is found before the multiply, never by a wrapped result.
        {"18446744073709551616", "-2:integer overflow 0:"},
        {"35000000000000000000", "-2:integer overflow 0:"},
        // An exponent without digits gives back every byte, a repeated sign too.
        {"8e--x 1e++", "2:8 4:e 27:-- 4:x 2:1 4:e 24:++ 0:"},
        {"0xFFFFFFFFFFFFFFFFF", "-2:integer overflow 0:"},
        {"07777777777777777777777", "-2:integer overflow 0:"},
        // A real may have more digits than an integer holds.
        {"35000000000000000000.5", "3:3.5e+19 0:"},
        {"1e400 1e-400 .1e-400", "3:inf 3:0 3:0 0:"},
        {"0.10000000000000000555", "3:0.10000000000000001 0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(6, c.text), c.tokens) << c.text;
    EXPECT_EQ(tokens_of(6, "0b" + std::string(64, '1')), "2:18446744073709551615 0:");
    EXPECT_EQ(tokens_of(6, "0b" + std::string(65, '1')), "-2:integer overflow 0:");
}

TEST(lexer, strings_and_escapes)
{
    struct {
        int32_t dialect;
        const char* text;
        std::string tokens;
    } cases[] = {
        {6, R"("\x41\u00e9" '\'q\'')", "5:A\xc3\xa9 6:'q' 0:"},
        {6, R"("\101\60\x4g\x" "\a\b\f\n\r\t\v\/\q")", "5:A0\x04gx 5:\a\b\f\n\r\t\v/q 0:"},
        // Zero only in full as \u0000; shorter forms and \U00000000 keep the backslash.
        {6, R"("\u" "\u00" "\U00000000" "\U0001F600")", "5:\\ 5:\\ 5:\\ 5:\xf0\x9f\x98\x80 0:"},
        // A surrogate pair is one character; a lone half stays as it is.
        {6, R"("\ud83d\ude00" "\ud83dx")", "5:\xf0\x9f\x98\x80 5:\xed\xa0\xbdx 0:"},
        {6, "\"a\\\nb\"", "5:ab 0:"},
        {6, "\"a\nb\"", "-2:newline in string constant 4:b 5: 0:"},
        {3, "\"a\r\nb\"", "5:a\nb 0:"},
        {7, "'a\rb'", "6:a\nb 0:"},
        {6, "\"\"\"x\"\"y\r\n\\n\"\"\" \"\"", "5:x\"\"y\n\\n 5: 0:"},
        {6, "\"open", "5:open 0:"},
        {6, "\"a\\u0000b\"", std::string("5:a\0b 0:", 8)},
        {6, "u'\xc3\xa9' u'ab' u''", "1:233 -2:invalid character literal -2:invalid character literal 0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens_of(c.dialect, c.text), c.tokens) << c.text;
}

TEST(lexer, lines_columns_and_look_ahead)
{
    const char text[] = "a\r\nbb\rc\n  d\n\"x\ny\"";
    memory_stream source(text, int32_t(sizeof text - 1));
    lexer lx(6);
    lx.attach(source, string("name.json"));
    lexer_token t;
    struct {
        int32_t line, column;
        const char* text;
    } expected[] = {{1, 1, "a"}, {2, 1, "bb"}, {3, 1, "c"}, {4, 3, "d"}};
    for (const auto& e : expected) {
        EXPECT_EQ(lx.peek_type(), lex_identifier);
        EXPECT_EQ(lx.peek(t), lex_identifier);
        EXPECT_EQ(lx.next(t), lex_identifier);
        EXPECT_STREQ(t.text(), e.text);
        EXPECT_EQ(t.line, e.line) << e.text;
        EXPECT_EQ(t.column, e.column) << e.text;
        EXPECT_TRUE(t.source == "name.json");
    }
    // The error points at the line break inside the string.
    EXPECT_FALSE(lx.accept(lex_identifier));
    EXPECT_EQ(lx.next(t), lex_error);
    EXPECT_STREQ(lx.message(), "newline in string constant");
    EXPECT_EQ(t.line, 5);
    EXPECT_EQ(t.column, 3);
    EXPECT_TRUE(lx.accept(lex_identifier));
    EXPECT_EQ(lx.line(), 6);

    EXPECT_TRUE(lx.rewind());
    EXPECT_EQ(lx.next(t), lex_identifier);
    EXPECT_STREQ(t.text(), "a");
    EXPECT_EQ(t.line, 1);
}

TEST(lexer, callers_read_the_stream_between_tokens)
{
    // A byte pushed back before the lexer starts comes first; after a token the stream
    // stands on the byte that ended it, for callers that read raw bytes.
    for (bool direct : {true, false}) {
        const char text[] = "x 12;rest";
        memory_stream memory(text, int32_t(sizeof text - 1));
        byte_stream bytes(text, int32_t(sizeof text - 1));
        stream& source = direct ? static_cast<stream&>(memory) : bytes;
        source.unread_byte('(');
        lexer lx(6);
        lx.attach(source, string("raw"));
        lexer_token t;
        EXPECT_EQ(lx.next(t), lex_paren_open);
        EXPECT_EQ(lx.next(t), lex_identifier);
        EXPECT_EQ(lx.next(t), lex_integer);
        EXPECT_EQ(t.column, 4) << direct;
        EXPECT_EQ(source.read_byte(), ';') << direct;
        EXPECT_EQ(lx.next(t), lex_identifier);
        EXPECT_STREQ(t.text(), "rest");
        EXPECT_EQ(t.column, 7) << direct;
        EXPECT_EQ(lx.next(t), lex_end);
        EXPECT_EQ(source.read_byte(), -1) << direct;
    }
}

TEST(lexer, long_tokens_leave_the_inline_buffer)
{
    std::string word(1000, 'w');
    std::string text = word + " '" + word + "'";
    EXPECT_EQ(tokens_of(6, text), "4:" + word + " 6:" + word + " 0:");
}

TEST(lexer, token_names)
{
    lexer_token t;
    for (int32_t kind : {lex_string, lex_string_single, lex_true, lex_null, lex_integer, lex_identifier}) {
        t.kind = kind;
        t.keywords_as_identifiers();
        EXPECT_EQ(t.kind, kind == lex_integer ? lex_integer : lex_identifier) << kind;
    }
    t.kind = lex_string;
    t.keyword_as_identifier();
    EXPECT_EQ(t.kind, lex_string);
    t.kind = lex_false;
    t.keyword_as_identifier();
    EXPECT_EQ(t.kind, lex_identifier);
}

TEST(read_real, reads_and_pushes_back)
{
    struct {
        const char* text;
        double value;
        bool ok;
        int next_byte;
    } cases[] = {
        {"  -1.5e3x", -1500, true, 'x'},
        {"+.25", 0.25, true, -1},
        {"1'5.5'0", 15.5, true, -1},
        {"7e", 7, true, 'e'},
        {"\n5", 0, false, '\n'},
        {"-x", 0, false, '-'},
        {"-.", 0, false, '-'},
    };
    for (const auto& c : cases) {
        memory_stream source(c.text, int32_t(std::strlen(c.text)));
        const char* message = "unset";
        double v = read_real(source, &message);
        EXPECT_EQ(v, c.value) << c.text;
        if (c.ok)
            EXPECT_EQ(message, nullptr) << c.text;
        else
            EXPECT_STREQ(message, "expected digit") << c.text;
        EXPECT_EQ(source.read_byte(), c.next_byte) << c.text;
    }
    memory_stream tiny("1e-310", 6);
    EXPECT_EQ(read_real_flushed(tiny, nullptr), 0.0);
    memory_stream tiny2("1e-310", 6);
    EXPECT_GT(read_real(tiny2, nullptr), 0.0);
}
