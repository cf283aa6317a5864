/*
 * Tests for json_value on its own: member insertion and lookup with bucket growth, typed getters,
 * equality, deep copies and moves, freeing a parsed document, and display strings. Each test
 * builds values through the static constructors or parse_stream and then checks the public fields
 * (type, number, text, items, members) directly. The freeing test measures the heap before and
 * after a scoped parse, so that the parse and every copy taken from it must go out of scope before
 * the final check.
 */
#include "framework/core/json_value.h"

#include "framework/core/heap.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tessel;

TEST(json_value, members_keep_insertion_order_and_double_their_buckets)
{
    json_value obj = json_value::make_object();
    EXPECT_EQ(obj.find_literal("abcde"), -1);  // never had a member: no buckets to look in
    // Bucket counts after the first, second and third insert: they double when a new member would
    // outnumber them, so three members take four buckets.
    const int32_t expected_buckets[] = {1, 2, 4};
    const char* keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        // insert_member gives the index of the member, new or found, and a new key goes at the
        // end, so indices follow insertion order.
        EXPECT_EQ(obj.insert_member(string(keys[i])), i);
        EXPECT_EQ(obj.members.bucket_count(), expected_buckets[i]);
    }
    obj.members[1].value = json_value::from_number(7);
    EXPECT_EQ(obj.insert_member(string("b")), 1);  // found, nothing changes
    EXPECT_EQ(obj.members.count(), 3);
    EXPECT_EQ(obj.members[1].value.number, 7);
    // Order and lookup must both survive the bucket growth from 1 to 4 above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(obj.members[i].key == keys[i]);
        EXPECT_EQ(obj.find(text_ref::from_chars(keys[i], -1)), i);
    }
    EXPECT_EQ(obj.find_literal("abcde"), -1);
    ASSERT_NE(obj.member(text_ref::literal("b")), nullptr);
    EXPECT_EQ(obj.member(text_ref::literal("b"))->number, 7);
    EXPECT_EQ(obj.member(text_ref::literal("z")), nullptr);
}

TEST(json_value, get_int_rounds_half_away_and_saturates)
{
    // Halves round away from zero (2.5 to 3, -0.5 to -1) and numbers beyond int32 clamp to the
    // nearest bound; NaN clamps to INT32_MIN.
    struct {
        double number;
        int32_t expected;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {-0.5, -1},
        {0.49, 0},
        {2147483647.4, INT32_MAX},
        {2147483647.5, INT32_MAX},
        {1e10, INT32_MAX},
        {INFINITY, INT32_MAX},
        {-2147483648.4, INT32_MIN},
        {-1e10, INT32_MIN},
        {-INFINITY, INT32_MIN},
        {NAN, INT32_MIN},
    };
    // Every number gives a value here, even infinities and NaN, so only a type other than number
    // leaves the optional empty.
    for (const auto& c : cases) {
        std::optional<int32_t> v = json_value::from_number(c.number).get_int();
        ASSERT_TRUE(v.has_value()) << c.number;
        EXPECT_EQ(*v, c.expected) << c.number;
    }
    // The getters check the type and never convert: the text "5" gives no int and true gives no
    // int.
    EXPECT_FALSE(json_value::from_cstr("5").get_int().has_value());
    EXPECT_FALSE(json_value::from_bool(true).get_int().has_value());
    EXPECT_EQ(json_value::from_bool(true).get_bool(), std::optional<bool>(true));
    EXPECT_FALSE(json_value::from_number(1).get_bool().has_value());
    EXPECT_TRUE(json_value::from_cstr("x").get_string().value() == "x");
    EXPECT_FALSE(json_value::make_null().get_string().has_value());
}

TEST(json_value, equality_by_type)
{
    json_value nums = json_value::make_array();
    nums.append(json_value::from_number(1));
    json_value same = nums;
    // Numbers compare with ==, so 0 equals -0 and NaN equals nothing; arrays, objects and unset
    // values come out unequal even to a copy.
    struct {
        json_value a, b;
        bool equal;
    } cases[] = {
        {json_value::make_null(), json_value::make_null(), true},
        {json_value::from_bool(true), json_value::from_bool(true), true},
        {json_value::from_bool(true), json_value::from_bool(false), false},
        {json_value::from_number(0.0), json_value::from_number(-0.0), true},
        {json_value::from_number(NAN), json_value::from_number(NAN), false},
        {json_value::from_cstr("ab"), json_value::from_cstr("ab"), true},
        {json_value::from_cstr("ab"), json_value::from_cstr("aB"), false},
        {json_value::from_number(1), json_value::from_cstr("1"), false},
        {nums, same, false},
        {json_value::make_object(), json_value::make_object(), false},
        {json_value(), json_value(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.equals(c.b), c.equal) << c.a.type << " " << c.b.type;
}

TEST(json_value, copies_are_deep_and_moves_empty_the_source)
{
    json_value doc = json_value::make_object();
    doc.set(string("list"), json_value::make_array()).append(json_value::from_cstr("x"));
    doc.set(string("name"), json_value::from_cstr("n"));

    // A copy owns its items: changing its list leaves the original's "x" in place, and its members
    // keep their indices.
    json_value copy = doc;
    copy.member(text_ref::literal("list"))->items[0] = json_value::from_number(2);
    EXPECT_TRUE(doc.member(text_ref::literal("list"))->items[0].text == "x");
    EXPECT_EQ(copy.find_literal("name"), 1);

    json_value text = json_value::from_cstr("moved");
    json_value taken = std::move(text);
    EXPECT_TRUE(taken.text == "moved");
    EXPECT_TRUE(text.text.is_empty());

    json_value target = json_value::make_array();
    target.append(json_value::from_number(1));
    // Move assignment replaces the array's items wholly, so the target's items count is zero, and
    // the source keeps neither members nor buckets.
    target = std::move(doc);
    EXPECT_EQ(target.type, json_object);
    EXPECT_EQ(target.items.count, 0);
    EXPECT_EQ(target.members.count(), 2);
    EXPECT_EQ(doc.members.count(), 0);
    EXPECT_EQ(doc.members.bucket_count(), 0);
}

// A read document shares its repeated keys and short values among thousands of
// members, and a destroyed one drops those references in bulk: texts and values copied
// out first stay whole and counted, and once they go too every block is freed.
TEST(json_value, destroying_a_document_frees_it_and_keeps_what_was_copied_out)
{
    // Counts taken before the scope; the final checks need everything made inside it to be freed.
    uint64_t blocks = heap_block_count();
    uint64_t bytes = heap_byte_count();
    {
        // More distinct shared texts than a batch has slots, repeated; nested arrays,
        // objects with and without hash chains, long unshared texts.
        std::string text = "[";
        // i % 150 gives 150 distinct keys and values, each used 20 times; every hundredth object
        // also gets m0 to m11, so 4 + 12 = 16 members.
        for (int i = 0; i < 3000; ++i) {
            std::string n = std::to_string(i % 150);
            text += "{\"k" + n + "\": \"v" + n + "\", \"type\": \"spin\", \"list\": [[\"v" + n +
                    "\", {}], []], \"long\": \"" + std::string(40, 'x') + std::to_string(i) + "\"";
            if (i % 100 == 0) {
                for (int k = 0; k < 12; ++k)
                    text += ", \"m" + std::to_string(k) + "\": " + std::to_string(k);
            }
            text += "},";
        }
        text += "]";
        string key;
        string value;
        json_value kept;
        {
            json_document doc;
            memory_stream source(text.data(), int32_t(text.size()));
            ASSERT_TRUE(json_value::parse_stream(doc, source, string("test.json")));
            ASSERT_EQ(doc.root.items.count, 3000);
            key = doc.root.items[7].members[1].key;
            value = doc.root.items[7].members[1].value.text;
            kept = doc.root.items[100];
            // While the document lives, the one "type" key is shared by all 3000 objects, so its
            // count runs far above 1000.
            EXPECT_GT(key.buffer()->refcount.load(), 1000);
        }
        EXPECT_TRUE(key == "type");
        EXPECT_TRUE(value == "spin");
        // Two references each: the copies and the kept object's member.
        EXPECT_EQ(key.buffer()->refcount.load(), 2);
        EXPECT_EQ(value.buffer()->refcount.load(), 2);
        ASSERT_EQ(kept.members.count(), 16);
        EXPECT_TRUE(kept.member(text_ref::literal("k100"))->text == "v100");
        EXPECT_TRUE(kept.member(text_ref::literal("list"))->items[0].items[0].text == "v100");
        EXPECT_EQ(kept.member(text_ref::literal("m11"))->number, 11);
        // Forty x's and "100" make 43 bytes.
        EXPECT_EQ(kept.member(text_ref::literal("long"))->text.length(), 43);
        // A text kept from the document is edited like any other: in its block while
        // the block has room, then in a new one.
        string& long_text = kept.member(text_ref::literal("long"))->text;
        long_text.append_cstr("!");
        long_text.append_cstr(std::string(100, 'y').c_str());
        // 43 + 1 + 100 = 144: the second append outgrows the block the text came in.
        EXPECT_EQ(long_text.length(), 144);
        EXPECT_TRUE(long_text.starts_with(std::string(40, 'x').c_str()));
    }
    // Leaving the scope drops the copies and the kept object, so the heap returns to the counts
    // taken at the start.
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}

TEST(json_value, display_strings)
{
    EXPECT_TRUE(json_value::make_null().to_display_string() == "null");
    EXPECT_TRUE(json_value::from_bool(false).to_display_string() == "false");
    // Numbers take a short display form, 0.5 rather than the writer's twenty digits, and 1e20
    // shows with an exponent.
    EXPECT_TRUE(json_value::from_number(0.5).to_display_string() == "0.5");
    EXPECT_TRUE(json_value::from_number(1e20).to_display_string() == "1e+20");
    EXPECT_TRUE(json_value::from_cstr("t").to_display_string() == "t");
    // Arrays and unset values have no display text and give an empty string.
    EXPECT_TRUE(json_value::make_array().to_display_string().is_empty());
    EXPECT_TRUE(json_value().to_display_string().is_empty());
}
