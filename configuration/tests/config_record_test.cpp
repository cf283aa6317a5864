// The rules every configuration record shares: number conversion, named-set arrays,
// the writing sequence with its messages, the ".bak" rule, and the deferred save.
#include "config_test_support.h"

#include "configuration/adjudication_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/config_read.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/time_control_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace orvane;
using namespace tessel;

TEST(config_rules, numbers_are_clamped_before_they_become_integers)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double v;
        int32_t lo, hi, rounded, truncated;
    } cases[] = {
        {2.5, 0, 19, 3, 2},
        {-0.5, 0, 19, 0, 0},
        {-0.5, -10, 10, -1, 0},
        {-2.5, -10, 10, -3, -2},
        {1000.4, 0, 1000, 1000, 1000},
        {3.9, 1, config_int_max, 4, 3},
        {1e30, config_int_min, config_int_max, config_int_max, config_int_max},
        {-1e30, config_int_min, config_int_max, config_int_min, config_int_min},
        {inf, 0, 5, 5, 5},
        {-inf, 0, 5, 0, 0},
        {2147483647.6, config_int_min, config_int_max, config_int_max, config_int_max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config_round(c.v, c.lo, c.hi), c.rounded) << c.v;
        EXPECT_EQ(config_truncate(c.v, c.lo, c.hi), c.truncated) << c.v;
    }
    EXPECT_EQ(config_truncate64(1e12, 0, INT64_MAX), 1000000000000LL);
    EXPECT_EQ(config_truncate64(1e30, 0, INT64_MAX), 9223372036854774784LL);
    EXPECT_EQ(config_truncate64(-5, 0, INT64_MAX), 0);
}

TEST(config_rules, active_set_and_named_set_arrays)
{
    struct {
        const char* text;
        int32_t active;
    } actives[] = {
        {R"({"active_set": 2.5})", 3},  {R"({"active_set": -0.5})", 0}, {R"({"active_set": "3"})", 7},
        {R"({"active_set": 25})", 19},  {R"({"active_set": 1e300})", 19}, {R"({"active_set": true})", 7},
    };
    for (const auto& c : actives) {
        book_config* book = make_record<book_config>();
        book->active_set = 7;
        book->read_json(json_of(c.text));
        EXPECT_EQ(book->active_set, c.active) << c.text;
        book_config::release(book);
    }

    // Non-objects use up no set; sets after the last object keep their reset state.
    book_config* book = make_record<book_config>();
    for (book_set& s : book->sets) {
        s.filename = "old.bin";
        s.max_plies = 9;
    }
    book->read_json(json_of(R"({"books": [{"filename": "a"}, {"filename": "b"}, 5, {"filename": "c"},
                                          {"filename": "d"}, "x", {"filename": "e"}]})"));
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(book->sets[i].filename == names[i]) << i;
        EXPECT_EQ(book->sets[i].max_plies, 0) << i;
    }
    for (int32_t i = 5; i < book_config::set_count; ++i)
        EXPECT_TRUE(book->sets[i].filename.is_empty()) << i;
    book_config::release(book);
}

TEST(config_store, writes_in_member_order_and_reads_back)
{
    config_test_env env;
    render_config* render = make_record<render_config>();
    render->font_subpixel_aa = subpixel_bgr;
    render->render_quality = 7;
    ASSERT_TRUE(render->write());
    EXPECT_EQ(env.get("config/render.json"), "{\n\t\"font_subpixel_aa\" : \"bgr\",\n\t\"render_quality\" : 7\n}\n");
    render_config* back = make_record<render_config>();
    back->read();
    EXPECT_EQ(back->font_subpixel_aa, subpixel_bgr);
    EXPECT_EQ(back->render_quality, 7);
    EXPECT_EQ(env.log(), "");
    render_config::release(render);
    render_config::release(back);
}

TEST(config_store, a_file_that_cannot_be_created_logs_both_messages_and_keeps_the_target)
{
    config_test_env env;
    // A folder where the file should be: the replacement cannot be moved over it.
    env.put("config/book.json/keep", "x");
    book_config* book = make_record<book_config>();
    EXPECT_FALSE(book->write());
    EXPECT_EQ(env.log(), "5 failed to write book config\n");
    EXPECT_EQ(env.get("config/book.json/keep"), "x");
    book_config::release(book);
}

TEST(config_store, a_file_that_cannot_be_opened_logs_the_create_and_the_write_message)
{
    config_test_env env;
    // No "config" folder that can be made.
    std::filesystem::remove_all(env.dir() + "/config");
    env.put("config", "a file");
    render_config* render = make_record<render_config>();
    EXPECT_FALSE(render->write());
    book_config* book = make_record<book_config>();
    EXPECT_FALSE(book->write());
    EXPECT_EQ(env.log(),
              "5 failed to create render.config\n5 failed to write render config\n"
              "5 failed to create book config\n5 failed to write book config\n");
    EXPECT_EQ(env.get("config"), "a file");
    render_config::release(render);
    book_config::release(book);
}

TEST(config_store, an_unreadable_file_is_kept_as_bak_before_the_first_write)
{
    struct {
        const char* text;
        bool kept;
    } cases[] = {
        {"{ \"active_set\": 3, broken", true},
        {"[1, 2]", true},  // no object: the record cannot hold it
        {"", true},
        {"{\"active_set\": 3}", false},
    };
    for (const auto& c : cases) {
        config_test_env env;
        env.put("config/book.json", c.text);
        env.put("config/book.json.bak", "older");
        book_config* book = make_record<book_config>();
        book->read();
        env.clear_log();
        book->active_set = 4;
        ASSERT_TRUE(book->write());
        if (c.kept) {
            EXPECT_EQ(env.get("config/book.json.bak"), c.text);
            EXPECT_EQ(env.log(), "5 kept unreadable config/book.json as config/book.json.bak\n");
        } else {
            EXPECT_EQ(env.get("config/book.json.bak"), "older");
            EXPECT_EQ(env.log(), "");
        }
        // Later writes leave the kept file alone.
        env.clear_log();
        ASSERT_TRUE(book->write());
        EXPECT_EQ(env.get("config/book.json.bak"), c.kept ? c.text : "older");
        EXPECT_EQ(env.log(), "");
        book_config* back = make_record<book_config>();
        back->read();
        EXPECT_EQ(back->active_set, 4);
        book_config::release(book);
        book_config::release(back);
    }
    // A missing file is the first start: nothing to keep.
    config_test_env env;
    book_config* book = make_record<book_config>();
    book->read();
    ASSERT_TRUE(book->write());
    EXPECT_FALSE(env.exists("config/book.json.bak"));
    book_config::release(book);
}

namespace {

// Reads the text as the record's file and writes the record twice: a file holding
// values the record cannot take is kept as ".bak" by the first write only.
template <class T>
void expect_kept_when_values_are_lost(const std::string& text, bool kept)
{
    const std::string name = T::file_name;
    const std::string backup = name + ".bak";
    config_test_env env;
    env.put(name, text);
    T* record = make_record<T>();
    record->read();
    env.clear_log();
    ASSERT_TRUE(record->write());
    if (kept) {
        EXPECT_EQ(env.get(backup), text) << text;
        EXPECT_EQ(env.log(), "5 kept " + name + " as " + backup + ": values of the wrong type or too many entries\n")
            << text;
    } else {
        EXPECT_FALSE(env.exists(backup)) << text;
        EXPECT_EQ(env.log(), "") << text;
    }
    // A later write leaves the kept file alone.
    env.clear_log();
    ASSERT_TRUE(record->write());
    EXPECT_EQ(env.log(), "") << text;
    EXPECT_EQ(env.exists(backup) ? env.get(backup) : "(none)", kept ? text : "(none)");
    // What the record wrote it reads back whole.
    T* back = make_record<T>();
    back->read();
    EXPECT_FALSE(back->file_state.keep_file) << env.get(name);
    T::release(record);
    T::release(back);
}

std::string numbers(int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += (i ? ", " : "") + std::to_string(i);
    return list + "]";
}

}  // namespace

TEST(config_store, a_file_with_values_the_record_cannot_take_is_kept_as_bak)
{
    const std::string sets11 = [] {
        std::string list;
        for (int i = 0; i < 11; ++i)
            list += std::string(i ? ", " : "") + "{\"name\": \"s" + std::to_string(i) + "\"}";
        return "{\"adjudication\": [" + list + "]}";
    }();
    const struct {
        std::string text;
        bool kept;
    } adjudication[] = {
        {R"({"adjudication": [{"adjudication": {"draw_enabled": "yes"}}]})", true},
        {R"({"active_set": "3"})", true},
        {R"({"adjudication": {"name": "one"}})", true},
        {R"({"adjudication": [{"name": "a"}, 5, {"name": "b"}]})", true},  // the 5 is skipped
        {"{\"adjudication\": " + numbers(100000) + "}", true},
        {sets11, true},  // ten sets, the eleventh has no room
        // Keys the record does not use, null, missing members and clamped numbers lose
        // nothing the record could hold.
        {R"({"active_set": 99, "adjudication": [{"adjudication": {"draw_enabled": true, "x": 1}}], "note": [1],
             "rules": null})",
         false},
        {R"({"adjudication": [{"name": "a", "adjudication": null}, null, {"name": "b"}]})", false},
    };
    for (const auto& c : adjudication)
        expect_kept_when_values_are_lost<adjudication_config>(c.text, c.kept);

    const struct {
        std::string text;
        bool kept;
    } appearance[] = {
        {R"({"ui_scale": "big"})", true},
        {R"({"board_frame": 1, "ui_scale": 1.1})", true},
        {R"({"ui_scale": 1.1, "board_frame": false, "board_texture": null})", false},
    };
    for (const auto& c : appearance)
        expect_kept_when_values_are_lost<appearance_config>(c.text, c.kept);

    const struct {
        std::string text;
        bool kept;
    } recent[] = {
        {R"({"recent_files": "a.pgn"})", true},
        {R"({"recent_files": ["a.pgn", 3, "b.pgn"]})", true},
        {R"({"new_game": {"engine_name": ["a", "b", "c"]}})", true},
        {R"({"new_tour": {"participants": ["x", false]}})", true},
        {"{\"active_tours\": " + numbers(100000) + "}", true},
        {R"({"recent_files": ["a.pgn", "b.pgn"], "new_tour": {"participants": ["x"], "tc_set": [1]}})", false},
    };
    for (const auto& c : recent)
        expect_kept_when_values_are_lost<recent_config>(c.text, c.kept);

    // Periods beyond the four a time control holds.
    const std::string period = R"({"moves": 40, "base": 60})";
    std::string periods = period;
    for (int i = 0; i < 4; ++i)
        periods += ", " + period;
    expect_kept_when_values_are_lost<time_control_config>(R"({"time_control": [{"time_control": [)" + periods + "]}]}",
                                                          true);
    expect_kept_when_values_are_lost<time_control_config>(
        R"({"time_control": [{"time_control": [)" + period + ", " + period + R"(], "margin_ms": 50}]})", false);
}

namespace {

// Runs frames of length dt from time 0; at the first frame starting at or after each
// change time the record is marked dirty. Gives the end times of the frames whose tick
// wrote the file.
template <class T>
std::vector<double> run_frames(T* record, double dt, int frames, std::vector<double> changes)
{
    std::vector<double> writes;
    size_t next = 0;
    for (int k = 0; k < frames; ++k) {
        double start = k * dt;
        if (next < changes.size() && start >= changes[next]) {
            record->mark_dirty();
            ++next;
        }
        int32_t before = record->file_state.write_count;
        record->save_tick(float(dt));
        if (record->file_state.write_count != before)
            writes.push_back((k + 1) * dt);
    }
    return writes;
}

}  // namespace

TEST(deferred_save, one_write_per_burst_ten_seconds_after_the_last_change)
{
    config_test_env env;
    struct {
        double dt;
        std::vector<double> changes;
        std::vector<double> writes;
    } cases[] = {
        {0.5, {0, 5}, {15}},       // a burst: one write, 10 s after its last change
        {0.25, {0}, {10}},
        {20, {0}, {20}},           // a long frame writes in that frame
        {0.5, {0, 12}, {10, 22}},  // a change after the write starts a new countdown
        {0.5, {}, {}},
    };
    for (const auto& c : cases) {
        time_control_config* record = make_record<time_control_config>();
        EXPECT_EQ(run_frames(record, c.dt, int(40 / c.dt), c.changes), c.writes) << c.dt;
        EXPECT_FALSE(record->save_pending());
        time_control_config::release(record);
    }
    EXPECT_EQ(env.log(), "");
}

TEST(deferred_save, odd_frame_times_do_not_lose_a_pending_save)
{
    config_test_env env;
    time_control_config* record = make_record<time_control_config>();
    record->mark_dirty();
    for (float dt : {std::nanf(""), -5.0f, 0.0f, 9.0f})
        record->save_tick(dt);
    EXPECT_TRUE(record->save_pending());
    record->save_tick(1.0f);
    EXPECT_EQ(record->file_state.write_count, 1);
    time_control_config::release(record);
}

TEST(deferred_save, pending_changes_are_written_at_release_and_failures_are_not_retried)
{
    config_test_env env;
    // A change less than 10 seconds before exit is written while the record goes.
    time_control_config* record = make_record<time_control_config>();
    record->active_set = 5;
    EXPECT_TRUE(run_frames(record, 0.5, 10, {0}).empty());
    time_control_config::release(record);
    EXPECT_NE(env.get("config/time_control.json").find("\"active_set\" : 5"), std::string::npos);

    // A write that failed leaves the record clean: not tried again by the ticks nor at
    // exit, until the next change.
    env.put("config/book.json/blocker", "");
    book_config* book = make_record<book_config>();
    EXPECT_EQ(run_frames(book, 1, 30, {0}), std::vector<double>{10});
    EXPECT_EQ(book->file_state.write_count, 1);
    EXPECT_FALSE(book->save_pending());
    book->add_ref();
    book_config::release(book);  // not the last reference: nothing written
    book_config::release(book);
    EXPECT_EQ(env.log(), "5 failed to write book config\n");

    env.clear_log();
    book = make_record<book_config>();
    run_frames(book, 1, 12, {0});
    book->mark_dirty();
    book_config::release(book);
    EXPECT_EQ(env.log(), "5 failed to write book config\n5 failed to write book config\n");
}
