// orvane-check commands and ui-snapshot scenes of the game tab:
// - comment-points: the values the graphs read back from one move comment (numbers
//   print with "%g" through the framework's formatter, so both builds agree);
// - scene type game_tab: a game controller with its tab's views arranged simply (the
//   players bar, board and material line in a column, then moves, tags, the seven graphs and both panels), its game
//   started through the game service as a single game, or a game of a PGN file
//   loaded into it; script commands `save NAME FILE` and `result NAME
//   draw|white|black|resign`; with "sound": true the tab plays its move sounds
//   through a sound player on the silent device and logs each one;
// - scene type ui_game_overview over games run as tabs that are not shown, all
//   started through one scheduler whose limits are "budget" ([memory MB, cores, IO
//   cores]; default: enough for every game); a game the budget refuses is logged
//   "NAME not_started G" and never shown.
#include "chess/pgn_game.h"
#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "engines/engine_unloader.h"
#include "framework/audio/sound_player.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/json_value.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/core/thread.h"
#include "framework/ui/layout.h"
#include "framework/ui/label.h"
#include "games/comment_points.h"
#include "games/game_controller.h"
#include "games/game_service.h"
#include "games/game_tab.h"
#include "games/game_view.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_game_overview.h"
#include "views/ui_graph.h"
#include "views/ui_moves.h"
#include "views/ui_players.h"
#include "views/ui_tags.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace check_game_tab {

int comment_points_command(int argc, char** argv)
{
    const char* text = nullptr;
    int side = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc) {
            const char* v = argv[++i];
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
                return check::fail("comment-points: --side takes 0 or 1, not %s", v);
            side = v[0] - '0';
        } else if (text == nullptr) {
            text = argv[i];
        } else {
            return check::fail("comment-points: one comment text, then --side 0|1");
        }
    }
    if (text == nullptr)
        return check::fail("usage: comment-points TEXT [--side 0|1]");
    array<comment_point> points;
    read_comment_points(text_ref::from_chars(text, -1), side, points);
    static const char* const names[graph_count] = {"eval", "depth", "time", "nodes", "speed", "tbhits", "decision"};
    string_builder out;
    for (const comment_point& p : points)
        out.appendf("%s %g\n", names[p.graph], p.value);
    std::fwrite(out.c_str(), 1, size_t(out.view().length), stdout);
    return 0;
}

CHECK_COMMAND("comment-points", "comment-points TEXT [--side 0|1]", comment_points_command);

// --- scenes --------------------------------------------------------------------------

using check::member;

std::string text_of(const json_value& desc, const char* key)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_string ? std::string(v->text.c_str()) : std::string();
}

int32_t int_of(const json_value& desc, const char* key, int32_t fallback)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_number ? int32_t(v->number) : fallback;
}

// Game `index` of a PGN file (games start at a tag line after move text).
bool read_pgn_game(const std::string& file, int index, std::string& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<size_t> starts;
    bool in_tags = false;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const bool tag = text[pos] == '[';
        if (tag && !in_tags)
            starts.push_back(pos);
        if (tag)
            in_tags = true;
        else if (text.find_first_not_of(" \t\r", pos) < end)
            in_tags = false;
        pos = end + 1;
    }
    if (starts.empty())
        starts.push_back(0);
    if (index < 0 || size_t(index) >= starts.size())
        return false;
    const size_t to = size_t(index) + 1 < starts.size() ? starts[size_t(index) + 1] : text.size();
    out = text.substr(starts[size_t(index)], to - starts[size_t(index)]);
    return true;
}

// The engines' services of a scene: one scheduler, unloader and game service, shut
// down in order when the last game of the scene goes. limits: the scheduler's
// (null: the configuration's concurrency record).
struct game_services : ref_counted {
    explicit game_services(config_set* c, concurrency_config* limits = nullptr) : config(c)
    {
        config->add_ref();
        sched = std::make_unique<scheduler>(limits ? limits : config->concurrency);
        unloader = std::make_unique<engine_unloader>();
        service = std::make_unique<game_service>(config, unloader.get(), sched.get());
    }
    ~game_services() override
    {
        service.reset();
        unloader->shutdown();
        sched->shutdown();
        unloader.reset();
        sched.reset();
        config_set::release(config);
    }
    config_set* config;
    std::unique_ptr<scheduler> sched;
    std::unique_ptr<engine_unloader> unloader;
    std::unique_ptr<game_service> service;
};

// The tab of a scene: with a sound player, every move sound it plays is logged.
class scene_tab : public game_tab {
public:
    TESSEL_POOLED_CLASS("scene_tab", 16);

    explicit scene_tab(config_set* config) : game_tab(config), m_config(config) {}

    void move_sound(bool capture) override
    {
        if (sound && log) {
            const double volume = m_config && m_config->general ? m_config->general->sound_volume : 100.0;
            char line[96];
            std::snprintf(line, sizeof line, " sound %s %g", capture ? "sounds/capture.wav" : "sounds/move.wav", volume);
            log(name + line);
        }
        game_tab::move_sound(capture);
    }

    sound_player* sound = nullptr;  // owned by the scene's game
    std::function<void(const std::string&)> log;
    std::string name;

private:
    config_set* m_config;
};

// One game in a tab: the controller, its game_tab and, for a game with engines, the
// services that started it. The widget arranges the views simply; a game run for
// the overview is never put into a window.
class scene_game : public layout {
public:
    TESSEL_POOLED_CLASS("scene_game", 16);

    scene_game() : layout(orientation_horizontal, layout_params{}) { set_wants_frames(true); }
    ~scene_game() override
    {
        if (controller) {
            controller->abort();
            controller->wait_start_job();
        }
        // The controller must go before the tab it shows itself in, so nothing else may
        // hold it at the reset: the game service lets it go first, and an engine's reader
        // thread still reporting a move lets it go when the report ends.
        services.reset();
        for (int i = 0; i < 2000 && controller && controller->strong_count() > 1; ++i)
            thread::sleep(5);
        controller.reset();
        if (sound) {
            if (tab)
                tab->set_sound(nullptr);
            sound->set_enabled(false);
            sound_player::release(sound);
        }
    }

    void update(const frame_time& t) override
    {
        layout::update(t);
        drive(t.delta);
    }

    void drive(double dt)
    {
        if (controller) {
            controller->tick(dt);
            controller->update(dt);
        }
        if (services)
            services->sched->dispatch_pending();
        if (sound)
            sound->flush();
    }

    // "white" 1-0 by user adjudication, and so on; "resign": the human to move resigns.
    bool set_user_result(const std::string& what)
    {
        game_controller* c = controller.get();
        if (!c || !c->state.record)
            return false;
        uint8_t code, reason;
        if (what == "draw") {
            code = result_draw;
            reason = reason_draw_by_user;
        } else if (what == "white") {
            code = result_white_wins;
            reason = reason_white_by_user;
        } else if (what == "black") {
            code = result_black_wins;
            reason = reason_black_by_user;
        } else if (what == "resign") {
            const int side = c->position.side;
            code = side == 0 ? result_black_wins : result_white_wins;
            reason = uint8_t(reason_white_resigns + side);
        } else {
            return false;
        }
        {
            rw_mutex::write_lock guard(c->state.record->lock);
            c->state.record->set_result(code, reason, nullptr);
        }
        c->finish_game();
        return true;
    }

    strong_ref<game_services> services;
    strong_ref<scene_tab> tab;
    strong_ref<game_controller> controller;
    sound_player* sound = nullptr;
    std::string name;
};

// Makes the game of a desc: a PGN game loaded into a tab without engines, or a game
// started through the service. log: where the game's events go (null: nowhere).
// shared: the services every game of the scene starts through (null: the game's
// own); over_budget, when given, is set for a game the shared scheduler cannot
// admit now, which is then not made (and the scene not refused).
strong_ref<scene_game> make_game(const json_value& desc, check::scene_builder& b, const std::string& name,
                                 config_set* config, const std::function<void(const std::string&)>& log,
                                 game_services* shared = nullptr, bool* over_budget = nullptr)
{
    prepare_chess_tables();
    strong_ref<scene_game> g = make_ref<scene_game>();
    g->name = name;
    g->tab = make_ref<scene_tab>(config);
    scene_tab* tab = g->tab.get();
    tab->name = name;
    tab->log = log;
    if (const json_value* sound = member(desc, "sound")) {
        if (sound->type != json_bool) {
            b.refuse("sound takes true or false");
            return {};
        }
        if (sound->boolean) {
            // The silent device: the sounds play (and their samples load) as on a sound
            // card, but nothing is heard.
            g->sound = sound_player::create();
            g->sound->set_backend("null_playback");
            sound_player* player = g->sound;
            player->ready_hook.bind_lambda([player] {
                player->load_sample("sounds/capture.wav");
                player->load_sample("sounds/move.wav");
            });
            player->set_enabled(true);
            tab->sound = player;
            tab->set_sound(player);
        }
    }
    tab->board_moved.bind_lambda([log, name](int side, move m, int32_t flags) {
        if (!log)
            return;
        board any{};
        char coord[16];
        *any.move_to_coord(coord, m) = 0;
        log(name + " move " + std::to_string(side) + " " + coord + " " + std::to_string(flags));
    });
    const std::string pgn = text_of(desc, "pgn");
    auto bind = [log, name](game_controller& c) {
        c.game_started.bind_lambda([log, name] {
            if (log)
                log(name + " game_started");
        });
        c.game_over.bind_lambda([log, name](game_controller& done) {
            if (!log)
                return;
            result_snapshot r;
            if (done.state.record)
                r = done.state.record->get_result();
            log(name + " game_over " + std::to_string(int(r.code)) + " " + std::to_string(int(r.reason)));
        });
    };
    if (!pgn.empty()) {
        std::string text;
        if (!read_pgn_game(pgn, int_of(desc, "game", 0), text)) {
            b.refuse("no game " + std::to_string(int_of(desc, "game", 0)) + " in " + pgn);
            return {};
        }
        g->controller = make_ref<game_controller>(0, config, nullptr, tab, true);
        bind(*g->controller);
        tab->attach(*g->controller);
        g->controller->game->parse(text.data(), text.data() + text.size(), nullptr);
        const string* white = g->controller->game->tag("White");
        const string* black = g->controller->game->tag("Black");
        tab->set_player_name(0, white ? white->view() : text_ref::literal("?"));
        tab->set_player_name(1, black ? black->view() : text_ref::literal("?"));
        if (tab->moves_view())
            tab->moves_view()->refresh();
        g->controller->rebuild_graphs();
        return g;
    }
    new_game_settings settings;
    const std::string sides[2] = {text_of(desc, "white"), text_of(desc, "black")};
    for (int side = 0; side < 2; ++side) {
        const bool human = sides[side].empty() || sides[side] == "human";
        settings.engine_player[side] = !human;
        if (human)
            settings.human_name[side] = string("Human");
        else
            settings.engine_name[side] = string(sides[side].c_str());
        settings.tc_set[side] = int_of(desc, "tc", -1);
    }
    settings.adjudication_set = int_of(desc, "adjudication", -1);
    settings.book_set = int_of(desc, "book", -1);
    settings.fen = string(text_of(desc, "fen").c_str());
    g->services = shared ? strong_ref<game_services>(shared) : make_ref<game_services>(config);
    game_service& service = *g->services->service;
    if (over_budget) {
        bool never = false, missing = false;
        *over_budget = !service.game_fits_budget(nullptr, settings, &never, &missing) && !missing;
        if (*over_budget)
            return {};
    }
    std::string refused;
    service.user_message.bind_lambda([&refused](int, text_ref text) { refused.assign(text.text, size_t(text.length)); });
    scene_game* held = g.get();
    service.game_created.bind_lambda([held, tab, bind](game_controller& c) {
        held->controller = strong_ref<game_controller>(&c);
        bind(c);
        tab->attach(c);
    });
    if (!service.start_engine_game(settings, nullptr, nullptr, -1, tab)) {
        b.refuse("game not started" + (refused.empty() ? std::string() : ": " + refused));
        return {};
    }
    service.user_message.bind_lambda([](int, text_ref) {});
    // The scene drives the game; the service only started it.
    service.games.clear();
    return g;
}

config_set* scene_config_or_default(check::scene_builder& b)
{
    if (config_set* c = b.scene_config())
        return c;
    static config_set* fallback = nullptr;
    if (!fallback) {
        fallback = config_set::construct();
        fallback->add_ref();
    }
    return fallback;
}

void name_child(widget* w, const std::string& name)
{
    if (w)
        w->set_name(string(name.c_str()));
}

strong_ref<widget> make_game_tab_scene(const json_value& desc, check::scene_builder& b)
{
    const std::string name = text_of(desc, "name");
    config_set* config = scene_config_or_default(b);
    check::scene_builder* log = &b;
    strong_ref<scene_game> g =
        make_game(desc, b, name, config, [log](const std::string& line) { log->log_line(line); });
    if (!g)
        return {};
    game_tab* tab = g->tab.get();
    // A column of the players bar, the board and the material line, then the dock
    // views in a second column.
    layout_params cp;
    cp.spacing = 2;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    g->add(column.get(), size_weight(1.0f));
    column->add(tab->players(), size_px(64));
    column->add(tab->board_view(), size_weight(1.0f));
    column->add(tab->material_view(), size_px(20));
    cp.stack_from_top = 0;
    strong_ref<layout> docks = layout::vertical(cp);
    g->add(docks.get(), size_weight(1.0f));
    strong_ref<layout> graphs = layout::horizontal(cp);
    docks->add(tab->panels_row(), size_weight(1.0f));
    docks->add(graphs.get(), size_weight(1.0f));
    for (int32_t i = 0; i < graph_count; ++i)
        graphs->add(tab->graph(i), size_weight(1.0f));
    docks->add(tab->tags_view(), size_weight(1.0f));
    docks->add(tab->moves_view(), size_weight(1.0f));
    name_child(tab->board_view(), name + ".board");
    name_child(tab->players(), name + ".players");
    name_child(tab->moves_view(), name + ".moves");
    name_child(tab->tags_view(), name + ".tags");
    name_child(tab->panel(0), name + ".panel0");
    name_child(tab->panel(1), name + ".panel1");
    for (int32_t i = 0; i < graph_count; ++i)
        name_child(tab->graph(i), name + ".graph" + std::to_string(i));
    static const char* const labels[3] = {".material", ".fifty", ".men"};
    for (int32_t i = 0; i < 3; ++i)
        name_child(tab->info_label(i), name + labels[i]);
    return strong_ref<widget>(g.get());
}

// The overview over games run as tabs that are not shown.
class scene_overview : public ui_game_overview {
public:
    explicit scene_overview(config_set* config) : ui_game_overview(config) {}
    // The shared game service goes first: it holds every game's controller too, and a
    // controller must go before the tab it shows itself in.
    ~scene_overview() override
    {
        services.reset();
        games.clear();
    }
    void update(const frame_time& t) override
    {
        for (strong_ref<scene_game>& g : games)
            g->drive(t.delta);
        ui_game_overview::update(t);
    }
    strong_ref<game_services> services;
    std::vector<strong_ref<scene_game>> games;
};

// The overview's scheduler limits: "budget" as [memory MB, cores, IO cores], or
// enough for every game. False (after refuse) for a malformed budget.
bool overview_limits(const json_value& desc, check::scene_builder& b, concurrency_config& limits)
{
    const int32_t plenty = 1 << 30;
    int32_t values[3] = {plenty, plenty, plenty};
    if (const json_value* budget = member(desc, "budget")) {
        bool ok = budget->type == json_array && budget->items.count == 3;
        for (int32_t i = 0; ok && i < 3; ++i) {
            const json_value& v = budget->items[i];
            ok = v.type == json_number && v.number >= 0 && v.number <= double(plenty) && v.number == double(int32_t(v.number));
            if (ok)
                values[i] = int32_t(v.number);
        }
        if (!ok)
            return b.refuse("budget takes [memory MB, cores, IO cores], whole numbers from 0");
    }
    limits.memory_budget.store(values[0]);
    limits.core_budget.store(values[1]);
    limits.io_core_budget.store(values[2]);
    return true;
}

strong_ref<widget> make_overview_scene(const json_value& desc, check::scene_builder& b)
{
    const std::string name = text_of(desc, "name");
    config_set* config = scene_config_or_default(b);
    if (const json_value* per_row = member(desc, "boards_per_row"))
        if (per_row->type == json_number && config->appearance)
            config->appearance->boards_per_row = int32_t(per_row->number);
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    if (!overview_limits(desc, b, *limits))
        return {};
    strong_ref<scene_overview> view = make_ref<scene_overview>(config);
    view->services = make_ref<game_services>(config, limits.get());
    const json_value* list = member(desc, "games");
    if (list && list->type == json_array) {
        for (int32_t i = 0; i < list->items.count; ++i) {
            check::scene_builder* log = &b;
            const std::string index = std::to_string(i);
            bool over_budget = false;
            strong_ref<scene_game> g = make_game(list->items[i], b, name, config,
                                                 [log, name, index](const std::string& line) {
                                                     if (line.find(" game_over ") != std::string::npos)
                                                         log->log_line(name + " game_over " + index);
                                                 },
                                                 view->services.get(), &over_budget);
            if (over_budget) {
                b.log_line(name + " not_started " + index);
                continue;
            }
            if (!g)
                return {};
            view->games.push_back(g);
        }
    }
    scene_overview* self = view.get();
    view->list_games.bind_lambda([self](array<overview_game>& out) {
        for (strong_ref<scene_game>& g : self->games) {
            if (!g->controller)
                continue;
            overview_game o;
            o.id = g.get();
            o.board = g->tab->board_view();
            o.players = g->tab->players();
            o.has_engine = g->controller->state.settings.has_engine();
            o.ended = g->controller->is_over();
            out.push(o);
        }
    });
    return strong_ref<widget>(view.get());
}

void dump_fields(widget* w, std::string& out)
{
    auto* o = dynamic_cast<scene_overview*>(w);
    if (!o)
        return;
    out += " tiles=" + std::to_string(o->tiles.count);
    for (int32_t i = 0; i < o->tiles.count; ++i) {
        int32_t game = -1;
        for (size_t k = 0; k < o->games.size(); ++k)
            if (o->tiles[i]->game == o->games[k].get())
                game = int32_t(k);
        out += "\ntile " + std::to_string(i) + " game " + std::to_string(game) +
               " shown=" + (o->tiles[i]->is_shown() ? "1" : "0");
    }
}

int script_command(const std::vector<std::string>& words, check::scene_builder& b)
{
    if (words.empty() || (words[0] != "save" && words[0] != "result"))
        return 0;
    if (words.size() != 3) {
        b.refuse("usage: " + words[0] + (words[0] == "save" ? " NAME FILE" : " NAME draw|white|black|resign"));
        return -1;
    }
    auto* g = dynamic_cast<scene_game*>(b.widget_named(words[1]));
    if (!g || !g->controller) {
        b.refuse("no game tab " + words[1]);
        return -1;
    }
    if (words[0] == "result") {
        if (!g->set_user_result(words[2])) {
            b.refuse("no result " + words[2] + " for " + words[1]);
            return -1;
        }
        return 1;
    }
    string_builder text;
    g->controller->game->write(text);
    std::ofstream out(words[2], std::ios::binary);
    out << text.c_str() << '\n';
    if (!out) {
        b.refuse("cannot write " + words[2]);
        return -1;
    }
    return 1;
}

check::scene_type_registrar game_tab_type("game_tab", make_game_tab_scene);
check::scene_type_registrar overview_type("ui_game_overview", make_overview_scene);

check::scene_extension game_tab_extension()
{
    check::scene_extension e;
    e.dump_fields = dump_fields;
    e.script_command = script_command;
    return e;
}
check::scene_extension_registrar game_tab_registrar(game_tab_extension());

}  // namespace check_game_tab
