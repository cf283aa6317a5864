// The game tab's side of the controller, through a recording view: the comments and
// graph points of shown engine moves, node selection with its graph markers, graphs
// rebuilt from a loaded game's comments, edited tags, and the moves of a human side
// (line changes rebuild the game and tell the engine; a re-entered move plays nothing
// twice).
#include "chess/pgn_game.h"
#include "configuration/config_set.h"
#include "engines/adjudicator.h"
#include "engines/engine_player.h"
#include "games/game_controller.h"
#include "games/headless_game_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Every graph point, marker and name the controller shows.
struct recording_view : headless_game_view {
    void add_graph_point(int32_t graph, int32_t series, int32_t ply, double value) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "g%d s%d p%d %g", graph, series, ply, value);
        points.push_back(text);
    }
    void clear_graphs() override { points.push_back("clear"); }
    bool board_visible() override { return visible; }
    void move_sound(bool capture) override { sounds.push_back(capture ? "capture" : "move"); }
    void set_graph_marker(int32_t ply) override { markers.push_back(ply); }
    void set_player_name(int side, text_ref name) override { names[side] = std::string(name.text, size_t(name.length)); }
    void set_eval(int side, move_score score) override { evals[side] = score.has_score ? score.score : -1; }
    void show_node(int32_t index, const board& b, move last) override
    {
        headless_game_view::show_node(index, b, last);
        shown.push_back(index);
    }
    std::vector<std::string> points;
    std::vector<int32_t> markers;
    std::vector<int32_t> shown;
    std::vector<std::string> sounds;
    bool visible = false;
    std::string names[2];
    int32_t evals[2] = {0, 0};
};

// An engine that only records what it is told.
class recording_engine final : public engine_player {
public:
    TESSEL_POOLED_CLASS("recording_engine", 4);

    recording_engine() : engine_player(adjudicator::create()) {}
    ~recording_engine() override { quit_and_delete_process(); }
    bool start(bool, const engine_entry&, int32_t) override { return true; }
    bool shutdown(int32_t) override { return true; }
    void quit() override {}
    bool close(int32_t) override { return true; }
    bool new_game(bool) override
    {
        said.push_back("new_game");
        return true;
    }
    bool set_fen(const char* fen) override
    {
        said.push_back(std::string("fen ") + fen);
        return true;
    }
    void set_time_limits(const time_limits&) override {}
    void go() override { said.push_back("go"); }
    bool opponent_moved(const int32_t* moves, const move_score*, int32_t count) override
    {
        std::string line = "moved";
        for (int32_t i = 0; i < count; ++i)
            line += " " + std::to_string(moves[i]);
        said.push_back(line);
        return true;
    }
    bool set_option(text_ref, const json_value&) override { return true; }
    std::vector<std::string> said;
};

board start_board()
{
    board b;
    b.set_start_position();
    return b;
}

move coord(const board& b, const char* text)
{
    const char* cursor = text;
    return b.coord_to_move(&cursor);
}

class controller_view : public ::testing::Test {
protected:
    controller_view()
    {
        config = config_set::construct();
        config->add_ref();
        controller = make_ref<game_controller>(0, config, nullptr, &view, true);
    }
    ~controller_view() override
    {
        controller.reset();
        config_set::release(config);
    }
    void load(const char* pgn)
    {
        ASSERT_TRUE(controller->game->parse(pgn, pgn + std::strlen(pgn), nullptr)) << pgn;
    }
    // The node of the main line or a variation whose move is `text` from its board.
    int32_t node_of(const char* text, bool in_variation)
    {
        pgn_game& g = *controller->game;
        for (int32_t i = 0; i < g.nodes.count; ++i)
            if (g.nodes[i].move_code == coord(g.nodes[i].position, text) && (g.nodes[i].variation >= 0) == in_variation)
                return i;
        return -1;
    }
    // A human's move on the tab's board, as the board widget makes it.
    void human_move(const char* text)
    {
        move m = coord(controller->position, text);
        ASSERT_TRUE(controller->position.is_legal(m)) << text;
        controller->position.make_move(m);
        if (controller->position.side == white)
            ++controller->position.fullmove_number;
        controller->on_board_move(m, 0, move_score{});
    }

    config_set* config = nullptr;
    recording_view view;
    strong_ref<game_controller> controller;
};

const char* const annotated =
    "[White \"a\"]\n[Black \"b\"]\n\n"
    "1. e4 {0.35/18 1.52s} e5 {-0.20/17 0.50s} 2. Nf3 {+M5/30 0.20s} (2. d4 {1.00/3 1s}) Nc6 {book} *\n";

}  // namespace

TEST_F(controller_view, loaded_comments_rebuild_the_graphs_by_side_or_all_in_series_0)
{
    load(annotated);
    controller->rebuild_graphs();
    const std::vector<std::string> by_side = {"clear",         "g0 s0 p0 0.35",  "g1 s0 p0 18",  "g2 s0 p0 1.52",
                                              "g0 s1 p1 0.2",  "g1 s1 p1 17",    "g2 s1 p1 0.5", "g0 s0 p2 5005",
                                              "g1 s0 p2 30",   "g2 s0 p2 0.2"};
    EXPECT_EQ(view.points, by_side);
    EXPECT_EQ(view.markers, std::vector<int32_t>{-1});

    view.points.clear();
    controller->game->set_tag(text_ref::literal("orvane_internal_analysis"), text_ref::literal("1"));
    controller->rebuild_graphs();
    const std::vector<std::string> internal = {"clear",         "g0 s0 p0 0.35", "g1 s0 p0 18",  "g2 s0 p0 1.52",
                                               "g0 s0 p1 -0.2", "g1 s0 p1 17",   "g2 s0 p1 0.5", "g0 s0 p2 5005",
                                               "g1 s0 p2 30",   "g2 s0 p2 0.2"};
    EXPECT_EQ(view.points, internal);
}

TEST_F(controller_view, a_selected_node_moves_board_markers_and_labels)
{
    load(annotated);
    const int32_t e5 = node_of("e7e5", false);
    ASSERT_GT(e5, 0);
    controller->on_node_selected(e5);
    EXPECT_EQ(controller->cursor, e5);
    EXPECT_EQ(view.markers.back(), 1);
    EXPECT_EQ(view.shown.back(), e5);
    EXPECT_EQ(controller->position.side, white);
    EXPECT_EQ(controller->position.fullmove_number, 2);
    EXPECT_EQ(view.position.fullmove_number, 2);

    // Inside a variation: no marker.
    const int32_t d4 = node_of("d2d4", true);
    ASSERT_GT(d4, 0);
    controller->on_node_selected(d4);
    EXPECT_EQ(view.markers.back(), -1);
    EXPECT_EQ(view.material, 0);

    // Not a node: only the markers go.
    const size_t shown = view.shown.size();
    controller->on_node_selected(999);
    EXPECT_EQ(view.markers.back(), -1);
    EXPECT_EQ(view.shown.size(), shown);
    EXPECT_EQ(controller->cursor, d4);
}

TEST_F(controller_view, edited_tags_rename_the_players)
{
    controller->on_tag_changed(string("White"), string("Alice"));
    controller->on_tag_changed(string("Black"), string("Bob"));
    controller->on_tag_changed(string("Event"), string("x"));
    EXPECT_EQ(view.names[0], "Alice");
    EXPECT_EQ(view.names[1], "Bob");
}

TEST_F(controller_view, shown_engine_moves_get_comments_points_and_evaluations)
{
    move_report r;
    r.side = 0;
    r.ply = 0;
    r.move_code = coord(controller->position, "e2e4");
    r.score = move_score{35, true};
    r.think_time = 1.52;
    r.info_bits = info_bit_score | info_bit_depth;
    r.last_score = 35;
    r.last_depth = 18;
    controller->on_move_main(r);
    ASSERT_EQ(controller->game->nodes.count, 2);
    const string* c = controller->game->comments_of(controller->game->nodes[1]);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->c_str(), "0.35/18 1.52s");
    EXPECT_EQ(view.evals[0], 35);

    // Black's mate: the label takes 50000 x sign + distance, the graph a clamped and
    // negated score.
    view.points.clear();
    r = move_report{};
    r.side = 1;
    r.ply = 1;
    r.move_code = coord(controller->position, "e7e5");
    r.score = move_score{4500, true};
    r.think_time = 0.2;
    r.info_bits = info_bit_mate | info_bit_depth;
    r.last_mate = -3;
    r.last_depth = 30;
    controller->on_move_main(r);
    EXPECT_EQ(view.evals[1], -50003);
    c = controller->game->comments_of(controller->game->nodes[2]);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->c_str(), "-M3/30 0.20s");
    const std::vector<std::string> points = {"g1 s1 p1 30", "g0 s1 p1 -30", "g2 s1 p1 0.2"};
    EXPECT_EQ(view.points, points);

    // Looking at an earlier position does not put the next move there: the list goes
    // back to the end of the line first.
    controller->on_node_selected(1);
    r = move_report{};
    r.side = 0;
    r.ply = 2;
    r.move_code = coord(controller->game->position_after(2), "g1f3");
    r.think_time = 1;
    controller->on_move_main(r);
    EXPECT_EQ(controller->game->nodes.count, 4);
    EXPECT_EQ(controller->game->nodes[3].parent, 2);
    EXPECT_EQ(controller->cursor, 3);
    EXPECT_EQ(controller->position.fullmove_number, 2);
}

TEST_F(controller_view, a_human_line_change_rebuilds_the_game_and_a_re_entered_move_plays_nothing_twice)
{
    strong_ref<recording_engine> made = make_ref<recording_engine>();
    recording_engine* engine = made.get();
    controller->state.engines[1] = strong_ref<engine_player>(engine);
    controller->state.settings.engine_player[1] = true;
    controller->state.record.reset(new game_record(adjudicator::create()));
    controller->start();

    human_move("e2e4");
    EXPECT_EQ(controller->state.record->move_count(), 1);
    EXPECT_TRUE(view.input_locked);  // the engine is to move
    controller->update(0.01);
    controller->update(0.01);
    int gos = 0;
    for (const std::string& s : engine->said)
        gos += s == "go";
    EXPECT_EQ(gos, 1);

    // The engine's answer, shown.
    controller->state.thinking[1].store(0);
    move_report r;
    r.side = 1;
    r.move_code = coord(controller->position, "e7e5");
    {
        rw_mutex::write_lock guard(controller->state.record->lock);
        controller->state.record->play_move(r.move_code, move_score{});
    }
    controller->on_move_main(r);
    EXPECT_EQ(controller->state.record->move_count(), 2);

    // Back to the start, and a different first move: the game is 1. d4 now, and the
    // engine hears the whole game again.
    engine->said.clear();
    controller->on_node_selected(0);
    human_move("d2d4");
    EXPECT_EQ(controller->state.record->move_count(), 1);
    ASSERT_GE(engine->said.size(), 3u);
    EXPECT_EQ(engine->said[0], "new_game");
    EXPECT_EQ(engine->said[1].rfind("fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0), 0u);
    EXPECT_EQ(engine->said[2], "moved " + std::to_string(int32_t(coord(start_board(), "d2d4"))));

    // The same move entered again from the start follows the line: nothing is played.
    engine->said.clear();
    controller->on_node_selected(0);
    human_move("d2d4");
    EXPECT_EQ(controller->state.record->move_count(), 1);
    EXPECT_TRUE(engine->said.empty());
}

TEST_F(controller_view, moves_sound_unless_silent_and_engine_moves_are_silent_while_the_board_is_hidden)
{
    auto engine_move = [&](const char* text) {
        move_report r;
        r.side = controller->position.side;
        r.move_code = coord(controller->position, text);
        controller->on_move_main(r);
    };
    engine_move("e2e4");  // hidden board: silent
    EXPECT_TRUE(view.sounds.empty());
    view.visible = true;
    engine_move("d7d5");
    human_move("e4d5");
    // A book move (flags 3) is silent.
    const move book = coord(controller->position, "d8d5");
    controller->position.make_move(book);
    controller->on_board_move(book, 3, move_score{});
    EXPECT_EQ(view.sounds, (std::vector<std::string>{"move", "capture"}));
}
