/*
 * Tests the reference-counted UTF-8 string. Copies share one counted buffer until a change gives
 * the changed copy its own, empty forms hold no buffer, and a hash is cached until the next
 * change. Edits, searches, splits, escapes, wildcard matches and formatting work on bytes, and
 * some of them also decode code points. The helpers read a buffer's refcount and turn a string
 * array into std::string pieces. heap_block_count checks that blocks are freed, and a threaded
 * test checks the count under concurrent copies.
 */
#include "framework/core/string.h"

#include "framework/core/heap.h"
#include "framework/core/text_encoding.h"
#include "framework/core/utf8_iterator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

// Gives 0 for a string without a buffer, otherwise the buffer's current reference count.
int32_t refs(const string& s) { return s.buffer() ? s.buffer()->refcount.load() : 0; }

std::vector<std::string> pieces(const array<string>& a)
{
    std::vector<std::string> out;
    for (const string& s : a)
        out.emplace_back(s.c_str(), size_t(s.length()));
    return out;
}

}  // namespace

TEST(string, copies_share_until_one_changes)
{
    string a = "engine";
    string b = a;
    EXPECT_EQ(a.buffer(), b.buffer());
    // Copying shares the buffer, so it has two references.
    EXPECT_EQ(refs(a), 2);

    const string_buffer* original = a.buffer();
    // Appending to a shared buffer gives b a new one; a keeps its text and block, and its count
    // drops back to 1.
    b.append_cstr(" one");
    EXPECT_STREQ(a.c_str(), "engine");
    EXPECT_EQ(a.buffer(), original);
    EXPECT_NE(b.buffer(), original);
    EXPECT_STREQ(b.c_str(), "engine one");
    EXPECT_EQ(refs(a), 1);

    // Appending to an empty string shares the appended block.
    string empty;
    empty.append(a);
    EXPECT_EQ(empty.buffer(), a.buffer());
    EXPECT_EQ(refs(a), 2);

    // Moves take the pointer; self-assignment keeps the text.
    string moved = static_cast<string&&>(empty);
    EXPECT_EQ(empty.buffer(), nullptr);
    moved = moved;
    EXPECT_STREQ(moved.c_str(), "engine");
}

TEST(string, empty_forms_are_null)
{
    EXPECT_EQ(string("").buffer(), nullptr);
    EXPECT_EQ(string::from_cstr(nullptr).buffer(), nullptr);
    EXPECT_EQ(string::from_chars("abc", 0).buffer(), nullptr);
    EXPECT_EQ(string::from_utf16(u"").buffer(), nullptr);
    string s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_NE(s.c_str(), nullptr);
    EXPECT_EQ(s.char_count(), 0);
    EXPECT_TRUE(s.equals(string()));

    // An erased string keeps a block of length 0 and still counts as empty.
    string t = "x";
    t.erase(0, 1);
    // erase keeps a block of length 0, which is_empty and equals treat like no buffer; its hash
    // equals that of string().
    EXPECT_NE(t.buffer(), nullptr);
    EXPECT_TRUE(t.is_empty());
    EXPECT_TRUE(t.equals(s));
    EXPECT_EQ(t.hash(), 0x424c5fbfu);
}

TEST(string, construction_from_ranges_and_encodings)
{
    const char* text = "hello world";
    EXPECT_STREQ(string::from_chars(text, 5).c_str(), "hello");
    EXPECT_STREQ(string::from_chars(text, -1).c_str(), "hello world");
    EXPECT_STREQ(string::from_range(text + 6, nullptr).c_str(), "world");
    // from_range sizes the block to the bytes given: capacity 5 for "hello".
    EXPECT_EQ(string::from_range(text, text + 5).capacity(), 5);
    EXPECT_STREQ(string::from_text_ref(text_ref::literal("abc")).c_str(), "abc");

    string latin;
    const char* cafe = "caf\xe9";
    // Each ISO-8859-1 byte above 127 becomes two UTF-8 bytes, so 0xe9 becomes C3 A9 and the
    // capacity is 5.
    latin.assign_range(cafe, nullptr, encoding_iso8859_1);
    EXPECT_STREQ(latin.c_str(), "caf\xc3\xa9");
    EXPECT_EQ(latin.capacity(), 5);
    // Windows-1252 maps 0x80 to the euro sign, three bytes in UTF-8.
    latin.assign_encoded(encoding_windows1252, "\x80", nullptr);
    EXPECT_STREQ(latin.c_str(), "\xe2\x82\xac");

    // UTF-16 units are converted one by one.
    EXPECT_STREQ(string::from_utf16(u"a\u00e9\u20ac").c_str(), "a\xc3\xa9\xe2\x82\xac");
    const char16_t pair[] = u"\xd83d\xde00";
    // The two surrogate halves give 3 bytes each, 6 in all, rather than one four-byte character.
    EXPECT_EQ(string::from_utf16_range(pair, pair + 2).length(), 6);
}

TEST(string, hash_is_cached_per_version)
{
    string s = "abc";
    // The hash is computed on the first hash() call and kept; cached_hash and text_ref show 0
    // until then, and a change resets it to 0.
    EXPECT_EQ(s.cached_hash(), 0u);
    EXPECT_EQ(text_ref::from_string(s).hash, 0u);
    EXPECT_EQ(s.hash(), 0x505eed4du);
    EXPECT_EQ(s.cached_hash(), 0x505eed4du);
    EXPECT_EQ(text_ref::from_string(s).hash, 0x505eed4du);
    s.append_char('d');
    EXPECT_EQ(s.cached_hash(), 0u);
    EXPECT_EQ(s.hash(), hash_literal("abcd"));
    EXPECT_EQ(string().hash(), 0x424c5fbfu);
}

TEST(string, code_point_queries)
{
    // a, e-acute, a broken lead followed by A, the euro sign.
    string s = string::from_chars("a\xc3\xa9\xc3" "A\xe2\x82\xac", -1);
    // The broken lead byte counts as one character, so there are five: a, e-acute, the lone lead,
    // A and the euro.
    EXPECT_EQ(s.char_count(), 5);
    // Character 2 is the broken lead at byte 3; an index past the end gives the length.
    EXPECT_EQ(s.byte_offset_of_char(2), 3);
    EXPECT_EQ(s.byte_offset_of_char(4), 5);
    EXPECT_EQ(s.byte_offset_of_char(99), s.length());
    EXPECT_EQ(s.char_length_at(1), 2);
    EXPECT_EQ(s.char_length_at(3), 1);
    EXPECT_EQ(s.char_length_at(2), 1);  // a lone continuation byte
    EXPECT_EQ(s.char_length_at(99), 0);
    EXPECT_EQ(s.code_point_at(1), 0xe9);
    // code_point_at gives -1 at a broken sequence and past the end; at byte 5 the euro decodes to
    // 0x20ac.
    EXPECT_EQ(s.code_point_at(3), -1);
    EXPECT_EQ(s.code_point_at(5), 0x20ac);
    EXPECT_EQ(s.code_point_at(8), -1);

    utf8_iterator it = s.utf8_begin();
    EXPECT_EQ(it.code_point, 'a');
    EXPECT_TRUE(string().utf8_begin().at_end());
}

TEST(string, comparisons)
{
    string abc = "abc", abd = "abd", ab = "ab", upper = "ABC";
    // compare gives -1, 0 or 1 and treats a prefix as smaller.
    EXPECT_EQ(abc.compare(abd), -1);
    EXPECT_EQ(abd.compare(abc), 1);
    EXPECT_EQ(ab.compare(abc), -1);
    EXPECT_EQ(abc.compare(string("abc")), 0);
    EXPECT_EQ(string("\xc3\xa9").compare(abc), 1);  // bytes compare unsigned
    EXPECT_TRUE(string::less(ab, abc));
    EXPECT_EQ(upper.compare_nocase(abc), 0);
    EXPECT_EQ(string("\xc3\x89").compare_nocase(string("\xc3\xa9")), -1);  // ASCII only
    EXPECT_EQ(abc.compare_nocase_range("ABD", nullptr), -1);
    // compare_nocase_range with a null start returns -2.
    EXPECT_EQ(abc.compare_nocase_range(nullptr, nullptr), -2);

    EXPECT_TRUE(abc.equals_cstr("abc"));
    EXPECT_FALSE(abc.equals_cstr("abcd"));
    // abc is not equal to a null C string, while an empty string equals "".
    EXPECT_FALSE(abc.equals_cstr(nullptr));
    EXPECT_TRUE(abc.not_equals_cstr(nullptr));
    EXPECT_TRUE(string().equals_cstr(""));
    EXPECT_TRUE(abc.equals_text_ref(text_ref::literal("abc")));

    EXPECT_TRUE(abc.starts_with("ab"));
    // An empty prefix is not a match for starts_with or starts_with_string, and an empty string
    // ends with nothing.
    EXPECT_FALSE(abc.starts_with(""));
    EXPECT_FALSE(ab.starts_with("abc"));
    EXPECT_TRUE(abc.ends_with("bc"));
    EXPECT_FALSE(string().ends_with("a"));
    EXPECT_TRUE(abc.starts_with_string(ab));
    EXPECT_FALSE(abc.starts_with_string(string()));
    string path = "c:/x/\xe2\x82\xac";
    EXPECT_TRUE(path.starts_with_char('c'));
    // ends_with_char compares a whole code point, so the three-byte euro matches 0x20ac.
    EXPECT_TRUE(path.ends_with_char(0x20ac));
    EXPECT_FALSE(path.ends_with_char('/'));
}

TEST(string, appends_grow_by_half)
{
    string s = "abcd";
    EXPECT_EQ(s.capacity(), 4);
    s.append_cstr("e");
    EXPECT_EQ(s.capacity(), 6);  // max(5, 4 * 3 / 2)
    s.append_cstr("f");
    EXPECT_EQ(s.capacity(), 6);  // in place
    s.append_cstr("0123456789");
    // The 16 bytes needed exceed 6 * 3 / 2 = 9, so the capacity is exactly 16.
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_STREQ(s.c_str(), "abcdef0123456789");

    // The result shows the text is read as it stood before the append grew the block.
    s.append(s);  // a string appended to itself
    EXPECT_STREQ(s.c_str(), "abcdef0123456789abcdef0123456789");

    string c;
    c.append_char('x').append_char(0xe9).append_char(0x1f600).append_char(-1);
    // 0x1f600 becomes four bytes and -1 becomes '?'; null and empty C strings add nothing, leaving
    // 8 bytes.
    EXPECT_STREQ(c.c_str(), "x\xc3\xa9\xf0\x9f\x98\x80?");
    c.append_cstr(nullptr).append_cstr("");
    EXPECT_EQ(c.length(), 8);
}

TEST(string, concat_shares_an_empty_side)
{
    string a = "left", b = "right", none;
    EXPECT_STREQ(string::concat(a, b).c_str(), "leftright");
    // When one side is empty, concat returns the other side's buffer shared rather than a copy.
    EXPECT_EQ(string::concat(a, none).buffer(), a.buffer());
    EXPECT_EQ(string::concat(none, b).buffer(), b.buffer());
    EXPECT_STREQ(string::concat(a, a).c_str(), "leftleft");
    EXPECT_STREQ(string::concat_string_cstr(a, "!").c_str(), "left!");
    EXPECT_STREQ(string::concat_cstr_string("<", b).c_str(), "<right");
}

TEST(string, insert_erase_substr)
{
    string s = "abcdef";
    // insert returns the new length, and a position past the end appends.
    EXPECT_EQ(s.insert(2, string("XY")), 8);
    EXPECT_STREQ(s.c_str(), "abXYcdef");
    EXPECT_EQ(s.insert(100, string("!")), 9);
    EXPECT_STREQ(s.c_str(), "abXYcdef!");
    EXPECT_EQ(s.insert_char(0, 0xe9), 11);
    EXPECT_STREQ(s.c_str(), "\xc3\xa9" "abXYcdef!");
    // The inserted range, "ab", lies inside the string itself; the result shows it is read before
    // the bytes shift.
    s.insert_range(s.c_str() + 2, s.c_str() + 4, 0);  // inserting a piece of itself
    EXPECT_STREQ(s.c_str(), "ab\xc3\xa9" "abXYcdef!");
    string r = "abcdef";
    r.append_cstr("gh");
    // Erasing to the end leaves 6 bytes in a block of 9, from max(8, 6 * 3 / 2), so inserting 3
    // bytes fits without a new block.
    r.erase(6, -1);  // room for three more bytes in place
    r.insert_range(r.c_str() + 3, r.c_str() + 6, 1);
    EXPECT_STREQ(r.c_str(), "adefbcdef");
    EXPECT_EQ(r.capacity(), 9);

    string t = "0123456789";
    // A negative start counts as 0, so two bytes go from the front.
    EXPECT_EQ(t.erase(-3, 2), 8);
    EXPECT_STREQ(t.c_str(), "23456789");
    // Erasing at the end removes nothing, and counts past the end or -1 stop at the end.
    EXPECT_EQ(t.erase(8, 1), 8);
    EXPECT_EQ(t.erase(6, 100), 6);
    EXPECT_EQ(t.erase(2, -1), 2);
    EXPECT_STREQ(t.c_str(), "23");

    string u = "hello world";
    EXPECT_STREQ(u.substr(6, -1).c_str(), "world");
    EXPECT_STREQ(u.substr(0, 5).c_str(), "hello");
    EXPECT_STREQ(u.substr(6, 100).c_str(), "world");
    // substr clips its count to the end, and a start at the end gives an empty string.
    EXPECT_TRUE(u.substr(11, 1).is_empty());

    string v = "abcd";
    v.append_cstr("e");
    // shrink_to_fit drops the spare room of the 6-byte block the append made, back to the 5 bytes
    // used.
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), 5);
}

TEST(string, changes_to_a_shared_block_leave_the_other_copy)
{
    string a = "shared text";
    struct {
        const char* name;
        void (*change)(string&);
    } changes[] = {
        {"erase", [](string& s) { s.erase(0, 3); }},
        {"insert", [](string& s) { s.insert_char(1, 'x'); }},
        {"trim", [](string& s) { s.append_cstr(" "); s.trim(); s.erase(0, 1); }},
        {"replace", [](string& s) { s.replace_all("e", "E"); }},
        {"lower", [](string& s) { s.to_lower(); s.append_char('!'); }},
        {"shrink", [](string& s) { s.shrink_to_fit(); }},
    };
    // Each change is made to a copy sharing a's buffer; a must keep its text, and once the copies
    // are gone its count is back to 1.
    for (const auto& c : changes) {
        string b = a;
        c.change(b);
        EXPECT_STREQ(a.c_str(), "shared text") << c.name;
    }
    EXPECT_EQ(refs(a), 1);
}

TEST(string, to_utf16)
{
    array<char16_t> out;
    string s = string::from_chars("a\xc3\xa9\xf0\x9f\x98\x80", -1);
    const char16_t* w = s.to_utf16(out);
    // A character beyond 16 bits, here U+1F600, comes out as '?'; out holds 3 units plus the
    // terminator.
    EXPECT_EQ(std::u16string(w), u"a\u00e9?");
    EXPECT_EQ(out.count, 4);

    const char16_t* e = string().to_utf16(out);
    EXPECT_EQ(e[0], 0);
    // An empty string still yields a terminated array holding one zero unit.
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out[0], 0);
}

TEST(string, blocks_are_wiped_and_freed)
{
    uint64_t blocks = heap_block_count();
    {
        string a = "secret";
        string b = a;
        b.append_cstr(" more");
        string c = string::concat(a, b);
        c.to_lower();
    }
    // Copies, concatenation and lowering leave no extra heap block once the strings are gone.
    EXPECT_EQ(heap_block_count(), blocks);
}

TEST(string, copies_released_on_many_threads)
{
    string shared = "shared between threads";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 10000; ++i) {
                string copy = shared;
                // Four threads each copy and drop the shared string 10000 times; the count must
                // settle at 1.
                if (copy.hash() != hash_literal("shared between threads"))
                    ADD_FAILURE();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refs(shared), 1);
}

TEST(string, search)
{
    string s = "one two one";
    EXPECT_EQ(s.find(string("one")), 0);
    // A start position skips earlier matches; an empty needle or an empty string gives -1.
    EXPECT_EQ(s.find(string("one"), 1), 8);
    EXPECT_EQ(s.find(string("one"), 11), -1);
    EXPECT_EQ(s.find(string()), -1);
    EXPECT_EQ(string().find(string("a")), -1);
    EXPECT_EQ(s.find_cstr("two"), 4);
    EXPECT_EQ(s.find_cstr("twos"), -1);
    EXPECT_EQ(s.find_char('t'), 4);
    // find_char returns the byte offset of a code point: the euro starts at byte 1.
    EXPECT_EQ(string("a\xe2\x82\xac").find_char(0x20ac), 1);

    string u = "Caf\xc3\x89 \xc4\xb0stanbul";
    EXPECT_EQ(u.find_nocase(text_ref::literal("caf\xc3\xa9")), 0);
    EXPECT_EQ(u.find_nocase(text_ref::literal("ISTAN")), 6);
    EXPECT_EQ(u.find_nocase(text_ref::literal("bulx")), -1);
    // An empty text_ref finds nothing.
    EXPECT_EQ(u.find_nocase(text_ref{}), -1);
}

TEST(string, replace_all)
{
    struct {
        const char* text;
        const char* old_text;
        const char* new_text;
        int32_t count;
        const char* result;
    } cases[] = {
        {"aaa", "a", "aa", 3, "aaaaaa"},  // inserted text is not searched again
        {"a-b-c", "-", "", 2, "abc"},
        {"aaa", "a", "", 3, ""},
        {"abc", "x", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},
        {"abab", "ab", "ba", 2, "baba"},
    };
    for (const auto& c : cases) {
        string s = c.text;
        // replace_all returns the number of replacements; an empty or null old text replaces
        // nothing.
        EXPECT_EQ(s.replace_all(c.old_text, c.new_text), c.count) << c.text;
        EXPECT_STREQ(s.c_str(), c.result) << c.text;
    }
    string s = "a/b/c";
    EXPECT_EQ(s.replace_all(nullptr, "x"), 0);
    // replace_char can swap an ASCII byte for a multi-byte code point, growing the string by two
    // bytes per hit.
    EXPECT_EQ(s.replace_char('/', 0x20ac), 2);
    EXPECT_STREQ(s.c_str(), "a\xe2\x82\xac" "b\xe2\x82\xac" "c");
}

TEST(string, trim_and_lower)
{
    string s = " \t\r\n\v\b text \n";
    // trim removes space, tab, CR, LF, vertical tab and backspace from both ends but keeps form
    // feed.
    EXPECT_STREQ(s.trim().c_str(), "text");
    string ff = "\fx\f";
    EXPECT_STREQ(ff.trim().c_str(), "\fx\f");
    string blank = "  \n ";
    EXPECT_TRUE(blank.trim().is_empty());

    string mixed = string::from_chars("AbC \xc3\x89\xc4\xb0 \x80Z", -1);
    EXPECT_STREQ(mixed.to_lower().c_str(), "abc \xc3\xa9i ?z");
}

TEST(string, split)
{
    struct {
        const char* text;
        const char* separators;
        bool keep_empty;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,,b", ",", false, {"a", "b"}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,b,", ",", false, {"a", "b"}},
        {"a,b,", ",", true, {"a", "b", ""}},
        {"a b;c", " ;", false, {"a", "b", "c"}},
        {"abc", "", true, {"abc"}},
        {"", ",", true, {}},
    };
    // Empty pieces are dropped unless keep_empty is set; any character in separators splits, an
    // empty separator set keeps the whole text, and empty text gives no pieces.
    for (const auto& c : cases)
        EXPECT_EQ(pieces(string(c.text).split(c.separators, c.keep_empty)), c.expected) << c.text;
    EXPECT_EQ(pieces(string("x=1").split_by(string("="), false)), (std::vector<std::string>{"x", "1"}));
}

TEST(string, escape)
{
    string plain = "nothing to do ~";
    // With nothing to escape, escape returns the same shared buffer.
    EXPECT_EQ(plain.escape().buffer(), plain.buffer());
    struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"\xc3\xa9", "\\xc3\\xa9"},
        {"\f", "\\x0c"},
        {"a\"b'c\\", "a\\\"b\\'c\\\\"},
        {"\a\b\t\n\v\r", "\\a\\b\\t\\n\\v\\r"},
        {"\x01\x7f", "\\x01\x7f"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(string(c.text).escape().c_str(), c.escaped) << c.escaped;
}

TEST(string, wildcard_match)
{
    struct {
        const char* text;
        const char* pattern;
        bool matches;
        bool matches_nocase;
    } cases[] = {
        {"games.pgn", "*.pgn", true, true},
        {"games.PGN", "*.pgn", false, true},
        {"games.pgn", "*.epd", false, false},
        {"a.b.pgn", "*.pgn", true, true},
        {"abc", "a?c", true, true},
        {"abc", "a?d", false, false},
        {"abc", "abc**", true, true},
        {"", "*", true, true},
        {"", "?", false, false},
        {"abcabd", "*abd", true, true},
        {"mississippi", "*sip*", true, true},
        {"\xc3\x89", "\xc3\xa9", false, false},  // bytes above 127 compare exactly
    };
    // * matches any run, including an empty one, and ? exactly one byte; matches_nocase folds only
    // ASCII.
    for (const auto& c : cases) {
        EXPECT_EQ(string(c.text).matches(string(c.pattern)), c.matches) << c.text << " " << c.pattern;
        EXPECT_EQ(string(c.text).matches_nocase(string(c.pattern)), c.matches_nocase) << c.text;
    }
}

TEST(string, format)
{
    // %I64d formats a 64-bit value, and 1 << 40 is 1099511627776.
    EXPECT_STREQ(string::format("%s=%I64d", "nodes", int64_t(1) << 40).c_str(), "nodes=1099511627776");
    string s = "old";
    s.assign_format("%03d", 7);
    EXPECT_STREQ(s.c_str(), "007");
    EXPECT_TRUE(string::format("%s", "").is_empty());

    std::string big(70000, 'x');
    string cut = string::format("%s", big.c_str());
    // Formatted output is cut to 63999 bytes.
    EXPECT_EQ(cut.length(), 63999);
}
