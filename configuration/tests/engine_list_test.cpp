/*
 * Tests engine_entry reading and writing, the engine list file (gzip or plain text, chosen by the
 * ".gz" ending), the moving of damaged or partly readable list files to NAME.bak before the first
 * write, the deferred save of engine_list and its name index. Each test keeps its own log and
 * temporary folder from engine_test_support. Lists are held through list_ref with one reference.
 * Entries are built from JSON text with engine_entry_read and compared as compact JSON from
 * engine_entry_to_json.
 */
#include "configuration/engine_list.h"
#include "configuration/engine_list_file.h"
#include "engine_test_support.h"
#include "framework/core/json_value.h"
#include "framework/io/json_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

// Holds the list with one reference for the scope and releases it at the end.
struct list_ref {
    engine_list* list = engine_list::construct();
    list_ref() { list->add_ref(); }
    ~list_ref() { engine_list::release(list); }
    engine_list* operator->() const { return list; }
};

engine_entry entry_from(const std::string& json)
{
    // engine_entry_read fills a default entry; members that do not read keep their defaults.
    json_value object = parse_json(json);
    engine_entry e;
    engine_entry_read(object, e);
    return e;
}

std::string names_of(const engine_list& list)
{
    std::string out;
    for (const engine_entry& e : list.entries) {
        if (!out.empty())
            out += ',';
        out += e.name.c_str();
    }
    return out;
}

// The list file's entries as compact JSON lines.
std::string file_lines(const std::string& name)
{
    json_document doc;
    // A file that does not load gives "unreadable", distinct from the empty string of an empty
    // list.
    if (!json_load_file(doc, string(name.c_str())))
        return "unreadable";
    std::string out;
    // One line per element of the root array.
    for (const json_value& v : doc.root.items)
        out += compact_json(v) + "\n";
    return out;
}

}  // namespace

TEST(engine_list_file, every_member_round_trips_and_defaults_are_left_out)
{
    engine_test_log log;
    engine_test_folder folder;
    // full sets every member to a non-default value in the order the writer uses, so the written
    // file must match it after compact formatting.
    const std::string full =
        R"({"name":"Full","command":"bin/full","working_folder":"/opt/engines","arguments":["-a","b c"],)"
        R"("init_strings":["setoption name X value 1"],"protocol":"xboard","force_ponder":"off",)"
        R"("force_own_book":"book.bin","force_own_book_randomness":-40,"elo":3100,"time_odds":0.5,"gpu":true,)"
        R"("logo":"full.png","comment":"n\u00e9e","crlf":true,"old_protocol":true,"white_pov":true,)"
        R"("white_pov_analysis":true,"variants":["normal","fischerandom"],)"
        R"("options":[{"name":"cores","type":"spin","default":1,"min":1,"max":64,"value":8},)"
        R"({"name":"memory","type":"spin","default":16,"value":256,"alias":"Hash"}]})";
    // Only name, command and working_folder are written for an entry at its defaults.
    const std::string plain = R"({"name":"Plain","command":"","working_folder":""})";
    const std::string ponder_on =
        R"({"name":"P","command":"p","working_folder":"","protocol":"uci","force_ponder":"on"})";
    {
        list_ref list;
        for (const std::string* json : {&full, &plain, &ponder_on}) {
            engine_entry e = entry_from(*json);
            ASSERT_GE(list->add(e), 0);
        }
        // The list_ref scope ends right after the write, so the second list reads only the file.
        ASSERT_TRUE(list->write(string(folder.at("engines.json.gz").c_str())));
    }
    // One line per entry, each equal to its input: nothing is added, dropped or reordered.
    EXPECT_EQ(file_lines(folder.at("engines.json.gz")), compact_json(parse_json(full)) + "\n" +
                                                            compact_json(parse_json(plain)) + "\n" +
                                                            compact_json(parse_json(ponder_on)) + "\n");
    list_ref again;
    ASSERT_TRUE(again->load(string(folder.at("engines.json.gz").c_str())));
    ASSERT_EQ(names_of(*again.list), "Full,Plain,P");
    const engine_entry& e = again->entries[0];
    EXPECT_EQ(e.protocol, protocol_xboard);
    // The text "off" reads as ponder_off.
    EXPECT_EQ(e.force_ponder, ponder_off);
    EXPECT_EQ(e.threads(), 8);
    // hash_mb reads option "memory" through its alias "Hash".
    EXPECT_EQ(e.hash_mb(), 256);
    EXPECT_EQ(e.time_odds, 0.5);
    EXPECT_EQ(e.variants.count(), 2);
    // Either form passes, since the elapsed milliseconds vary.
    EXPECT_TRUE(log.has(0, "loaded 3 engines in 0 msec") ||
                log.text().find("loaded 3 engines in ") != std::string::npos);
    // Writing what was read gives the same bytes but for the time in the gzip header.
    ASSERT_TRUE(again->write(string(folder.at("again.json.gz").c_str())));
    // The entry written back equals its input.
    EXPECT_EQ(compact_json(engine_entry_to_json(again->entries[0])), compact_json(parse_json(full)));
    EXPECT_EQ(file_lines(folder.at("again.json.gz")), file_lines(folder.at("engines.json.gz")));
}

TEST(engine_list_file, gzip_header_names_the_file_and_carries_the_time)
{
    engine_test_log log;
    engine_test_folder folder;
    list_ref list;
    // The header's time must fall between this reading and the one after the write.
    uint32_t before = uint32_t(std::time(nullptr));
    ASSERT_TRUE(list->write(string(folder.at("engines.json.gz").c_str())));
    uint32_t after = uint32_t(std::time(nullptr));
    std::string bytes = folder.get("engines.json.gz");
    // Ten header bytes plus "engines.json" and its zero byte make 23, so anything longer has data
    // after the name.
    ASSERT_GT(bytes.size(), 23u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x1f);
    EXPECT_EQ(uint8_t(bytes[1]), 0x8b);
    EXPECT_TRUE(uint8_t(bytes[3]) & 0x08);  // a file name follows the header
    // The four bytes after the flags hold the time, least significant first; the top byte is
    // widened to uint32_t before the shift by 24 so the shift is not done in int.
    uint32_t time =
        uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 | uint32_t(uint8_t(bytes[7])) << 24;
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    // The name field starts at offset 10 and ends at its zero byte; it names the file without
    // ".gz".
    EXPECT_EQ(std::string(bytes.c_str() + 10), "engines.json");
    // An empty list writes an empty array.
    EXPECT_EQ(file_lines(folder.at("engines.json.gz")), "");
    // A name without ".gz" is plain text.
    ASSERT_TRUE(list->write(string(folder.at("engines.json").c_str())));
    EXPECT_EQ(folder.get("engines.json"), "[]\n");
}

TEST(engine_list_file, members_are_read_by_their_rules)
{
    struct row {
        const char* json;
        const char* written;  // the entry as the writer writes it again
        const char* warning;
    };
    // Each row: the input, the writer's text of the entry read from it, and the level 4 warning
    // expected, or nullptr for an empty log. A time_odds of 1.0 is the default and not written,
    // and -2 is raised to 0; randomness is clamped to -100..100; elo rounds half away from zero
    // and saturates at 2147483647; protocol names are case-sensitive, and the warning names the
    // entry even when "protocol" comes first; wrong types drop without a log line; working_folder
    // is normalised, command is not; variants and options lose empties, wrong types and repeats.
    const row rows[] = {
        {R"({"name":"a","time_odds":1.0})", R"({"name":"a","command":"","working_folder":""})", nullptr},
        {R"({"name":"a","time_odds":-2})", R"({"name":"a","command":"","working_folder":"","time_odds":0})", nullptr},
        {R"({"name":"a","time_odds":"2"})", R"({"name":"a","command":"","working_folder":""})", nullptr},
        // Beyond the double range the text reads as infinite: the default stays.
        {R"({"name":"a","time_odds":1e999})", R"({"name":"a","command":"","working_folder":""})", nullptr},
        {R"({"name":"a","time_odds":-1e999})", R"({"name":"a","command":"","working_folder":""})", nullptr},
        {R"({"name":"a","force_own_book_randomness":250})",
         R"({"name":"a","command":"","working_folder":"","force_own_book_randomness":100})", nullptr},
        {R"({"name":"a","force_own_book_randomness":-1e300})",
         R"({"name":"a","command":"","working_folder":"","force_own_book_randomness":-100})", nullptr},
        {R"({"name":"a","elo":2850.5})", R"({"name":"a","command":"","working_folder":"","elo":2851})", nullptr},
        {R"({"name":"a","elo":-2850.5})", R"({"name":"a","command":"","working_folder":"","elo":-2851})", nullptr},
        {R"({"name":"a","elo":1e30})", R"({"name":"a","command":"","working_folder":"","elo":2147483647})", nullptr},
        {R"({"name":"a","protocol":"UCI"})", R"({"name":"a","command":"","working_folder":""})",
         "unknown protocol UCI for engine a"},
        {R"({"protocol":"wb","name":"b"})", R"({"name":"b","command":"","working_folder":""})",
         "unknown protocol wb for engine b"},
        {R"({"name":"a","protocol":1,"force_ponder":"maybe","gpu":1,"crlf":"true"})",
         R"({"name":"a","command":"","working_folder":""})", nullptr},
        {R"({"name":"a","arguments":["-x","",5],"init_strings":"uci"})",
         R"({"name":"a","command":"","working_folder":"","arguments":["-x"]})", nullptr},
        {R"({"name":"a","command":"./e\\x.exe","working_folder":"c:\\Engines\\x\\..\\y\\"})",
         R"({"name":"a","command":"./e\\x.exe","working_folder":"c:/Engines/y"})", nullptr},
        {R"({"name":"a","variants":["normal","","normal",3,"crazyhouse"]})",
         R"({"name":"a","command":"","working_folder":"","variants":["normal","crazyhouse"]})", nullptr},
        {R"({"name":"a","options":[{"type":"spin"},{"name":"","type":"check"},5,{"name":"X","value":1},{"name":"X","value":2}]})",
         R"({"name":"a","command":"","working_folder":"","options":[{"name":"X","value":2}]})", nullptr},
    };
    for (const row& r : rows) {
        // Labels any failure with the row's input.
        SCOPED_TRACE(r.json);
        // A fresh log per row, so the empty-log check sees only this row.
        engine_test_log log;
        engine_entry e = entry_from(r.json);
        EXPECT_EQ(compact_json(engine_entry_to_json(e)), r.written);
        if (r.warning)
            EXPECT_TRUE(log.has(4, r.warning)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST(engine_list_file, load_skips_duplicates_the_bye_name_and_junk)
{
    engine_test_log log;
    engine_test_folder folder;
    // A good A, the reserved name _BYE_, a number, a string, an empty name, no name, B, a second A
    // and an empty array.
    folder.put("engines.json", R"([{"name":"A","command":"a"},{"name":"_BYE_"},7,"x",{"name":""},{"command":"c"},)"
                               R"({"name":"B"},{"name":"A","command":"second"},[]])");
    list_ref list;
    ASSERT_TRUE(list->load(string(folder.at("engines.json").c_str())));
    // Only A and B are taken, and the first A keeps its command "a".
    EXPECT_EQ(names_of(*list.list), "A,B");
    EXPECT_STREQ(list->entries[0].command.c_str(), "a");
    // The reserved name is refused with the same message as a duplicate.
    EXPECT_TRUE(log.has(4, "engine _BYE_ already exists - skipping"));
    EXPECT_TRUE(log.has(4, "engine A already exists - skipping"));
    EXPECT_NE(log.text().find("0 loaded 2 engines in "), std::string::npos) << log.text();

    // A top-level value that is not an array holds no engines; a file that does not
    // read leaves the list as it was.
    folder.put("object.json", R"({"name":"C"})");
    // A top-level object loads as success with no engines.
    EXPECT_TRUE(list->load(string(folder.at("object.json").c_str())));
    EXPECT_FALSE(list->load(string(folder.at("missing.json.gz").c_str())));
    folder.put("broken.json", "[{\"name\":\"D\"},");
    EXPECT_FALSE(list->load(string(folder.at("broken.json").c_str())));
    // After the object file, a missing file and a cut-off one, A and B are still there.
    EXPECT_EQ(names_of(*list.list), "A,B");
}

TEST(engine_list_file, an_unreadable_list_is_kept_before_the_first_write)
{
    engine_test_log log;
    engine_test_folder folder;
    // A valid list cut short inside its gzip member, a broken JSON text and a file
    // whose top value is not an array: each is moved to NAME.bak by the first write.
    std::string gz;
    {
        // Builds a real gzip list file to damage below.
        list_ref source;
        engine_entry e = entry_from(R"({"name":"Keep me","command":"k","options":[{"name":"Hash","value":64}]})");
        source->add(e);
        ASSERT_TRUE(source->write(string(folder.at("full.json.gz").c_str())));
        gz = folder.get("full.json.gz");
    }
    // The gzip trailer: CRC-32 of the text, then its length. A whole text under a wrong
    // or missing trailer parses, yet the file is damaged all the same.
    std::string bad_crc = gz, bad_length = gz;
    // The trailer is the last eight bytes; flipping the low bit of its first byte breaks the CRC.
    bad_crc[gz.size() - 8] ^= 1;
    // The last byte is the top byte of the stored length; flipping 0x40 makes the length wrong.
    bad_length[gz.size() - 1] ^= 0x40;
    // Seven cases: half the gzip data, broken JSON, an object at the top, a bad CRC, a bad length,
    // no trailer and a trailer cut by three bytes.
    const std::string damaged[] = {gz.substr(0, gz.size() / 2), "[{\"name\":", "{\"name\":\"x\"}",
                                   bad_crc, bad_length, gz.substr(0, gz.size() - 8), gz.substr(0, gz.size() - 3)};
    for (const std::string& bytes : damaged) {
        folder.put("engines.json.gz", bytes);
        std::string name = folder.at("engines.json.gz");
        list_ref list;
        // The return value is not checked; in every case no entries are loaded.
        list->load(string(name.c_str()));
        EXPECT_EQ(list->count(), 0);
        // The address comparison selects the cases from bad_crc on, where the load itself logs the
        // damage at level 5.
        if (&bytes >= &damaged[3]) {
            EXPECT_TRUE(log.has(5, name + " is damaged or cannot be read")) << log.text();
        }
        engine_entry e = entry_from(R"({"name":"New"})");
        list->add(e);
        // Clears the load messages, so the check below sees only the save.
        log.clear();
        ASSERT_TRUE(list->save());
        EXPECT_TRUE(log.has(5, "kept unreadable " + name + " as " + name + ".bak")) << log.text();
        EXPECT_EQ(folder.get("engines.json.gz.bak"), bytes);
        EXPECT_EQ(file_lines(name), "{\"name\":\"New\",\"command\":\"\",\"working_folder\":\"\"}\n");
        // Only the first write moves it aside.
        log.clear();
        ASSERT_TRUE(list->save());
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(folder.get("engines.json.gz.bak"), bytes);
        // Removes the copy so the next case starts without one.
        std::remove(folder.at("engines.json.gz.bak").c_str());
    }
    // A missing list is a first start: nothing to keep.
    list_ref fresh;
    // A missing file fails to load, and the save after it makes no copy.
    EXPECT_FALSE(fresh->load(string(folder.at("none.json.gz").c_str())));
    ASSERT_TRUE(fresh->save());
    EXPECT_FALSE(folder.exists("none.json.gz.bak"));
}

// An engine the list cannot take whole (a member of the wrong type, an element that is
// no engine) would lose its values at the next write: the first write keeps the file.
TEST(engine_list_file, a_value_of_the_wrong_type_is_kept_before_the_first_write)
{
    engine_test_log log;
    engine_test_folder folder;
    const char* const damaged[] = {
        R"({"name":"X","command":5})",
        R"({"name":"X","command":"x","arguments":"-x"})",
        R"({"name":"X","arguments":["-x",5]})",
        R"({"name":"X","init_strings":[true]})",
        R"({"name":"X","working_folder":["/opt"]})",
        R"({"name":"X","protocol":1})",
        R"({"name":"X","force_ponder":true})",
        R"({"name":"X","elo":"2800"})",
        R"({"name":"X","time_odds":"2"})",
        R"({"name":"X","force_own_book_randomness":false})",
        R"({"name":"X","gpu":1})",
        R"({"name":"X","white_pov_analysis":"true"})",
        R"({"name":"X","logo":{}})",
        R"({"name":"X","variants":"normal"})",
        R"({"name":"X","variants":["normal",3]})",
        R"({"name":"X","options":{"name":"Hash","value":64}})",
        R"({"name":"X","options":[5]})",
        R"({"name":"X","options":[{"type":"spin","value":1}]})",
        R"({"name":"X","options":[{"name":7,"value":1}]})",
        R"({"name":5,"command":"x"})",
        R"({"command":"x"})",
        R"("X")",
        R"(7)",
    };
    const std::string name = folder.at("engines.json");
    for (const char* element : damaged) {
        SCOPED_TRACE(element);
        // A good entry first, then the damaged element, as a plain JSON file.
        const std::string bytes = std::string(R"([{"name":"Good","command":"g"},)") + element + "]";
        folder.put("engines.json", bytes);
        list_ref list;
        ASSERT_TRUE(list->load(string(name.c_str())));
        // The good entry still loads, at index 0.
        EXPECT_EQ(list->index_of(text_ref::literal("Good")), 0);
        engine_entry e = entry_from(R"({"name":"New"})");
        list->add(e);
        log.clear();
        ASSERT_TRUE(list->save());
        EXPECT_TRUE(log.has(5, "kept " + name + " as " + name + ".bak: values of the wrong type or too many entries"))
            << log.text();
        EXPECT_EQ(folder.get("engines.json.bak"), bytes);
        // Only the first write moves it aside; the list written in its place reads whole.
        log.clear();
        ASSERT_TRUE(list->save());
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(folder.get("engines.json.bak"), bytes);
        std::remove(folder.at("engines.json.bak").c_str());
        list_ref again;
        ASSERT_TRUE(again->load(string(name.c_str())));
        // The list written in the file's place has nothing to keep, so keep_file stays false on
        // reload.
        EXPECT_FALSE(again->file_state.keep_file);
    }
}

// What the writer leaves out (defaults), null, and keys the list does not use are no
// fault: such a list is written over without a copy.
TEST(engine_list_file, a_list_with_members_left_out_is_written_over_without_a_copy)
{
    engine_test_log log;
    engine_test_folder folder;
    const std::string name = folder.at("engines.json.gz");
    {
        // Writes one entry with every member and one with only a name, so the file leaves the
        // defaults out.
        list_ref source;
        for (const char* json :
             {R"({"name":"Full","command":"f","working_folder":"/opt","arguments":["-a"],"init_strings":["x"],)"
              R"("protocol":"uci","force_ponder":"on","force_own_book":"b.bin","force_own_book_randomness":5,)"
              R"("elo":3000,"time_odds":2,"gpu":true,"logo":"l.png","comment":"c","crlf":true,"old_protocol":true,)"
              R"("white_pov":true,"white_pov_analysis":true,"variants":["normal"],"options":[{"name":"Hash","value":64}]})",
              R"({"name":"Plain"})"}) {
            engine_entry e = entry_from(json);
            ASSERT_GE(source->add(e), 0);
        }
        ASSERT_TRUE(source->write(string(name.c_str())));
    }
    // A hand-written file with null values, an unknown key, an unknown protocol name and an
    // out-of-range randomness: none of these marks the file for keeping.
    folder.put("sparse.json", R"([{"name":"Sparse","elo":null,"arguments":["-a",null],"future_key":{"x":[1]}},)"
                              R"({"name":"Odd","protocol":"UCI","force_own_book_randomness":250}])");
    for (const std::string& file : {name, folder.at("sparse.json")}) {
        SCOPED_TRACE(file);
        list_ref list;
        ASSERT_TRUE(list->load(string(file.c_str())));
        EXPECT_EQ(list->count(), 2);
        // keep_file decides whether the first save moves the file aside.
        EXPECT_FALSE(list->file_state.keep_file);
        log.clear();
        ASSERT_TRUE(list->save());
        EXPECT_EQ(log.text(), "");
        // The file's name relative to the folder is found by cutting the folder path and its
        // slash.
        EXPECT_FALSE(folder.exists(file.substr(folder.dir().size() + 1) + ".bak"));
    }
}

TEST(engine_list_file, a_failed_write_leaves_the_file_as_it_was)
{
    engine_test_log log;
    engine_test_folder folder;
    list_ref list;
    // The parent folders do not exist, and write does not create them.
    std::string name = folder.at("no_such_folder/deeper/engines.json.gz");
    EXPECT_FALSE(list->write(string(name.c_str())));
    EXPECT_TRUE(log.has(5, "cannot create " + name)) << log.text();
    // A folder in the target's place cannot be replaced: the folder stays.
    folder.put("taken/inner.txt", "x");
    log.clear();
    // The target path is an existing folder.
    EXPECT_FALSE(list->write(string(folder.at("taken").c_str())));
    EXPECT_NE(log.text().find("5 cannot "), std::string::npos) << log.text();
    EXPECT_EQ(folder.get("taken/inner.txt"), "x");
}

TEST(engine_list_file, an_option_left_unset_fails_the_write_and_keeps_the_file)
{
    engine_test_log log;
    engine_test_folder folder;
    std::string name = folder.at("engines.json.gz");
    list_ref list;
    engine_entry e = entry_from(R"({"name":"A","options":[{"name":"Hash","value":1}]})");
    list->add(e);
    ASSERT_TRUE(list->write(string(name.c_str())));
    std::string before = folder.get("engines.json.gz");
    // An unset value among the options, which the writer cannot write.
    list->entries[0].options.set(string("Broken"), json_value());
    EXPECT_FALSE(list->write(string(name.c_str())));
    EXPECT_TRUE(log.has(5, "cannot write " + name)) << log.text();
    // The earlier file is unchanged after the failed write.
    EXPECT_EQ(folder.get("engines.json.gz"), before);
    // The options lent to the writer came back.
    EXPECT_EQ(list->entries[0].hash_mb(), 1);
    // Both Hash and the Broken member are still in the entry.
    EXPECT_EQ(list->entries[0].options.members.count(), 2);
}

TEST(engine_list, deferred_save_and_release)
{
    engine_test_log log;
    engine_test_folder folder;
    std::string name = folder.at("engines.json.gz");
    engine_list* list = engine_list::construct();
    list->add_ref();
    // The file does not exist yet; later saves still go to this name.
    list->load(string(name.c_str()));
    engine_entry e = entry_from(R"({"name":"A"})");
    list->add(e);
    list->mark_dirty();
    // Six seconds after the mark, short of ten.
    list->save_tick(6.0f);
    EXPECT_FALSE(folder.exists("engines.json.gz"));
    list->mark_dirty();  // a later change starts the ten seconds again
    list->save_tick(6.0f);
    EXPECT_FALSE(folder.exists("engines.json.gz"));
    // 6 + 4 = 10 seconds after the second mark, so the list is written.
    list->save_tick(4.0f);
    EXPECT_TRUE(folder.exists("engines.json.gz"));
    EXPECT_EQ(list->file_state.write_count, 1);
    // Nothing is dirty, so even a long tick writes nothing more.
    list->save_tick(20.0f);
    EXPECT_EQ(list->file_state.write_count, 1);
    // A change shortly before the end is written at release.
    engine_entry b = entry_from(R"({"name":"B"})");
    list->add(b);
    list->mark_dirty();
    // Release writes the pending change.
    engine_list::release(list);
    EXPECT_EQ(file_lines(name),
              "{\"name\":\"A\",\"command\":\"\",\"working_folder\":\"\"}\n"
              "{\"name\":\"B\",\"command\":\"\",\"working_folder\":\"\"}\n");
}

TEST(engine_list, add_remove_and_find)
{
    engine_test_log log;
    list_ref list;
    for (const char* name : {"A", "B", "C", "D"}) {
        engine_entry e;
        e.name = string(name);
        // add returns the new index, which is the count before the add.
        int32_t next = list->count();
        EXPECT_EQ(list->add(e), next);
        EXPECT_TRUE(e.name.is_empty());  // moved from
    }
    // refused[0] has an empty name, [1] repeats B and [2] is the reserved name.
    engine_entry refused[3];
    refused[1].name = string("B");
    refused[2].name = string("_BYE_");
    for (engine_entry& e : refused) {
        e.command = string("kept");
        // A refused entry is not moved from, so its command stays.
        EXPECT_EQ(list->add(e), -1);
        EXPECT_STREQ(e.command.c_str(), "kept");
    }
    // Index 4 is past the last of four, and -1 is before the first.
    EXPECT_FALSE(list->remove(4));
    EXPECT_FALSE(list->remove(-1));
    ASSERT_TRUE(list->remove(0));
    EXPECT_EQ(names_of(*list.list), "B,C,D");
    // After A is removed, the later entries move down one and the index follows them.
    EXPECT_EQ(list->index_of(text_ref::literal("A")), -1);
    EXPECT_EQ(list->index_of(text_ref::literal("B")), 0);
    EXPECT_EQ(list->index_of(text_ref::literal("C")), 1);
    EXPECT_EQ(list->index_of(text_ref::literal("D")), 2);
    ASSERT_TRUE(list->remove(1));
    EXPECT_EQ(list->index_of(text_ref::literal("B")), 0);
    EXPECT_EQ(list->index_of(text_ref::literal("D")), 1);
    engine_entry a;
    a.name = string("A");
    // A re-added A goes to the end, index 2 of three.
    EXPECT_EQ(list->add(a), 2);
    EXPECT_EQ(list->find(text_ref::literal("A")), &list->entries[2]);
    // Lookups are case-sensitive.
    EXPECT_EQ(list->find(text_ref::literal("b")), nullptr);
    // _BYE_ is found though it was never added, with protocol_bye, yet it has no index in the
    // list.
    const engine_entry* bye = list->find(text_ref::literal("_BYE_"));
    ASSERT_NE(bye, nullptr);
    EXPECT_EQ(bye->protocol, protocol_bye);
    EXPECT_EQ(list->index_of(text_ref::literal("_BYE_")), -1);
    // A name changed in place is found after the index is rebuilt.
    list->entries[0].name = string("Renamed");
    list->rebuild_index();
    EXPECT_EQ(list->index_of(text_ref::literal("Renamed")), 0);
    EXPECT_EQ(list->index_of(text_ref::literal("B")), -1);
    // protocol_name maps 2 to xboard and 3 to bye; a number out of range gives "none".
    EXPECT_STREQ(engine_list::protocol_name(2), "xboard");
    EXPECT_STREQ(engine_list::protocol_name(3), "bye");
    EXPECT_STREQ(engine_list::protocol_name(7), "none");
}

TEST(engine_list, the_name_index_follows_every_removal)
{
    engine_test_log log;
    list_ref list;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        // 7919 and 1000 share no factor, so i*7919%1000 differs for each i below 1000: i=1 gives
        // "engine 919", i=2 gives "engine 838", and all 60 adds succeed.
        names.push_back("engine " + std::to_string(i * 7919 % 1000));
        engine_entry e;
        e.name = string(names.back().c_str());
        ASSERT_EQ(list->add(e), i);
    }
    uint32_t seed = 12345;
    while (!names.empty()) {
        // A linear congruential step picks the position to remove, the same sequence on every run.
        seed = seed * 1103515245u + 12345u;
        // The shifted seed is taken modulo the remaining count, so the index is always in range.
        int32_t index = int32_t((seed >> 8) % names.size());
        ASSERT_TRUE(list->remove(index));
        std::string gone = names[size_t(index)];
        // names mirrors the order the list should have after the removal.
        names.erase(names.begin() + index);
        EXPECT_EQ(list->index_of(text_ref::from_chars(gone.c_str(), -1)), -1);
        // Every remaining name must be found at its shifted position.
        for (size_t k = 0; k < names.size(); ++k)
            ASSERT_EQ(list->index_of(text_ref::from_chars(names[k].c_str(), -1)), int32_t(k)) << names[k];
    }
    EXPECT_EQ(list->count(), 0);
    // The name index is empty too once every entry is gone.
    EXPECT_EQ(list->name_index.count(), 0);
}

TEST(engine_list, availability_follows_the_file_system)
{
    engine_test_log log;
    engine_test_folder folder;
    // A program file and an empty subfolder (made through .keep) to resolve against.
    folder.put("eng/bin/engine", "x");
    folder.put("eng/sub/.keep", "");
    const std::string eng = folder.dir() + "/eng";
    struct row {
        std::string name, command, working_folder;
        bool available;
    };
    // A relative command resolves against the working folder; a working folder that does not exist
    // fails even with an absolute command, and a folder, a missing program or an empty command is
    // never available.
    const row rows[] = {
        {"relative in folder", "bin/engine", eng, true},
        {"dot relative", "./bin/../bin/engine", eng + "/", true},
        {"absolute", eng + "/bin/engine", "", true},
        {"absolute, other folder", eng + "/bin/engine", eng + "/sub", true},
        {"missing folder", eng + "/bin/engine", eng + "/nowhere", false},
        {"missing program", "bin/other", eng, false},
        {"folder as program", "bin", eng, false},
        {"no command", "", eng, false},
        {"relative to the current folder", "no_such_engine_here", "", false},
        // The tests run in configuration/tests: a relative folder is taken from there.
        {"relative folder", "cutechess_engines.json", "data/engines", true},
        {"relative folder and command", "data/engines/banksiaengines.json", "", true},
    };
    list_ref list;
    for (const row& r : rows) {
        engine_entry e;
        e.name = string(r.name.c_str());
        e.command = string(r.command.c_str());
        e.working_folder = string(r.working_folder.c_str());
        list->add(e);
    }
    for (const row& r : rows)
        EXPECT_EQ(list->is_available(text_ref::from_chars(r.name.c_str(), -1)), r.available) << r.name;
    // The reserved bye entry counts as available; an unknown name does not.
    EXPECT_TRUE(list->is_available(text_ref::literal("_BYE_")));
    EXPECT_FALSE(list->is_available(text_ref::literal("unknown")));
}

TEST(engine_entry, logo_file_resolves_against_the_working_folder)
{
    struct row {
        const char *logo, *folder, *file;
    };
    // Relative logos join the working folder, backslashes become slashes and ".." is folded;
    // absolute and drive paths stay as they are, an empty logo gives empty, and an empty folder
    // leaves the logo as given.
    const row rows[] = {
        {"", "/opt/e", ""},
        {"logo.png", "/opt/e", "/opt/e/logo.png"},
        {"img\\logo.png", "/opt/e/", "/opt/e/img/logo.png"},
        {"../logo.png", "/opt/e", "/opt/logo.png"},
        {"/img/logo.png", "/opt/e", "/img/logo.png"},
        {"c:\\img\\logo.png", "/opt/e", "c:/img/logo.png"},
        {"logo.png", "", "logo.png"},
        {"logo.png", "engines/e", "engines/e/logo.png"},
    };
    for (const row& r : rows) {
        engine_entry e;
        e.logo = string(r.logo);
        e.working_folder = string(r.folder);
        EXPECT_STREQ(e.logo_file().c_str(), r.file) << r.logo << " in " << r.folder;
    }
}

TEST(engine_entry, copies_are_deep_and_moves_empty_the_source)
{
    engine_entry a = entry_from(R"({"name":"A","arguments":["x"],"variants":["normal"],)"
                                R"("options":[{"name":"Hash","value":16}]})");
    // b is changed in its argument, its option and its variants; a must keep its own values.
    engine_entry b = a;
    b.arguments[0] = string("y");
    b.find_option(text_ref::literal("Hash"))->set(string("value"), json_value::from_number(32));
    b.add_variant(string("chess960"));
    EXPECT_STREQ(a.arguments[0].c_str(), "x");
    EXPECT_EQ(a.hash_mb(), 16);
    EXPECT_EQ(a.variants.count(), 1);
    engine_entry c;
    // move_from takes everything from a and leaves it empty.
    c.move_from(a);
    EXPECT_TRUE(a.name.is_empty());
    EXPECT_EQ(a.arguments.count, 0);
    EXPECT_EQ(a.options.members.count(), 0);
    EXPECT_EQ(a.variants.count(), 0);
    EXPECT_EQ(c.hash_mb(), 16);
    // destroy empties c, which then writes as a default entry.
    c.destroy();
    EXPECT_EQ(compact_json(engine_entry_to_json(c)), R"({"name":"","command":"","working_folder":""})");
}
