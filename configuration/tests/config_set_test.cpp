/*
 * Tests how config_set builds every configuration record, loads them from the config folder, keeps
 * damaged files as NAME.bak with log lines and user notices, and writes dirty records either after
 * enough save_tick time or at release. Each test runs in a fresh config_test_env folder and checks
 * the log that env collected. A set is made by construct, held by add_ref and given back with
 * config_set::release. load_all must run before the records hold file values, and the engine list
 * is loaded apart through its own load call. Write failures are provoked by putting a plain file
 * where the config folder should be.
 */
#include "config_test_support.h"

#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "framework/io/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
using namespace tessel;

TEST(config_set, builds_loads_and_releases_every_record)
{
    // Each env makes a fresh current folder, so every config/NAME.json path below resolves inside
    // it.
    config_test_env env;
    env.put("config/book.json", R"({"active_set": 3})");
    env.put("config/sprt.json", R"({"sprt": [{"name": "quick"}]})");
    env.put("config/general.json", "not json");
    env.put("config/concurrency.json", R"({"core_budget": 1e9, "memory_budget": 0, "io_core_budget": 1})");
    config_set* set = config_set::construct();
    ASSERT_NE(set, nullptr);
    set->add_ref();
    // Before load_all the concurrency record already holds a positive memory budget, which the 0
    // in the file will not lower.
    EXPECT_GT(set->concurrency->memory_budget.load(), 0);
    // Reads every record but the engine list from config/.
    set->load_all();
    EXPECT_EQ(set->book->active_set, 3);
    EXPECT_TRUE(set->sprt->sets[0].name == "quick");
    // general.json does not parse, so the record keeps its default timeout of 20 seconds.
    EXPECT_EQ(set->general->engine_load_timeout_sec, 20);
    concurrency_hardware hw = concurrency_hardware::this_machine();
    // 1e9 cores is beyond what this machine allows, so the budget lands on the top of
    // concurrency_core_range for the detected hardware.
    EXPECT_EQ(set->concurrency->core_budget.load(), concurrency_core_range(hw).max);
    // A memory budget of 0 is raised to 1.
    EXPECT_EQ(set->concurrency->memory_budget.load(), 1);
    ASSERT_NE(set->engines, nullptr);
    EXPECT_EQ(set->engines->count(), 0);  // the shell loads the engine list itself
    // From here the log holds only what the saves and the release below produce.
    env.clear_log();

    // Clean records are not written, by ticks nor at release.
    for (int i = 0; i < 100; ++i)
        set->save_tick(1.0f);
    EXPECT_FALSE(env.exists("config/render.json"));

    // Pending saves are written at release, the damaged file kept beside.
    set->general->sound = true;
    set->general->mark_dirty();
    set->render->render_quality = 4;
    set->render->mark_dirty();
    set->concurrency->mark_dirty();
    // 9 seconds is short of the save delay, so these three records stay pending until release.
    set->save_tick(9.0f);
    // A record held elsewhere outlives the set and writes when that holder lets go.
    adjudication_config* held = set->adjudication;
    // The extra reference keeps the adjudication record alive after the set lets go of its own.
    held->add_ref();
    held->mark_dirty();
    // Release writes general, render and concurrency; general.json did not parse, so its bytes are
    // moved to general.json.bak first.
    config_set::release(set);
    EXPECT_NE(env.get("config/general.json").find("\"sound\" : true"), std::string::npos);
    EXPECT_EQ(env.get("config/general.json.bak"), "not json");
    EXPECT_NE(env.get("config/render.json").find("\"render_quality\" : 4"), std::string::npos);
    // The value written is the one clamped at load, and the comma shows another member follows it.
    EXPECT_NE(env.get("config/concurrency.json").find("\"memory_budget\" : 1,"), std::string::npos);
    EXPECT_FALSE(env.exists("config/adjudication.json"));
    adjudication_config::release(held);
    EXPECT_TRUE(env.exists("config/adjudication.json"));
    // The only message is the backup of general.json: render and concurrency write without
    // logging.
    EXPECT_EQ(env.log(), "5 kept unreadable config/general.json as config/general.json.bak\n");
}

TEST(config_set, damaged_files_are_kept_once_each_with_a_notice)
{
    config_test_env env;
    // This file parses, but one "name" is a number and one element is a string, so it is read only
    // in part.
    const std::string adjudication = R"({"active_set": 1, "adjudication": [{"name": 7}, {"name": "x"}, "y"]})";
    // Thirteen bytes the engine list cannot read as a whole file; the length argument keeps the
    // string from stopping at its embedded zero byte.
    const std::string engines = std::string("\x1f\x8b\x08\x00 cut short", 13);
    env.put("config/general.json", "not json");
    env.put("config/adjudication.json", adjudication);
    env.put("config/engines.json.gz", engines);
    // A sound file, to show that readable files get no .bak.
    env.put("config/recent.json", R"({"recent_files": ["a.pgn"]})");
    config_set* set = config_set::construct();
    set->add_ref();
    set->load_all();
    set->engines->load(string("config/engines.json.gz"));
    EXPECT_EQ(set->adjudication->active_set, 1);  // what could be read is kept in memory
    env.clear_log();
    // Moves each file found damaged during loading to NAME.bak, logs it and adds a notice for the
    // user.
    set->keep_damaged_files();

    // Each damaged file is kept beside itself, said once in the log and once to the user.
    EXPECT_EQ(env.get("config/general.json.bak"), "not json");
    EXPECT_EQ(env.get("config/adjudication.json.bak"), adjudication);
    EXPECT_EQ(env.get("config/engines.json.gz.bak"), engines);
    EXPECT_FALSE(env.exists("config/recent.json.bak"));
    // Engines come first, then general, then adjudication; a file that did not read is called
    // unreadable, while one read in part is said to hold wrong types or too many entries.
    EXPECT_EQ(env.log(),
              "5 kept unreadable config/engines.json.gz as config/engines.json.gz.bak\n"
              "5 kept unreadable config/general.json as config/general.json.bak\n"
              "5 kept config/adjudication.json as config/adjudication.json.bak: values of the wrong type or too many "
              "entries\n");
    // One notice per kept file; notices[1], the one for general.json, is not checked here.
    ASSERT_EQ(set->notices.count, 3);
    EXPECT_STREQ(set->notices[0].c_str(),
                 "kept config/engines.json.gz as config/engines.json.gz.bak: it could not be read, the defaults are "
                 "used");
    EXPECT_STREQ(set->notices[2].c_str(),
                 "kept config/adjudication.json as config/adjudication.json.bak: it held values of the wrong type or "
                 "too many entries, the defaults are used for them");
    // The files written in their place read whole; the record kept what it could read.
    EXPECT_NE(env.get("config/adjudication.json").find("\"active_set\" : 1"), std::string::npos);
    set->notices.clear();
    env.clear_log();
    // A second call with no new damage adds nothing: each file is kept only once.
    set->keep_damaged_files();
    EXPECT_EQ(set->notices.count, 0);

    // Later saves, of every record, leave the kept files alone; what the program wrote
    // gives no notice at the next start.
    set->general->sound = true;
    set->recent->add_recent_file(string("b.pgn"));
    set->analysis->sets[0].push(string("Velkor"));
    set->time_control->sets[0].resize_periods(3);
    set->recent->new_tour.participants.push(string("Velkor"));
    set->appearance->mark_dirty();
    set->engines->mark_dirty();
    set->paths->mark_dirty();
    set->analysis->mark_dirty();
    set->concurrency->mark_dirty();
    set->general->mark_dirty();
    set->book->mark_dirty();
    set->time_control->mark_dirty();
    set->recent->mark_dirty();
    set->adjudication->mark_dirty();
    set->layout->mark_dirty();
    set->tournament->mark_dirty();
    set->render->mark_dirty();
    set->sprt->mark_dirty();
    // Ten seconds reach the save delay, so every dirty record, the engine list included, is
    // written on this tick.
    set->save_tick(10.0f);
    config_set::release(set);
    // Nothing was damaged any more, so neither the tick nor the release logged.
    EXPECT_EQ(env.log(), "");
    // A second start over the files just written.
    set = config_set::construct();
    set->add_ref();
    set->load_all();
    set->engines->load(string("config/engines.json.gz"));
    set->keep_damaged_files();
    EXPECT_EQ(set->notices.count, 0);
    EXPECT_EQ(set->recent->recent_files.count, 2);
    // The kept copies still hold the original damaged bytes after all those writes.
    EXPECT_EQ(env.get("config/general.json.bak"), "not json");
    EXPECT_EQ(env.get("config/adjudication.json.bak"), adjudication);
    EXPECT_EQ(env.get("config/engines.json.gz.bak"), engines);
    config_set::release(set);
}

// An engine list with a value of the wrong type: kept as ".bak" with one notice at
// start-up; the next save of the list (an engine added, Settings closed) leaves the
// copy alone, and the list written then gives no notice at the next start.
TEST(config_set, an_engine_list_with_wrong_types_is_kept_with_one_notice)
{
    config_test_env env;
    std::filesystem::create_directories(env.dir() + "/config");
    // Written through the framework's JSON writer, so the .gz file itself reads whole; only the
    // member types are wrong ("command" is a number, "arguments" a string).
    ASSERT_TRUE(json_save_file(json_of(R"([{"name": "A", "command": 5}, {"name": "B", "arguments": "-x"}])"),
                               string("config/engines.json.gz")));
    // The exact bytes, compared with the .bak after each later step.
    const std::string original = env.get("config/engines.json.gz");
    config_set* set = config_set::construct();
    set->add_ref();
    set->load_all();
    // A file with wrong types still loads, with both of its entries.
    ASSERT_TRUE(set->engines->load(string("config/engines.json.gz")));
    EXPECT_EQ(set->engines->count(), 2);
    env.clear_log();
    set->keep_damaged_files();
    EXPECT_EQ(env.get("config/engines.json.gz.bak"), original);
    EXPECT_EQ(env.log(), "5 kept config/engines.json.gz as config/engines.json.gz.bak: values of the wrong type or too "
                         "many entries\n");
    ASSERT_EQ(set->notices.count, 1);
    EXPECT_STREQ(set->notices[0].c_str(),
                 "kept config/engines.json.gz as config/engines.json.gz.bak: it held values of the wrong type or too "
                 "many entries, the defaults are used for them");
    set->notices.clear();
    set->engines->mark_dirty();
    // Writing the list again leaves the earlier .bak as it was.
    set->save_tick(10.0f);
    config_set::release(set);
    EXPECT_EQ(env.get("config/engines.json.gz.bak"), original);

    set = config_set::construct();
    set->add_ref();
    set->load_all();
    ASSERT_TRUE(set->engines->load(string("config/engines.json.gz")));
    EXPECT_EQ(set->engines->count(), 2);
    set->keep_damaged_files();
    EXPECT_EQ(set->notices.count, 0);
    EXPECT_EQ(env.get("config/engines.json.gz.bak"), original);
    config_set::release(set);
}

TEST(config_set, pending_saves_go_in_release_order)
{
    config_test_env env;
    config_set* set = config_set::construct();
    set->add_ref();
    set->load_all();
    env.clear_log();
    // No folder to write into: every write logs, in the order of the writes.
    std::filesystem::remove_all(env.dir() + "/config");
    env.put("config", "");
    // Every record but the engine list is marked.
    set->appearance->mark_dirty();
    set->paths->mark_dirty();
    set->analysis->mark_dirty();
    set->concurrency->mark_dirty();
    set->general->mark_dirty();
    set->book->mark_dirty();
    set->time_control->mark_dirty();
    set->recent->mark_dirty();
    set->adjudication->mark_dirty();
    set->layout->mark_dirty();
    set->tournament->mark_dirty();
    set->render->mark_dirty();
    set->sprt->mark_dirty();
    // Release writes the pending records from sprt back to appearance, each logging a failed
    // create and then a failed write.
    config_set::release(set);
    std::string expected;
    // The release order, the reverse of the order in which the records are marked above.
    for (const char* word : {"sprt", "render", "tournament", "layout", "adjudication", "recent", "time control",
                             "book", "general", "concurrency", "analysis", "path", "appearance"}) {
        // render's create failure reads "render.config" rather than "render config", and the
        // expected text is built to match.
        if (std::string(word) == "render")
            expected += "5 failed to create render.config\n";
        else
            expected += std::string("5 failed to create ") + word + " config\n";
        expected += std::string("5 failed to write ") + word + " config\n";
    }
    EXPECT_EQ(env.log(), expected);
}

TEST(config_set, ticks_write_in_tick_order)
{
    config_test_env env;
    config_set* set = config_set::construct();
    set->add_ref();
    std::filesystem::remove_all(env.dir() + "/config");
    env.put("config", "");
    // Marked in this order, yet written below in a fixed record order.
    set->sprt->mark_dirty();
    set->appearance->mark_dirty();
    set->concurrency->mark_dirty();
    set->book->mark_dirty();
    // 9.99 seconds is short of the delay, so nothing is tried.
    set->save_tick(9.99f);
    EXPECT_EQ(env.log(), "");
    // 0.02 more passes ten seconds; the four are tried as appearance, concurrency, book, sprt, the
    // reverse of the release order seen in the test above.
    set->save_tick(0.02f);
    EXPECT_EQ(env.log(),
              "5 failed to create appearance config\n5 failed to write appearance config\n"
              "5 failed to create concurrency config\n5 failed to write concurrency config\n"
              "5 failed to create book config\n5 failed to write book config\n"
              "5 failed to create sprt config\n5 failed to write sprt config\n");
    env.clear_log();
    config_set::release(set);  // failed saves are not tried again at exit
    EXPECT_EQ(env.log(), "");
}
