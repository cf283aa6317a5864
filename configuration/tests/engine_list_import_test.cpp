/*
 * Tests import_cutechess_engines and import_banksia_engines, which read engine lists in two
 * outside formats from the test data folder into an engine_list. Each import returns the number
 * imported, the number of elements counted and a failed flag. It logs one line per skipped or odd
 * entry plus a summary, and leaves saving to the caller. Entries are checked by writing each one
 * back as compact JSON through engine_entry_to_json.
 */
#include "configuration/engine_list.h"
#include "configuration/engine_list_file.h"
#include "configuration/engine_list_import.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;
using namespace orvane;

namespace {

// The ORVANE_TEST_DATA macro names the test data root; the engine fixtures sit in its engines
// subfolder.
const std::string data_folder = std::string(ORVANE_TEST_DATA) + "/engines/";

// Holds the list with one reference for the test's scope and releases it at the end; operator->
// reaches its members.
struct import_list_ref {
    engine_list* list = engine_list::construct();
    import_list_ref() { list->add_ref(); }
    ~import_list_ref() { engine_list::release(list); }
    engine_list* operator->() const { return list; }
};

std::string entry_lines(const engine_list& list)
{
    std::string out;
    // One compact JSON line per entry in list order, so the expectation shows both the content and
    // the order.
    for (const engine_entry& e : list.entries)
        out += compact_json(engine_entry_to_json(e)) + "\n";
    return out;
}

}  // namespace

TEST(engine_list_import, cutechess_list)
{
    engine_test_log log;
    import_list_ref list;
    import_result r = import_cutechess_engines(*list.list, string((data_folder + "cutechess_engines.json").c_str()));
    // Nine elements are counted and six become entries; the log checks below show one of the skips
    // is a duplicate name.
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.imported, 6);
    EXPECT_EQ(r.total, 9);
    EXPECT_EQ(
        entry_lines(*list.list),
        R"({"name":"Stockfish","command":"stockfish","working_folder":"/usr/games",)"
        R"("init_strings":["setoption name Contempt value 0"],"protocol":"uci","variants":["standard","fischerandom"],)"
        R"("options":[{"alias":"","default":16,"max":33554432,"min":1,"name":"Hash","type":"spin","value":64},)"
        R"({"alias":"","default":1,"max":512,"min":1,"name":"Threads","type":"spin","value":2},)"
        R"({"alias":"","default":"<empty>","name":"SyzygyPath","type":"folder","value":"/usr/share/syzygy"},)"
        R"({"alias":"","default":false,"name":"Ponder","type":"check","value":false}]})"
        "\n"
        // A quoted program followed by arguments: split as the C runtime splits.
        R"({"name":"Toga II","command":"/usr/games/toga2","working_folder":"/usr/games",)"
        R"("arguments":["-x","two words"],"protocol":"uci","white_pov":true,"white_pov_analysis":true})"
        "\n"
        // One quoted path with a blank stays one program.
        R"({"name":"Glaurung","command":"/opt/my engines/glaurung","working_folder":"","protocol":"uci",)"
        R"("options":[{"alias":"Hash","default":32,"name":"Hash Size","type":"spin","value":128},)"
        R"({"alias":"","default":"","name":"Book File","type":"file","value":"book.bin"}]})"
        "\n"
        R"({"name":"Lc0","command":"lc0","working_folder":"/opt/lc0","arguments":["--weights=net.pb"],"protocol":"uci"})"
        "\n"
        R"({"name":"Fairy-Max","command":"fairymax","working_folder":"/usr/games","protocol":"xboard"})"
        "\n"
        R"({"name":"Oddity","command":"oddity","working_folder":""})"
        "\n");
    // Oddity's protocol is not one the importer knows; the entry is still imported, with no
    // protocol member.
    EXPECT_TRUE(log.has(4, "unknown protocol cecp for engine Oddity")) << log.text();
    // A second Stockfish in the file is refused by the list's duplicate-name rule.
    EXPECT_TRUE(log.has(4, "engine Stockfish already exists - skipping"));
    EXPECT_TRUE(log.has(0, "imported 6/9 engines from cutechess"));
    // The alias of an imported option is honoured by the lookups.
    EXPECT_EQ(list->entries[2].hash_mb(), 128);
    EXPECT_EQ(list->entries[0].threads(), 2);
    EXPECT_FALSE(list->save_pending());  // the caller saves

    // The same file again adds nothing.
    log.clear();
    // Every name is now taken, so all nine are counted and none is added.
    r = import_cutechess_engines(*list.list, string((data_folder + "cutechess_engines.json").c_str()));
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.total, 9);
    EXPECT_EQ(list->count(), 6);
    EXPECT_TRUE(log.has(4, "engine Lc0 already exists - skipping"));
    EXPECT_TRUE(log.has(0, "imported 0/9 engines from cutechess"));
}

TEST(engine_list_import, banksia_list)
{
    engine_test_log log;
    import_list_ref list;
    import_result r = import_banksia_engines(*list.list, string((data_folder + "banksiaengines.json").c_str()));
    EXPECT_FALSE(r.failed);
    // Six elements counted and four entries made.
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.total, 6);
    EXPECT_EQ(entry_lines(*list.list),
              R"({"name":"Stockfish 15","command":"stockfish","working_folder":"/usr/games","arguments":["--uci"],)"
              R"("init_strings":["setoption name Skill Level value 20"],"protocol":"uci","elo":3500,)"
              R"("logo":"logos/stockfish.png","comment":"inside its folder","variants":["standard"],)"
              R"("options":[{"default":16,"max":33554432,"min":1,"name":"Hash","type":"spin","value":256}]})"
              "\n"
              R"({"name":"Toga outside","command":"../../../usr/games/toga2","working_folder":"/opt/engines/toga",)"
              R"("protocol":"uci","elo":2851,"gpu":true,"comment":"outside its folder"})"
              "\n"
              R"({"name":"Fairy-Max xboard","command":"fairymax","working_folder":"/usr/games"})"
              "\n"
              R"({"name":"Fairy-Max wb","command":"fairymax","working_folder":"","protocol":"xboard"})"
              "\n");
    // This reader does not take "xboard" as written for that entry, which stays without a
    // protocol, while "Fairy-Max wb" is stored with protocol xboard.
    EXPECT_TRUE(log.has(4, "unknown protocol xboard for engine Fairy-Max xboard")) << log.text();
    EXPECT_TRUE(log.has(0, "imported 4/6 engines from banksia"));
    // Both resolve to the program they named.
    EXPECT_TRUE(list->is_available(text_ref::literal("Stockfish 15")));
    // Re-importing adds none of the six.
    r = import_banksia_engines(*list.list, string((data_folder + "banksiaengines.json").c_str()));
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.total, 6);
}

TEST(engine_list_import, unreadable_files_fail_without_a_change)
{
    engine_test_log log;
    engine_test_folder folder;
    folder.put("not.json", "engines: stockfish\n");
    folder.put("object.json", R"({"name":"x","command":"y"})");
    import_list_ref list;
    // Both importers run over the same three files and the same list.
    for (auto import : {import_cutechess_engines, import_banksia_engines}) {
        // Text that is not JSON fails, with both counts at zero.
        import_result r = import(*list.list, string(folder.at("not.json").c_str()));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.imported, 0);
        EXPECT_EQ(r.total, 0);
        r = import(*list.list, string(folder.at("missing.json").c_str()));
        EXPECT_TRUE(r.failed);
        // A top-level object parses but holds no engines: not a failure, and nothing counted.
        r = import(*list.list, string(folder.at("object.json").c_str()));
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.total, 0);
    }
    // No import in the loop added an entry.
    EXPECT_EQ(list->count(), 0);
}

TEST(engine_list_import, commands_relative_to_the_working_folder)
{
    struct row {
        const char *command, *folder, *stored;
    };
    // Each row gives the command and working folder as written in the file and the command the
    // list stores: /e/y/engine in /e/x becomes ../y/engine, quotes are dropped, a trailing slash
    // on the folder is ignored, and an empty folder or another drive leaves the command whole,
    // with slashes for the drive case.
    const row rows[] = {
        {"/e/x/engine", "/e/x", "engine"},
        {"/e/x/bin/engine", "/e/x/", "bin/engine"},
        {"/e/y/engine", "/e/x", "../y/engine"},
        {"\"/e/x/my engine\"", "/e/x", "my engine"},
        {"/e/x/engine", "", "/e/x/engine"},
        {"c:\\E\\x\\engine.exe", "c:\\E\\x", "engine.exe"},
        {"d:\\x\\engine.exe", "/e", "d:/x/engine.exe"},
        {"engine", "/e/x", "engine"},
    };
    for (const row& r : rows) {
        engine_test_log log;
        engine_test_folder folder;
        // Each row builds a one-element file: an array holding an object whose "app" member
        // carries name, command and "working folder", with a blank in that key.
        json_value app = json_value::make_object();
        app.set(string("name"), json_value::from_cstr("e"));
        app.set(string("command"), json_value::from_cstr(r.command));
        app.set(string("working folder"), json_value::from_cstr(r.folder));
        json_value element = json_value::make_object();
        element.set(string("app"), app);
        json_value root = json_value::make_array();
        root.append(element);
        folder.put("banksiaengines.json", compact_json(root));
        import_list_ref list;
        // One import per row into a fresh list.
        ASSERT_EQ(import_banksia_engines(*list.list, string(folder.at("banksiaengines.json").c_str())).imported, 1);
        EXPECT_STREQ(list->entries[0].command.c_str(), r.stored) << r.command << " in " << r.folder;
    }
}
