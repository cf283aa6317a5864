/*
 * Checks how engine_entry finds options, turns them into thread and hash settings, and carries a
 * user's values into a freshly probed option list. Each test builds entries from JSON text through
 * entry_of, which parses with parse_json and fills an entry with engine_entry_read. Results are
 * compared as compact JSON text. Lookups go through option_value, which yields an option's value
 * member, or find_option, which yields the whole option object, and both helpers print "none" for
 * a null result.
 */
#include "configuration/engine_entry.h"
#include "configuration/engine_list_file.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using namespace orvane;

namespace {

engine_entry entry_of(const std::string& json)
{
    json_value object = parse_json(json);
    engine_entry e;
    engine_entry_read(object, e);
    return e;
}

// Gives the whole matched option object as compact JSON, unlike option_value, which gives only its
// value member.
std::string found(const engine_entry& e, const char* name)
{
    const json_value* option = e.find_option(text_ref::from_chars(name, -1));
    return option ? compact_json(*option) : "none";
}

}  // namespace

TEST(engine_options, found_by_name_then_by_alias)
{
    engine_entry e = entry_of(R"({"name":"e","options":[)"
                                R"({"name":"Threads","type":"spin","value":2,"alias":"Cores"},)"
                                R"({"name":"Cores","type":"spin","value":3},)"
                                R"({"name":"Size","type":"spin","value":4,"alias":"Hash"},)"
                                R"({"name":"Other","type":"spin","value":5,"alias":"Hash"},)"
                                R"({"name":"Odd","type":"check","alias":7}]})");
    struct row {
        const char *name, *value;
    };
    // These rows pin the lookup order: every option's own name is tried before any alias, then
    // aliases are taken in list order, and names compare byte for byte, so case matters.
    const row rows[] = {
        {"Threads", "2"},  // its own name
        {"Cores", "3"},    // an option's own name wins over another's alias
        {"Hash", "4"},     // the first alias in order
        {"hash", "none"},  // exact bytes
        {"", "none"},      // a non-text alias matches only the empty name, which no option has
        {"Missing", "none"},
    };
    for (const row& r : rows) {
        const json_value* value = e.option_value(text_ref::from_chars(r.name, -1));
        EXPECT_EQ(value ? compact_json(*value) : "none", r.value) << r.name;
    }
    EXPECT_EQ(found(e, "Odd"), R"({"name":"Odd","type":"check","alias":7})");
    // Odd is found as an option, but it has no value member, so option_value gives null even
    // though find_option above succeeded.
    EXPECT_EQ(e.option_value(text_ref::literal("Odd")), nullptr);
}

TEST(engine_options, threads_and_hash_for_uci_and_xboard)
{
    struct row {
        const char* json;
        int threads, hash;
    };
    // Threads default to 1 and hash to 0. Fractions become whole numbers (4.5 gives 5, xboard
    // cores 0.4 gives 1). Threads below 1 fall back to 1, a negative hash gives 0, and 1e300 stops
    // at 2147483647. Strings, booleans and a lone default are ignored, and an option aliased
    // Threads counts like the name itself.
    const row rows[] = {
        {R"({"name":"e"})", 1, 0},
        {R"({"name":"e","options":[{"name":"Threads","value":4.5},{"name":"Hash","value":128}]})", 5, 128},
        {R"({"name":"e","options":[{"name":"Threads","value":0},{"name":"Hash","value":-5}]})", 1, 0},
        {R"({"name":"e","options":[{"name":"Threads","value":-3},{"name":"Hash","value":1e300}]})", 1, 2147483647},
        {R"({"name":"e","options":[{"name":"Threads","value":"8"},{"name":"Hash","value":true}]})", 1, 0},
        {R"({"name":"e","options":[{"name":"Threads","default":8},{"name":"Hash","default":64}]})", 1, 0},
        {R"({"name":"e","options":[{"name":"Engine Threads","alias":"Threads","value":6}]})", 6, 0},
        // xboard engines count "cores" and "memory"; "Threads" and "Hash" play no part.
        {R"({"name":"e","protocol":"xboard","options":[{"name":"Threads","value":4},{"name":"Hash","value":64}]})", 1,
         0},
        {R"({"name":"e","protocol":"xboard","options":[{"name":"cores","value":3},{"name":"memory","value":512}]})", 3,
         512},
        {R"({"name":"e","protocol":"xboard","options":[{"name":"cores","value":0.4}]})", 1, 0},
    };
    for (const row& r : rows) {
        engine_entry e = entry_of(r.json);
        EXPECT_EQ(e.threads(), r.threads) << r.json;
        EXPECT_EQ(e.hash_mb(), r.hash) << r.json;
    }
}

TEST(engine_options, values_carried_over_after_a_new_probe)
{
    // The user's options before the engine was probed again ...
    engine_entry before =
        entry_of(R"({"name":"e","options":[)"
                   R"({"name":"Hash","type":"spin","default":16,"value":256},)"
                   R"({"name":"Removed","type":"check","default":false,"value":true},)"
                   R"({"name":"Style","type":"spin","default":0,"value":"aggressive"},)"
                   R"({"name":"NoValue","type":"button"},)"
                   R"({"name":"Book","type":"string","default":"","value":"a.bin","alias":"OwnBookFile"}]})");
    // ... and what the new version of the engine declares.
    engine_entry after = entry_of(R"({"name":"e","options":[)"
                                    R"({"name":"Hash","type":"spin","default":32,"value":32},)"
                                    R"({"name":"Style","type":"spin","default":1,"value":1},)"
                                    R"({"name":"NoValue","type":"spin","default":2,"value":2},)"
                                    R"({"name":"Added","type":"spin","default":7,"value":7},)"
                                    R"({"name":"OwnBookFile","type":"string","default":"","value":""}]})");
    // Values are matched by option name only. Removed, which the new list lacks, is dropped, and
    // Book's "a.bin" never reaches OwnBookFile even though Book's alias names it.
    after.apply_option_values(before.options);
    // The new list keeps its own order, types and defaults, and only value comes from the old
    // entry, even text into a spin option (Style). NoValue keeps 2 because its old option had no
    // value. Serialising also writes command and working_folder, empty here.
    EXPECT_EQ(compact_json(engine_entry_to_json(after)),
              R"({"name":"e","command":"","working_folder":"","options":[)"
              R"({"name":"Hash","type":"spin","default":32,"value":256},)"
              R"({"name":"Style","type":"spin","default":1,"value":"aggressive"},)"
              R"({"name":"NoValue","type":"spin","default":2,"value":2},)"
              R"({"name":"Added","type":"spin","default":7,"value":7},)"
              R"({"name":"OwnBookFile","type":"string","default":"","value":""}]})");
    // An option without a value gets one when the old one had it.
    engine_entry bare = entry_of(R"({"name":"e","options":[{"name":"Hash","type":"spin"}]})");
    // An option with no value member at all still receives the old one, here Hash's 256.
    bare.apply_option_values(before.options);
    EXPECT_EQ(found(bare, "Hash"), R"({"name":"Hash","type":"spin","value":256})");
    // Passing an entry its own options leaves every value as it was.
    bare.apply_option_values(bare.options);
    EXPECT_EQ(found(bare, "Hash"), R"({"name":"Hash","type":"spin","value":256})");
}
