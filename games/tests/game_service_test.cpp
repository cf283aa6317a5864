// The game service's budget rule and the order of its game-start pass, as tables:
// what a game asks of the scheduler for each kind of player, and the shuffled,
// stably sorted order in which tournaments are served.
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/new_game_settings.h"
#include "configuration/tournament_settings.h"
#include "framework/core/json_value.h"
#include "framework/core/scheduler.h"
#include "games/game_service.h"
#include "games/headless_game_view.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Builds one engine option as an object with a name, the type "spin" and a numeric value;
// add_engine files it under the same name it carries.
json_value option(const char* name, double value)
{
    json_value o = json_value::make_object();
    o.set(string("name"), json_value::from_cstr(name));
    o.set(string("type"), json_value::from_cstr("spin"));
    o.set(string("value"), json_value::from_number(value));
    return o;
}

// A null option name leaves that option out, which is how "bare" gets neither a hash nor a thread
// option; gpu and force_ponder are copied into the entry unchanged.
void add_engine(config_set* config, const char* name, int32_t protocol, const char* hash_option, double hash,
                const char* threads_option, double threads, bool gpu = false, int32_t force_ponder = 0)
{
    engine_entry e;
    e.name = string(name);
    e.command = string("/nonexistent/engine");
    e.protocol = protocol;
    e.gpu = gpu;
    e.force_ponder = force_ponder;
    e.options = json_value::make_object();
    if (hash_option)
        e.options.set(string(hash_option), option(hash_option, hash));
    if (threads_option)
        e.options.set(string(threads_option), option(threads_option, threads));
    config->engines->add(e);
}

struct service_fixture {
    // config is declared before service, so it is constructed first and the service receives a
    // live pointer. The service is built before the constructor body runs, so the engines below
    // are added after it already exists.
    config_set* config = config_set::construct();
    game_service service{config, nullptr, nullptr};

    service_fixture()
    {
        // This reference is the one config_set::release drops in the destructor.
        config->add_ref();
        add_engine(config, "big", protocol_uci, "Hash", 512, "Threads", 4);
        add_engine(config, "big2", protocol_uci, "Hash", 512, "Threads", 4);
        add_engine(config, "xb", protocol_xboard, "memory", 256, "cores", 2);
        add_engine(config, "gpu", protocol_uci, "Hash", 64, "Threads", 1, true);
        add_engine(config, "ponders", protocol_uci, "Hash", 128, "Threads", 3, false, 2);
        add_engine(config, "bare", protocol_uci, nullptr, 0, nullptr, 0);
    }
    ~service_fixture() { config_set::release(config); }
};

// A null name makes that side a human: engine_player is false and no engine name is set. The
// ponder flag is stored for both sides either way.
new_game_settings game_of(const char* white, const char* black, bool ponder_white = false, bool ponder_black = false)
{
    new_game_settings g;
    const char* names[2] = {white, black};
    const bool ponder[2] = {ponder_white, ponder_black};
    for (int side = 0; side < 2; ++side) {
        g.engine_player[side] = names[side] != nullptr;
        if (names[side])
            g.engine_name[side] = string(names[side]);
        g.engine_ponder[side] = ponder[side];
    }
    return g;
}

}  // namespace

TEST(game_service, a_games_budget_follows_its_engines_and_pondering)
{
    service_fixture f;
    // With override_engine_options and override_hash both set, each engine side's hash counts as
    // 1024 whatever its own option says.
    tournament_settings hash_override;
    hash_override.override_engine_options = true;
    hash_override.override_hash = true;
    hash_override.hash_override_value = 1024;
    // The table's rule: memory is the sum of both sides' hash, and cores is the larger thread
    // count until either side ponders, or an engine forces pondering, when the counts add. For
    // example, big with big2 gives 4 cores alone but 4+4=8 with one side pondering, and ponders
    // with big gives 3+4=7. The gpu field counts GPU engines, one each.
    const struct {
        const char* white;
        const char* black;
        bool ponder_white, ponder_black;
        const tournament_settings* settings;
        budget expected;
    } cases[] = {
        {"big", "big2", false, false, nullptr, {1024, 4, 0, 0}},
        {"big", "big2", true, false, nullptr, {1024, 8, 0, 0}},
        {"big", "big2", false, true, nullptr, {1024, 8, 0, 0}},
        {"xb", "big", false, false, nullptr, {768, 4, 0, 0}},                // xboard: "memory" and "cores"
        {"xb", "big", false, false, &hash_override, {2048, 4, 0, 0}},        // both sides' hash overridden
        {"gpu", "big", false, false, nullptr, {576, 4, 0, 1}},
        {"gpu", "gpu", true, false, nullptr, {128, 2, 0, 2}},
        {"ponders", "big", false, false, nullptr, {640, 7, 0, 0}},           // force_ponder 2 sums the cores
        {"bare", "bare", false, false, nullptr, {0, 1, 0, 0}},               // no options: 0 MB, one thread
        {nullptr, "big", false, false, nullptr, {512, 4, 0, 0}},             // a human adds nothing
        {nullptr, nullptr, false, false, nullptr, {0, 0, 0, 0}},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        budget b;
        // missing starts true, so the EXPECT_FALSE below shows game_budget clears it when every
        // engine in the game exists.
        bool missing = true;
        ASSERT_TRUE(f.service.game_budget(c.settings, game_of(c.white, c.black, c.ponder_white, c.ponder_black), b,
                                          &missing));
        EXPECT_FALSE(missing);
        EXPECT_EQ(b.memory, c.expected.memory);
        EXPECT_EQ(b.cores, c.expected.cores);
        EXPECT_EQ(b.io_cores, 0);
        EXPECT_EQ(b.gpu, c.expected.gpu);
    }
    budget b;
    // never starts true, so the last check proves game_fits_budget cleared it.
    bool missing = false, never = true;
    // "ghost" is never registered, so game_budget fails and reports the engine as missing.
    EXPECT_FALSE(f.service.game_budget(nullptr, game_of("big", "ghost"), b, &missing));
    EXPECT_TRUE(missing);
    // A missing engine never fits, but is not a game that can never fit.
    EXPECT_FALSE(f.service.game_fits_budget(nullptr, game_of("ghost", "big"), &never, &missing));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(never);
}

TEST(game_service, the_start_pass_serves_idle_tournaments_first_in_a_fixed_random_order)
{
    // A fixed generator state makes the sequence of orders repeat from run to run. Each call
    // advances the state in place.
    const uint64_t seed[2] = {0x4d6cf99cc6d9b25dull, 0x358a3079bea50886ull};
    // Copies the running-game counts into an array, asks shuffled_order for an index order and
    // advances state through the pointer, so successive calls with one state give successive
    // frames.
    auto run = [&](const std::vector<int32_t>& counts, uint64_t state[2]) {
        array<int32_t> running, order;
        for (int32_t c : counts)
            running.push(c);
        game_service::shuffled_order(state, running, order);
        return std::vector<int32_t>(order.begin(), order.end());
    };
    // One tournament draws nothing from the generator.
    uint64_t state[2] = {seed[0], seed[1]};
    // A single tournament yields the order {0} and leaves both state words exactly as seeded.
    EXPECT_EQ(run({5}, state), std::vector<int32_t>{0});
    EXPECT_EQ(state[0], seed[0]);
    EXPECT_EQ(state[1], seed[1]);

    // The same seed gives the same sequence of orders in every run.
    uint64_t a[2] = {seed[0], seed[1]}, b[2] = {seed[0], seed[1]};
    // a and b start equal and advance in step, so each of the ten pairs of calls must agree.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(run({0, 0, 0, 0, 0, 0, 0}, a), run({0, 0, 0, 0, 0, 0, 0}, b));

    // Tournaments with fewer running games come first, with ties in a shuffled order. For example,
    // {2, 0, 1, 0} gives indices 1 and 3 in either order, then 2 (one running game), then 0 (two
    // running games).
    const struct {
        std::vector<int32_t> running;
        std::vector<std::set<int32_t>> groups;  // the order, group by group; any order inside one
    } cases[] = {
        {{2, 0, 1, 0}, {{1, 3}, {2}, {0}}},
        {{0, 0, 0}, {{0, 1, 2}}},
        {{3, 2, 1, 0}, {{3}, {2}, {1}, {0}}},
        {{1, 1, 0, 1, 1}, {{2}, {0, 1, 3, 4}}},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        // Five frames per case share the one state, so the grouping must hold whatever the shuffle
        // draws.
        for (int frame = 0; frame < 5; ++frame) {
            const std::vector<int32_t> order = run(c.running, state);
            ASSERT_EQ(order.size(), c.running.size());
            size_t at = 0;
            for (const std::set<int32_t>& group : c.groups) {
                // The slice of the order covering this group must hold exactly the group's
                // indices, in any order.
                std::set<int32_t> seen(order.begin() + long(at), order.begin() + long(at + group.size()));
                EXPECT_EQ(seen, group);
                at += group.size();
            }
        }
    }
    // Two idle tournaments are served in both orders over the frames.
    std::set<std::vector<int32_t>> orders;
    // Over 20 frames both orders of the two ties must appear, so the shuffle does not keep one
    // fixed order.
    for (int frame = 0; frame < 20; ++frame)
        orders.insert(run({0, 0}, state));
    EXPECT_EQ(orders.size(), 2u);
}

// A game set up from a FEN shows that position's material, fifty-move counter and
// men from the start, before any move.
TEST(game_service, a_game_from_a_fen_describes_its_position_before_the_first_move)
{
    // material is positive in the third form although Black is to move and lacks its queen, so it
    // is counted from White's side. men counts every piece, kings included: the first FEN has two
    // kings and a pawn, which makes 3.
    struct form {
        const char* fen;
        int32_t material, fifty, men;
    } forms[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 1, 0, 3},
        {"4k3/8/8/8/8/8/8/4K2R w K - 17 40", 5, 17, 3},
        {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 10, 0, 31},
    };
    for (const form& f : forms) {
        // The view outlives the service, which holds the game's controller.
        headless_game_view view;
        service_fixture s;
        // Both sides are human, so the game starts with no engine, and the view must already show
        // the FEN's figures.
        new_game_settings g = game_of(nullptr, nullptr);
        g.human_name[0] = string("A");
        g.human_name[1] = string("B");
        g.fen = string(f.fen);
        ASSERT_TRUE(s.service.start_engine_game(g, nullptr, nullptr, -1, &view)) << f.fen;
        EXPECT_EQ(view.material, f.material) << f.fen;
        EXPECT_EQ(view.fifty, f.fifty) << f.fen;
        EXPECT_EQ(view.men, f.men) << f.fen;
    }
}
