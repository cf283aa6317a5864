// The JSON reader and writer.
#include "framework/core/json_value.h"

#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace tessel;

namespace {

struct parse_result {
    bool ok = false;
    json_document doc;
    int calls = 0;
    std::string message;        // the reader's message
    std::string lexer_message;  // the message of the token at fault, if any
    int line = 0;
};

void parse(const std::string& text, parse_result& r)
{
    r.doc.on_error = [&r](text_ref message, const lexer_token& token) {
        ++r.calls;
        r.message.assign(message.text, size_t(message.length));
        r.lexer_message = token.message ? token.message : "";
        r.line = token.line;
    };
    memory_stream source(text.data(), int32_t(text.size()));
    r.ok = json_value::parse_stream(r.doc, source, string("test.json"));
}

std::string write(const json_value& v, bool* ok = nullptr)
{
    string_builder out;
    bool written = json_value::write_text(v, out);
    if (ok)
        *ok = written;
    text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}

const json_value& at(const json_value& obj, const char* key)
{
    const json_value* v = obj.member(text_ref::from_chars(key, -1));
    static const json_value missing;
    return v ? *v : missing;
}

}  // namespace

TEST(json_reader, relaxed_syntax)
{
    parse_result r;
    parse("// settings\n"
          "{ name: 'single', \"double\": \"d\", hex: 0x1F,\n"
          "  list: [1,,2,], pair: [1 2], true: true, null: null, f: false,\n"
          "  neg: - /* sign apart */ // and a line\n 5, pos: +.5, big: 18446744073709551615,\n"
          "  esc: '\\xc3\\xa9', }\n"
          "trailing text is not read",
          r);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.calls, 0);
    const json_value& d = r.doc.root;
    EXPECT_EQ(d.type, json_object);
    EXPECT_TRUE(at(d, "name").text == "single");
    EXPECT_TRUE(at(d, "double").text == "d");
    EXPECT_EQ(at(d, "hex").number, 31);
    for (const char* key : {"list", "pair"}) {
        const json_value& a = at(d, key);
        ASSERT_EQ(a.items.count, 2) << key;
        EXPECT_EQ(a.items[0].number, 1);
        EXPECT_EQ(a.items[1].number, 2);
    }
    EXPECT_EQ(at(d, "true").type, json_bool);
    EXPECT_EQ(at(d, "null").type, json_null);
    EXPECT_EQ(at(d, "f").boolean, false);
    EXPECT_EQ(at(d, "neg").number, -5);
    EXPECT_EQ(at(d, "pos").number, 0.5);
    EXPECT_EQ(at(d, "big").number, 18446744073709551615.0);
    EXPECT_TRUE(at(d, "esc").text == "\xc3\xa9");
}

TEST(json_reader, triple_quotes_and_repeated_keys)
{
    parse_result r;
    parse("{ a: 1, b: \"\"\"say \"hi\" ok\"\"\", a: 3 }", r);
    ASSERT_TRUE(r.ok) << r.message;
    const json_members& m = r.doc.root.members;
    ASSERT_EQ(m.count(), 2);
    EXPECT_TRUE(m[0].key == "a");
    EXPECT_EQ(m[0].value.number, 3);  // first place, last value
    EXPECT_TRUE(m[1].key == "b");
    EXPECT_TRUE(m[1].value.text == "say \"hi\" ok");
}

// Many objects with the same keys and short values, containers nested inside each
// other's members, more distinct short texts than the reader shares and texts too long
// to share: everything reads back in place, and shared texts stay apart when changed.
TEST(json_reader, repeated_texts_and_nested_containers)
{
    std::string text = "[";
    const std::string long_text(60, 'x');
    for (int i = 0; i < 5000; ++i) {
        text += "{\"name\": \"e" + std::to_string(i) + "\", \"type\": \"spin\", \"options\": [{\"k\": " +
                std::to_string(i) + ", \"v\": [1, [2, {\"x\": \"spin\"}], []], \"k\": " + std::to_string(-i) +
                "}, {}], \"long\": \"" + long_text + std::to_string(i) + "\"},";
    }
    text += "]";
    parse_result r;
    parse(text, r);
    ASSERT_TRUE(r.ok) << r.message;
    json_value& list = r.doc.root;
    ASSERT_EQ(list.items.count, 5000);
    for (int i = 0; i < 5000; i += 499) {
        const json_value& e = list.items[i];
        ASSERT_EQ(e.members.count(), 4) << i;
        EXPECT_EQ(std::string(at(e, "name").text.c_str()), "e" + std::to_string(i));
        EXPECT_TRUE(at(e, "type").text == "spin");
        EXPECT_EQ(std::string(at(e, "long").text.c_str()), long_text + std::to_string(i));
        const json_value& options = at(e, "options");
        ASSERT_EQ(options.items.count, 2);
        const json_value& o = options.items[0];
        ASSERT_EQ(o.members.count(), 2);
        EXPECT_EQ(o.members[0].value.number, -i);  // "k": first place, last value
        const json_value& v = at(o, "v");
        ASSERT_EQ(v.items.count, 3);
        EXPECT_EQ(v.items[1].items[0].number, 2);
        EXPECT_TRUE(at(v.items[1].items[1], "x").text == "spin");
        EXPECT_EQ(v.items[2].type, json_array);
        EXPECT_EQ(v.items[2].items.count, 0);
        EXPECT_EQ(options.items[1].type, json_object);
        EXPECT_EQ(options.items[1].members.count(), 0);
        EXPECT_EQ(options.items[1].find(text_ref::literal("k")), -1);
    }
    list.items[0].members[1].value.text.append_cstr("ner");
    list.items[2].members[1].key.append_cstr("2");
    EXPECT_TRUE(at(list.items[0], "type").text == "spinner");
    EXPECT_TRUE(at(list.items[1], "type").text == "spin");
    EXPECT_TRUE(list.items[2].members[1].key == "type2");
    EXPECT_TRUE(list.items[3].members[1].key == "type");
}

TEST(json_reader, errors_name_the_fault_and_its_line)
{
    struct {
        const char* text;
        const char* message;
        const char* lexer_message;
        int line;
    } cases[] = {
        {"[1, Infinity]", "unexpected token", "", 1},
        {"[1,\n NaN]", "unexpected token", "", 2},
        {"{1: 2}", "expected key name", "", 1},
        {"{a\n\n 1}", "expected `:'", "", 3},
        {"[- x]", "expected a number", "", 1},
        {"[- -1]", "expected a number", "", 1},
        {"[--1]", "unexpected token", "", 1},
        {"\xef\xbb\xbf{}", "unexpected token", "invalid character", 1},
        {"", "unexpected token", "", 1},
        {"[1, 2", "unexpected token", "", 1},
        {"{a: 1", "expected key name", "", 1},
        {"[35000000000000000000]", "unexpected token", "integer overflow", 1},
        {"[-0xFFFFFFFFFFFFFFFFF]", "expected a number", "integer overflow", 1},
        {"['a\n']", "unexpected token", "newline in string constant", 1},
    };
    for (const auto& c : cases) {
        parse_result r;
        parse(c.text, r);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.calls, 1) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.lexer_message, c.lexer_message) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
    }
}

namespace {

// A memory stream of another type: the reader takes it through the lexer alone, as it
// takes any stream that is not a plain memory stream.
class lexer_only_stream : public memory_stream {
public:
    using memory_stream::memory_stream;
};

struct read_outcome {
    bool ok = false;
    std::string text;  // the value as written, when read
    std::string message;
    std::string token;  // kind, line, column, text and message of the token at fault
    int calls = 0;
    int64_t position = 0;
    int32_t column = 0;
    bool chains_hold = true;  // every member found by its key at its own index
};

void check_chains(const json_value& v, bool& holds)
{
    for (int32_t i = 0; i < v.members.count(); ++i) {
        holds = holds && v.find(v.members[i].key.view()) == i;
        check_chains(v.members[i].value, holds);
    }
    for (const json_value& item : v.items)
        check_chains(item, holds);
}

read_outcome read_from(stream& source, int32_t start)
{
    read_outcome out;
    json_document doc;
    doc.on_error = [&out](text_ref message, const lexer_token& t) {
        ++out.calls;
        out.message.assign(message.text, size_t(message.length));
        out.token = std::to_string(t.kind) + " " + std::to_string(t.line) + ":" + std::to_string(t.column) + " '" +
                    std::string(t.text(), size_t(t.length)) + "' " + (t.message ? t.message : "");
    };
    source.seek(start, stream::from_start);
    out.ok = json_value::parse_stream(doc, source, string("test.json"));
    if (out.ok) {
        out.text = write(doc.root);
        check_chains(doc.root, out.chains_hold);
    }
    out.position = source.tell();
    out.column = source.char_count();
    return out;
}

}  // namespace

// A text in memory is read by a direct scan of its bytes that hands everything it does
// not know to the lexer-driven reader: both must give the same value and the same
// fault at the same token.
TEST(json_reader, direct_scan_reads_as_the_lexer_does)
{
    std::string many = "{";
    for (int i = 0; i < 12; ++i)
        many += "\"k" + std::to_string(i % 10) + "\": " + std::to_string(i) + ", ";
    many += "}";
    // Objects of more members than go without hash chains, the same keys over again,
    // then one key more and one repeated.
    std::string wide = "[";
    for (int i = 0; i < 5; ++i) {
        wide += "{";
        for (int k = 0; k < 10 + (i == 3); ++k)
            wide += "\"w" + std::to_string(k == 9 && i == 4 ? 0 : k) + "\": " + std::to_string(i) + ", ";
        wide += "}, ";
    }
    // Decimals of every length about the edges of exact conversion (19 digits, 2^53,
    // powers of ten up to 22): each must come out as the correctly rounded double.
    std::string numbers = "[";
    uint64_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        int whole = int(seed >> 60) % 12 + 1, fraction = int(seed >> 56) % 12, exponent = int(seed >> 48) % 61 - 30;
        std::string n = i % 2 ? "-" : "";
        for (int d = 0; d < whole + fraction; ++d) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            char digit = char('0' + (seed >> 59) % 10);
            if (d == 0 && digit == '0' && whole > 1)
                digit = '9';
            if (d == whole)
                n += '.';
            n += digit;
        }
        if (i % 3)
            n += "e" + std::to_string(exponent);
        numbers += n + ", ";
    }
    numbers += "9007199254740993.0, 9007199254740992.0, 1e22, 1e23, 123456789012345678.9e-3, 0.1e-22, ";
    // Exactly halfway between two doubles (ties to even), and next to halfway, with
    // more digits than a double holds and powers of ten beyond its exact ones.
    numbers += "4503599627370497.5, 4503599627370498.5, 450359962737049.75e1, 9007199254740993e-3, "
               "9007199254740995.0e4, 4503599627370497.49, 4503599627370497.51, 1844674407370955161.5e-27, "
               "9999999999999999999e27, 1234567890123456789e-27, -0.30000000000000004, 1.7976931348623157e308, "
               // More than 19 digits, as the writer writes them, and halfway after 19.
               "-999.75499999999999545, 0.33333333333333331483, 4503599627370497.5000, "
               "4503599627370497.50000000001, 9999999999999999999.5e-3, 1.0000000000000000000000001]";
    const std::string texts[] = {
        numbers,
        // Read by the direct scan.
        "{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"e\"}, \"\": \"\"}",
        " \t\v\n\n  [1, -2, 3.25, -0, 0, 1e5, 2.5E-3, -1.5e+2, 1234567890123456789, 0.1, 1e-300]  \n tail",
        "[,1,,2,] [1 2]",
        "{,\"a\":1 \"b\":2,}",
        "{\"a\": 1, \"b\": 2, \"a\": 3, \"c\": {\"x\": [], \"x\": {}}}",
        many,
        "{\"t\":\"\xc3\xa9\x01\xff\", \"z\": \"a\0b\"}",
        "5", "-7 ", "true", "null,", "\"text\"", "[[[[{\"a\": [{}]}]]]]",
        "[\r\n1\r\n]", "{\r\n\t\"a\": [1,\r2]\r}",
        // Objects in a row whose keys match the last one's in part, in another order,
        // fewer, more or repeated; a repeated key's first value, shapes below it and
        // all, dropped before more objects at those depths.
        "[{\"name\": 1, \"type\": 2}, {\"name\": 3, \"typ\": 4}, {\"nam\": 5, \"type\": 6}, {\"type\": 7, "
        "\"name\": 8}, {\"name\": 9, \"type\": 0, \"name\": 1}, {\"name\": 2}, {\"name\": 3, \"type\": 4, "
        "\"x\": 5}, {\"name\": 6, \"name\": 7}, {\"name\": 8, \"type\": 9}, {\"name\": 0, \"type\": 1}, "
        "{\"name\": 2, \"type\": 3}, {\"name\": 4}, {\"name\": 5}, {\"name\": 6}, {\"name\": 7, \"type\": 8, "
        "\"x\": [1, {\"y\": 2}]}, {\"x\": 1}, {\"x\": 2}, {\"x\": 3, \"x\": {\"z\": 4}}, {\"a\": 1}, {\"a\": 2}, {}, {}]",
        wide + "]",
        // Objects of three shapes taking turns, nested ones too; one out of turn, one
        // with a member more, one with a member less, one with a repeated key, then a
        // shape that pushes out the oldest.
        "[{\"n\": 1, \"s\": 2, \"v\": {\"p\": 1}}, {\"n\": 2, \"c\": 3, \"v\": {\"q\": 1, \"r\": 2}}, "
        "{\"n\": 3, \"k\": 4, \"v\": {}}, {\"n\": 4, \"s\": 5, \"v\": {\"p\": 2}}, "
        "{\"n\": 5, \"c\": 6, \"v\": {\"q\": 3, \"r\": 4}}, {\"n\": 6, \"k\": 7, \"v\": {}}, "
        "{\"n\": 7, \"s\": 8, \"v\": {\"p\": 3}}, {\"n\": 8, \"k\": 9, \"v\": {\"p\": 4}}, "
        "{\"n\": 9, \"c\": 1, \"v\": {\"q\": 5, \"r\": 6}, \"x\": 0}, {\"n\": 1, \"k\": 2}, "
        "{\"n\": 2, \"s\": 3, \"v\": {\"p\": 5}}, {\"n\": 3, \"c\": 4, \"n\": 5}, "
        "{\"n\": 4, \"k\": 5, \"v\": {}}, {\"z\": 1, \"y\": 2}, {\"w\": 1}, {\"n\": 5, \"s\": 6, \"v\": 7}, "
        "{\"n\": 6, \"c\": 7, \"v\": {\"q\": 8, \"r\": 9}}]",
        "[{\"a\": {\"x\": {\"p\": 1, \"q\": 2}}, \"a\": 5}, {\"b\": {\"c\": {\"p\": 3, \"q\": 4}}}]",
        // Arrays in a row of one length, then fewer, more, nested and empty ones; a
        // fault inside one read in place.
        "[[1, 2], [3, 4], [5, 6], [7], [8, 9, 10], [8, 9, 10], [[1], {\"a\": [2, 3]}], [[4], {\"b\": [5, 6]}], "
        "[[7], {\"c\": [8, 9]}], [[0, 0, 0], {\"d\": [1, 2, 3, 4]}], [], [], [1, 2]]",
        "[[1, 2], [3, 4], [5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]]", "[[1, 2], [3, 4], [5, x]]",
        // Handed to the lexer-driven reader.
        "[12345678901234567890]", "[1e400]", "[1e-400]", "[\"a\\nb\", \"\\u0041\"]", "[\"\"\"x\"\"\"]",
        "[{\"ab\": 1}, {\"ab\\u0041\": 2}]", "[1, // comment\n 2]", "{'a': 1}", "{a: 1, true: 2, null: 3}", "[+1]", "[0x10]", "[010]", "[.5]",
        "[\f1]", "\xef\xbb\xbf{}",
        // Faults.
        "[1.]", "[1e]", "[0e5]", "[1a]", "[truex]", "[-]", "[- 1]", "[--1]", "{\"a\"::1}", "{\"a\":=1}",
        "{\"a\" 1}", "{\"a\":}", "[1, Infinity]", "[1,\n NaN]", "[1, 2", "{\"a\": 1", "\"abc", "[\"ab\ncd\"]",
        "", "   ", "]", "{\"a\": ]}", "[}", "nul", "[35000000000000000000]", "\0",
    };
    for (const std::string& text : texts) {
        for (int32_t start : {0, 3}) {
            std::string padded = start ? "xy\n" + text : text;
            memory_stream direct(padded.data(), int32_t(padded.size()));
            lexer_only_stream reference(padded.data(), int32_t(padded.size()));
            read_outcome a = read_from(direct, start);
            read_outcome b = read_from(reference, start);
            EXPECT_EQ(a.ok, b.ok) << text;
            EXPECT_EQ(a.text, b.text) << text;
            EXPECT_EQ(a.message, b.message) << text;
            EXPECT_EQ(a.token, b.token) << text;
            EXPECT_EQ(a.calls, b.calls) << text;
            EXPECT_TRUE(a.chains_hold) << text;
        }
    }
    // A value read leaves the stream just after it, its column counted from the start
    // of its last line (from 1 at the start of the read).
    struct {
        const char* text;
        int64_t end;
        int32_t column;
    } ends[] = {
        {"[1, 2] tail", 6, 7},
        {" \n\n  {\"a\": [1,\n 2]}\n", 19, 5},
        {"-7 ", 2, 3},
        {"\"ab\"x", 4, 5},
        {"[\"x\" // a comment\n]", 19, 2},
        {"{\r\n\t\"a\" : 1\r\n}\r\n", 14, 2},
        {"[1,\r2,\r\n3]", 10, 3},
    };
    for (const auto& e : ends) {
        std::string padded = std::string("xy\n") + e.text;
        memory_stream source(padded.data(), int32_t(padded.size()));
        read_outcome a = read_from(source, 3);
        EXPECT_TRUE(a.ok) << e.text;
        EXPECT_EQ(a.position, e.end + 3) << e.text;
        EXPECT_EQ(a.column, e.column) << e.text;
    }
    // Sharing and merging kept apart: the same key in many small objects, repeated
    // keys in a small and a large object, and a member added to a small object later.
    parse_result r;
    parse("[{\"a\": 1, \"b\": 2}, {\"b\": 3, \"a\": 4, \"b\": 5}, " + many + "]", r);
    ASSERT_TRUE(r.ok);
    json_value& list = r.doc.root;
    EXPECT_EQ(at(list.items[1], "b").number, 5);
    EXPECT_EQ(list.items[1].members.count(), 2);
    EXPECT_EQ(list.items[2].members.count(), 10);
    EXPECT_EQ(at(list.items[2], "k1").number, 11);
    list.items[0].set(string("c"), json_value::from_number(6));
    list.items[0].set(string("a"), json_value::from_number(7));
    EXPECT_EQ(list.items[0].members.count(), 3);
    EXPECT_EQ(at(list.items[0], "a").number, 7);
    EXPECT_EQ(at(list.items[0], "c").number, 6);
    EXPECT_EQ(list.items[1].members.erase(0), 0);  // the last member moves in
    EXPECT_EQ(at(list.items[1], "a").number, 4);
    EXPECT_EQ(list.items[1].find(text_ref::literal("b")), -1);

    // Keys met after 64 others, distinct and repeated in small objects ("q" comes 64
    // texts after "x0").
    std::string keys64 = "{";
    for (int i = 0; i < 64; ++i)
        keys64 += (i ? ", \"x" : "\"x") + std::to_string(i) + "\": 0";
    parse_result w;
    parse("[" + keys64 + "}, {\"x0\": 1, \"q\": 2}, {\"q\": 3, \"x0\": 4, \"q\": 5}]", w);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.doc.root.items[1].members.count(), 2);
    EXPECT_EQ(at(w.doc.root.items[1], "q").number, 2);
    EXPECT_EQ(w.doc.root.items[2].members.count(), 2);
    EXPECT_EQ(at(w.doc.root.items[2], "q").number, 5);
    EXPECT_EQ(at(w.doc.root.items[2], "x0").number, 4);
}

TEST(json_reader, deep_nesting_fails_instead_of_exhausting_the_stack)
{
    auto nested = [](int depth, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open;
        s += "1";
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    parse_result ok;
    parse(nested(512, "[", "]"), ok);
    EXPECT_TRUE(ok.ok);
    parse_result objects;
    parse(nested(512, "{a:", "}"), objects);
    EXPECT_TRUE(objects.ok);

    for (const std::string& text : {nested(513, "[", "]"), nested(513, "{a:", "}"),
                                    std::string(1000000, '['), nested(300000, "[{a:", "}]")}) {
        parse_result r;
        parse(text, r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "nesting too deep");
    }
}

TEST(json_writer, layout)
{
    json_value obj = json_value::make_object();
    obj.set(string("a"), json_value::from_number(1));
    obj.set(string("b"), json_value::make_array());
    obj.set(string("c\"'\\"), json_value::make_object());
    json_value& list = obj.set(string("list"), json_value::make_array());
    list.append(json_value::from_number(0.1));
    list.append(json_value::make_null());
    list.append(json_value::make_object()).set(string("t"), json_value::from_bool(true));
    list.append(json_value::from_cstr("\xc3\xa9\t\x01"));
    EXPECT_EQ(write(obj),
              "{\n"
              "\t\"a\" : 1,\n"
              "\t\"b\" : [],\n"
              "\t\"c\\\"'\\\\\" : {},\n"
              "\t\"list\" : [\n"
              "\t\t0.10000000000000000555,\n"
              "\t\tnull,\n"
              "\t\t{\n"
              "\t\t\t\"t\" : true\n"
              "\t\t},\n"
              "\t\t\"\xc3\xa9\\t\\u0001\"\n"
              "\t]\n"
              "}\n");
    EXPECT_EQ(write(json_value::from_bool(false)), "false\n");
}

// Whole numbers take a short way; every number must still print as "%.20g" does.
TEST(json_writer, numbers_print_as_twenty_significant_digits)
{
    const double numbers[] = {0,    -0.0,   1,      -1,         7,       40,     -40,    1800,
                              1e14, 1e15,   -1e15,  999999999999999.0, -999999999999999.0,
                              1e16, 0.5,    -2.5,   123456789.25,      9007199254740993.0,
                              1e19, 1e-300, 5e-324, 4503599627370495.5,
                              1e-5, 0.0001, -987.655, 1e21, 1.5e300};
    for (double v : numbers) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.20g\n", v);
        EXPECT_EQ(write(json_value::from_number(v)), expected) << expected;
    }
}

// The text goes on after what the builder holds (its terminating zero included) and
// grows past the builder's own buffer; indents of any depth are whole.
TEST(json_writer, appends_to_the_builder_and_grows_it)
{
    json_value root = json_value::make_array();
    json_value* inner = &root;
    for (int depth = 1; depth < 20; ++depth)
        inner = &inner->append(json_value::make_array());
    for (int i = 0; i < 300; ++i)
        inner->append(json_value::from_cstr("abcdefgh"));
    std::string expected = "x";
    for (int depth = 0; depth < 20; ++depth)
        expected += std::string(size_t(depth), '\t') + "[\n";
    for (int i = 0; i < 300; ++i)
        expected += std::string(20, '\t') + (i < 299 ? "\"abcdefgh\",\n" : "\"abcdefgh\"\n");
    for (int depth = 19; depth >= 0; --depth)
        expected += std::string(size_t(depth), '\t') + "]\n";

    string_builder out("x");
    EXPECT_STREQ(out.c_str(), "x");
    ASSERT_TRUE(json_value::write_text(root, out));
    EXPECT_EQ(std::string(out.c_str()), expected);
    EXPECT_EQ(out.length(), int32_t(expected.size()));
}

TEST(json_writer, strings_are_json_text_and_read_back_byte_for_byte)
{
    // Valid UTF-8 goes out as it is and control characters as JSON escapes, so other
    // programs read the files; bytes that are not UTF-8 keep the "\xHH" form.
    struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"a\bb\fc\nd\re\tf", "\"a\\bb\\fc\\nd\\re\\tf\""},
        {"\x01\x07\x0b\x1f\x7f", "\"\\u0001\\u0007\\u000b\\u001f\\u007f\""},
        {"it's \"q\" \\ /", "\"it's \\\"q\\\" \\\\ /\""},
        {"\xc0\x80 \xed\xa0\x80 \xf5 \xe2\x82", "\"\\xc0\\x80 \\xed\\xa0\\x80 \\xf5 \\xe2\\x82\""},
        {"\xf4\x90\x80\x80 \xf4\x8f\xbf\xbf", "\"\\xf4\\x90\\x80\\x80 \xf4\x8f\xbf\xbf\""},
    };
    for (const auto& c : cases) {
        json_value v = json_value::from_cstr(c.text);
        std::string text = write(v);
        EXPECT_EQ(text, std::string(c.written) + "\n") << c.text;
        parse_result r;
        parse(text, r);
        ASSERT_TRUE(r.ok) << text;
        EXPECT_TRUE(r.doc.root.text == v.text) << text;
    }
    // A zero byte goes out as \u0000 and comes back with what follows it.
    string nul;
    nul.assign_range("a\0b", "a\0b" + 3);
    std::string nul_text = write(json_value::from_string(nul));
    EXPECT_EQ(nul_text, "\"a\\u0000b\"\n");
    parse_result nul_back;
    parse(nul_text, nul_back);
    ASSERT_TRUE(nul_back.ok);
    EXPECT_EQ(nul_back.doc.root.text.length(), 3);
    EXPECT_TRUE(nul_back.doc.root.text == nul);
    // Files written before keep loading: "\xHH" and "\'" are still read.
    parse_result old;
    parse("\"\\xc3\\xa9\\t\\x01 \\'\"", old);
    ASSERT_TRUE(old.ok);
    EXPECT_TRUE(old.doc.root.text == "\xc3\xa9\t\x01 '");
}

TEST(json_writer, unset_values_fail_and_non_finite_numbers_become_null)
{
    json_value list = json_value::make_array();
    list.append(json_value::from_number(1));
    list.append(json_value());
    list.append(json_value::from_number(2));
    bool ok = true;
    EXPECT_EQ(write(list, &ok), "[\n\t1,\n\t");
    EXPECT_FALSE(ok);

    json_value odd = json_value::make_array();
    for (double v : {double(INFINITY), -double(INFINITY), double(NAN)})
        odd.append(json_value::from_number(v));
    EXPECT_EQ(write(odd, &ok), "[\n\tnull,\n\tnull,\n\tnull\n]\n");
    EXPECT_TRUE(ok);
}

TEST(json_text, what_is_written_reads_back_equal)
{
    const double numbers[] = {0,
                              -0.0,
                              1.0 / 3,
                              -1e300,
                              5e-324,
                              2.2250738585072014e-308,
                              9007199254740993.0,
                              123456789012345678.0,
                              1e19,
                              18446744073709551615.0,
                              3e19,
                              1e21,
                              1.7976931348623157e308,
                              -123.456};
    json_value doc = json_value::make_object();
    json_value& list = doc.set(string("numbers"), json_value::make_array());
    for (double v : numbers)
        list.append(json_value::from_number(v));
    doc.set(string("text"), json_value::from_cstr("quote \" apostrophe ' backslash \\ \xc3\xa9 \x7f \r\n\f"));
    doc.set(string("key \x01\xff"), json_value::from_bool(true));
    doc.set(string("nested"), json_value::make_object()).set(string("empty"), json_value::make_array());

    std::string text = write(doc);
    parse_result r;
    parse(text, r);
    ASSERT_TRUE(r.ok) << r.message << "\n" << text;
    EXPECT_EQ(write(r.doc.root), text);
    const json_value& back = at(r.doc.root, "numbers");
    ASSERT_EQ(back.items.count, int32_t(std::size(numbers)));
    for (int32_t i = 0; i < back.items.count; ++i) {
        EXPECT_EQ(back.items[i].number, numbers[i]) << i;
        EXPECT_EQ(std::signbit(back.items[i].number), std::signbit(numbers[i])) << i;
    }
    EXPECT_TRUE(at(r.doc.root, "text").text == at(doc, "text").text);
    EXPECT_EQ(r.doc.root.members[2].key.length(), 6);
}
