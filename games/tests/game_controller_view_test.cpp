// The game tab's side of the controller, through a recording view: the comments and
// graph points of shown engine moves, node selection with its graph markers, graphs
// rebuilt from a loaded game's comments, edited tags, and the moves of a human side
// (line changes rebuild the game and tell the engine; a re-entered move plays nothing
// twice), the move-made flags of engine, replayed and book moves, a game between
// humans, and the decision time in move comments.
#include "chess/opening_source.h"
#include "chess/pgn_game.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "engines/adjudicator.h"
#include "engines/engine_player.h"
#include "games/game_controller.h"
#include "games/headless_game_view.h"
#include "framework/core/main_thread_queue.h"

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
    void move_played(const board& after, move m, int32_t flags, move_score score) override
    {
        headless_game_view::move_played(after, m, flags, score);
        played.push_back(flags);
    }
    void set_clock(int side, double seconds) override
    {
        headless_game_view::set_clock(side, seconds);
        ++clock_calls;
    }
    void start_clock(int) override { ++clock_calls; }
    bool decision_time(int, double& seconds) override
    {
        seconds = decision;
        return decision >= 0;
    }
    std::vector<std::string> points;
    std::vector<int32_t> played;  // the flags of every move the board made
    int clock_calls = 0;
    double decision = -1;  // what the panel measured (< 0: nothing)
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

// A book that knows one move in one position.
class one_move_book final : public opening_source {
public:
    TESSEL_POOLED_CLASS("one_move_book", 4);

    one_move_book(const board& at, move m) : m_at(at), m_move(m) {}
    bool open(const char*, int32_t, int32_t) override { return true; }
    bool close() override { return true; }
    bool is_open() const override { return true; }
    int32_t max_plies() const override { return 100; }
    int32_t randomness() const override { return 0; }
    bool get_moves(const board& position, array<weighted_move>& out) override
    {
        out.clear();
        if (!position.same_position(m_at))
            return false;
        out.push(weighted_move{int32_t(m_move), 1, 0, 0});
        return true;
    }
    bool next_shuffled(board&, array<move>&) override { return false; }

private:
    board m_at;
    move m_move;
};

// The main-thread queue of the controller's posted steps, for one test.
struct posted_steps {
    callable_queue queue;
    posted_steps() { bind_main_thread_queue(&queue); }
    ~posted_steps()
    {
        main_thread_flush();
        reset_queue_hooks();
    }
    void run() { main_thread_flush(); }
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

    // A recording engine playing `side`, kept until the test ends (a finished game
    // lets its engines go).
    recording_engine* engine_on(int side)
    {
        strong_ref<recording_engine> made = make_ref<recording_engine>();
        controller->state.engines[side] = strong_ref<engine_player>(made.get());
        controller->state.settings.engine_player[side] = true;
        engines.push_back(made);
        return made.get();
    }
    std::string said_moved(const char* text, const board& from)
    {
        return "moved " + std::to_string(int32_t(coord(from, text)));
    }
    void new_record() { controller->state.record.reset(new game_record(adjudicator::create())); }

    config_set* config = nullptr;
    recording_view view;
    strong_ref<game_controller> controller;
    std::vector<strong_ref<recording_engine>> engines;
};

bool holds(const std::vector<std::string>& said, const std::string& line)
{
    for (const std::string& s : said)
        if (s == line)
            return true;
    return false;
}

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

TEST_F(controller_view, engine_moves_are_flagged_8_while_the_board_is_seen_and_10_while_it_is_hidden)
{
    struct shown_move {
        const char* text;
        bool visible;
        int32_t flags;
    };
    for (const shown_move& c : {shown_move{"e2e4", true, 8}, shown_move{"e7e5", false, 10}, shown_move{"g1f3", true, 8}}) {
        view.visible = c.visible;
        move_report r;
        r.side = controller->position.side;
        r.move_code = coord(controller->position, c.text);
        controller->on_move_main(r);
        ASSERT_FALSE(view.played.empty());
        EXPECT_EQ(view.played.back(), c.flags) << c.text;
    }
    EXPECT_EQ(view.played.size(), 3u);
}

// Two engines from an opening of three moves: every opening move is replayed with
// flags 11 and heard by both engines; the mating answer comes flagged 4 and nobody
// is asked for another move.
TEST_F(controller_view, a_replayed_opening_is_flagged_11_and_the_last_move_4)
{
    posted_steps steps;
    recording_engine* white_engine = engine_on(0);
    recording_engine* black_engine = engine_on(1);
    new_record();
    controller->state.has_opening = true;
    controller->state.opening_board = start_board();
    board b = start_board();
    for (const char* m : {"f2f3", "e7e5", "g2g4"}) {
        controller->state.opening_moves.push(coord(b, m));
        b.make_move(coord(b, m));
    }
    view.visible = true;
    controller->start();
    EXPECT_EQ(view.played, (std::vector<int32_t>{11, 11, 11}));
    EXPECT_TRUE(view.sounds.empty());  // replayed moves are silent
    board at = start_board();
    for (const char* m : {"f2f3", "e7e5", "g2g4"}) {
        EXPECT_TRUE(holds(white_engine->said, said_moved(m, at))) << m;
        EXPECT_TRUE(holds(black_engine->said, said_moved(m, at))) << m;
        at.make_move(coord(at, m));
    }
    EXPECT_EQ(controller->state.record->move_count(), 3);
    ASSERT_TRUE(holds(black_engine->said, "go"));
    EXPECT_FALSE(holds(white_engine->said, "go"));

    // Black mates as an engine reports a move: from its reader thread, holding the
    // game's move lock.
    const move mate = coord(controller->state.record->get_board(), "d8h4");
    controller->state.move_lock->lock.lock();
    controller->on_move_found(1, int32_t(mate), move_score{});
    controller->state.move_lock->lock.unlock();
    steps.run();
    EXPECT_EQ(view.played, (std::vector<int32_t>{11, 11, 11, 12}));
    EXPECT_TRUE(holds(white_engine->said, "moved " + std::to_string(int32_t(mate))));
    EXPECT_FALSE(holds(white_engine->said, "go"));
    EXPECT_EQ(controller->state.record->get_result().code, uint8_t(result_black_wins));
}

// A human against an engine with a book: the engine's turn is a book move, played on
// the frame after the human's move with flags 3 (silent) and told to the engine, which
// is not asked to search; the move list marks it "book".
TEST_F(controller_view, a_book_move_on_the_engines_turn_is_played_flagged_3_and_told_to_the_engine)
{
    posted_steps steps;
    recording_engine* engine = engine_on(1);
    new_record();
    board after_e4 = start_board();
    after_e4.make_move(coord(after_e4, "e2e4"));
    controller->state.book = strong_ref<opening_source>(make_ref<one_move_book>(after_e4, coord(after_e4, "c7c5")).get());
    view.visible = true;
    controller->start();

    human_move("e2e4");
    EXPECT_TRUE(view.input_locked);
    controller->update(0.01);
    steps.run();
    ASSERT_EQ(view.played, (std::vector<int32_t>{3}));
    EXPECT_EQ(view.sounds, (std::vector<std::string>{"move"}));  // the human's move only
    EXPECT_EQ(controller->state.record->move_count(), 2);
    EXPECT_TRUE(holds(engine->said, said_moved("c7c5", after_e4)));
    EXPECT_FALSE(holds(engine->said, "go"));
    EXPECT_FALSE(view.input_locked);  // the human is to move again
    const string* comment = controller->game->comments_of(controller->game->nodes[controller->cursor]);
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(comment->c_str(), "book");

    // Out of the book the engine searches.
    human_move("g1f3");
    controller->update(0.01);
    steps.run();
    EXPECT_TRUE(holds(engine->said, "go"));
}

// Two humans, even with a book set: no book moves, no clocks set or started, the
// board never locked; the record takes both sides' moves.
TEST_F(controller_view, a_game_between_humans_sets_no_clocks_and_plays_no_book)
{
    posted_steps steps;
    new_record();
    controller->state.book = strong_ref<opening_source>(make_ref<one_move_book>(start_board(), coord(start_board(), "d2d4")).get());
    controller->start();
    for (const char* m : {"e2e4", "e7e5", "g1f3"}) {
        controller->update(0.01);
        controller->tick(1.5);
        steps.run();
        EXPECT_FALSE(view.input_locked);
        human_move(m);
    }
    controller->update(0.01);
    steps.run();
    EXPECT_EQ(view.clock_calls, 0);
    EXPECT_TRUE(view.played.empty());  // the board made every move itself
    EXPECT_EQ(controller->state.record->move_count(), 3);
}

TEST_F(controller_view, the_decision_time_joins_the_comment_when_enabled)
{
    struct decision_case {
        bool enabled;
        double measured;  // < 0: the panel measured nothing
        const char* comment;
        bool point;
    };
    const decision_case cases[] = {
        {true, 0.25, "0.35/18 1.52s 0.25s", true},
        {true, 0.004, "0.35/18 1.52s 0s", true},
        {true, -1, "0.35/18 1.52s", false},
        {false, 0.25, "0.35/18 1.52s", false},
    };
    for (const decision_case& c : cases) {
        SCOPED_TRACE(c.comment);
        SCOPED_TRACE(c.measured);
        controller = make_ref<game_controller>(0, config, nullptr, &view, true);
        config->general->enable_decision_time = c.enabled;
        view.decision = c.measured;
        view.points.clear();
        move_report r;
        r.move_code = coord(controller->position, "e2e4");
        r.score = move_score{35, true};
        r.think_time = 1.52;
        r.info_bits = info_bit_score | info_bit_depth;
        r.last_score = 35;
        r.last_depth = 18;
        controller->on_move_main(r);
        const string* comment = controller->game->comments_of(controller->game->nodes[1]);
        ASSERT_NE(comment, nullptr);
        EXPECT_STREQ(comment->c_str(), c.comment);
        char point[64];
        std::snprintf(point, sizeof point, "g6 s0 p0 %g", c.measured);
        EXPECT_EQ(holds(view.points, point), c.point);
    }
    config->general->enable_decision_time = false;
}
