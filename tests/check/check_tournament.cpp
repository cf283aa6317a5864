// orvane-check commands of tournaments and games played headless: tour-dump (a ".tour"
// file read with every check of the loader, printed as JSON), game (one engine game
// through the game-start service) and tournament (a whole tournament, new or resumed).
#include "chess/tables.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "games/tournament.h"
#include "tests/check/check.h"

#include <algorithm>
#include <cstdio>

using namespace orvane;
using namespace tessel;

namespace {

struct stderr_sink {
    void receive(int level, text_ref message)
    {
        if (level >= 4)
            std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
    }
};

// Core services with messages of level 4 and up on stderr.
struct core_scope {
    core_scope()
    {
        core_init();
        init_chess_tables();
        callback.bind_method<&stderr_sink::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~core_scope()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
    stderr_sink sink;
    log_callback callback;
};

json_value number(double v) { return json_value::from_number(v); }

json_value int_list(const array<int32_t>& list)
{
    json_value out = json_value::make_array();
    for (int32_t v : list)
        out.append(number(v));
    return out;
}

json_value dump(tournament& t)
{
    json_value root = json_value::make_object();
    root.set("version", number(t.file_version));
    root.set("display_name", json_value::from_string(t.display_name));
    json_value settings = t.settings.to_json();
    settings.set("type", number(t.settings.type));
    root.set("settings", static_cast<json_value&&>(settings));
    root.set("name", json_value::from_string(t.name));
    root.set("tour_file", json_value::from_string(t.tour_file));
    json_value names = json_value::make_array();
    for (const string& n : t.participants)
        names.append(json_value::from_string(n));
    root.set("participants", static_cast<json_value&&>(names));
    root.set("opening_state_bytes", number(t.opening_order_state.length()));
    root.set("next_game", number(t.next_game));
    root.set("finished_count", number(t.finished_count));
    root.set("swiss_round", number(t.swiss_round));
    array<int32_t> queue;
    for (int32_t i = 0; i < t.replay_queue.count; ++i)
        queue.push(t.replay_queue.at(i));
    root.set("replay_queue", int_list(queue));
    root.set("reopened_games", int_list(t.reopened_games));
    array<int32_t> running;
    for (const auto& e : t.running)
        running.push(e.key);
    std::sort(running.begin(), running.end());
    root.set("running", int_list(running));
    json_value paths = json_value::make_object();
    paths.set("tour", json_value::from_string(t.tour_path));
    paths.set("pgn", json_value::from_string(t.pgn_path));
    paths.set("anomaly", json_value::from_string(t.anomaly_path));
    paths.set("cross_txt", json_value::from_string(t.cross_txt_path));
    paths.set("cross_html", json_value::from_string(t.cross_html_path));
    paths.set("debug", json_value::from_string(t.debug_path));
    root.set("paths", static_cast<json_value&&>(paths));
    array<int32_t> games;
    for (const auto& e : t.finished)
        games.push(e.key);
    std::sort(games.begin(), games.end());
    json_value finished = json_value::make_array();
    for (int32_t g : games) {
        finished_game f;
        t.finished_game_info(g, f);
        json_value e = json_value::make_object();
        e.set("game", number(g));
        e.set("offset", number(double(f.pgn_offset)));
        e.set("length", number(f.pgn_length));
        e.set("crc", number(f.pgn_crc));
        e.set("code", number(f.result_code));
        e.set("reason", number(f.result_reason));
        e.set("move_count", number(f.move_count));
        finished.append(static_cast<json_value&&>(e));
    }
    root.set("finished", static_cast<json_value&&>(finished));
    root.set("opening_base", number(t.opening_base));
    json_value pairings = json_value::make_array();
    for (const pairing& p : t.pairings.pairings) {
        json_value e = json_value::make_array();
        for (int32_t v : {p.opening, p.round, p.game_in_round, p.white, p.black})
            e.append(number(v));
        pairings.append(static_cast<json_value&&>(e));
    }
    root.set("pairings", static_cast<json_value&&>(pairings));
    root.set("single_game_rounds", json_value::from_bool(t.pairings.single_game_rounds));
    json_value table = json_value::make_object();
    json_value rows = json_value::make_array();
    for (const crosstable_row& r : t.table.rows) {
        json_value e = json_value::make_object();
        e.set("index", number(r.index));
        e.set("name", json_value::from_string(r.name));
        e.set("wins", number(r.wins));
        e.set("losses", number(r.losses));
        e.set("draws", number(r.draws));
        e.set("illegal_moves", number(r.illegal_moves));
        e.set("time_losses", number(r.time_losses));
        e.set("disconnects", number(r.disconnects));
        e.set("seed", json_value::from_bool(r.seed));
        rows.append(static_cast<json_value&&>(e));
    }
    table.set("rows", static_cast<json_value&&>(rows));
    table.set("recorded_games", number(t.table.recorded_games));
    table.set("total_games", number(t.table.total_games));
    table.set("text", json_value::from_string(t.table.get_text()));
    root.set("crosstable", static_cast<json_value&&>(table));
    return root;
}

int cmd_tour_dump(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: tour-dump FILE.tour");
    core_scope core;
    string error;
    strong_ref<tournament> t = read_tour_file(string(argv[1]), nullptr, &error);
    if (!t)
        return check::fail("%s", error.c_str());
    string_builder out;
    if (!json_value::write_text(dump(*t), out))
        return check::fail("cannot write the dump");
    text_ref v = out.view();
    std::fwrite(v.text, 1, size_t(v.length), stdout);
    return 0;
}

}  // namespace

CHECK_COMMAND("tour-dump", "FILE.tour", cmd_tour_dump);
