// The crosstable model: counters through added, replaced and withdrawn results, the
// cells and columns the renderer shows at their edges, the standings and played pairs
// the swiss pairing takes. Whole rendered tables are compared with golden files by the
// orvane-check tests.
#include "chess/result_reason.h"
#include "framework/core/string_builder.h"
#include "games/crosstable.h"
#include "games/swiss_pairing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Players are named p0, p1, ... and each is expected to receive its own index; with first_is_seed
// only player 0 is added as a seed.
crosstable table_of(int32_t players, bool first_is_seed = false)
{
    crosstable t;
    for (int32_t i = 0; i < players; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d", i);
        EXPECT_EQ(t.add_player(string(name), first_is_seed && i == 0), i);
    }
    return t;
}

std::string text_of(crosstable& t) { return std::string(t.get_text().c_str()); }

// The lines of the rendered text.
std::vector<std::string> lines_of(crosstable& t)
{
    std::vector<std::string> lines;
    std::string s = text_of(t), line;
    // Text after the last newline is dropped.
    for (char c : s) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

std::string results_of(const crosstable& t, int32_t row, int32_t opponent)
{
    // cell gives null when the row has no cell for that opponent; results hold one character per
    // game between the two, in game-number order.
    const opponent_cell* c = t.rows[row].cell(opponent);
    return c ? std::string(c->results.data, size_t(c->results.count)) : std::string();
}

}  // namespace

// add_player refuses an empty name and a name already present, returning -1; lookups outside the
// rows give an empty name or index -1.
TEST(crosstable, players_are_refused_when_empty_or_present_and_rows_out_of_range_are_empty)
{
    crosstable t = table_of(2);
    EXPECT_EQ(t.add_player(string(), false), -1);
    EXPECT_EQ(t.add_player(string("p1"), false), -1);
    EXPECT_EQ(t.find_player(string("p1")), 1);
    EXPECT_EQ(t.find_player(string("nobody")), -1);
    EXPECT_TRUE(t.player_name(2).is_empty());
    EXPECT_TRUE(t.player_name(-1).is_empty());
    EXPECT_EQ(t.player_row(5).index, -1);
    EXPECT_EQ(t.player_row(1).index, 1);
}

TEST(crosstable, results_are_refused_when_they_name_nothing)
{
    crosstable t = table_of(3);
    // add_result takes game number, white, black, result code and reason. The random case below
    // counts codes 1 to 3 as white win, black win and draw, so result_unknown and 4 fall outside
    // them.
    EXPECT_FALSE(t.add_result(0, 0, 1, result_unknown, 0));
    EXPECT_FALSE(t.add_result(0, 0, 1, 4, 0));
    EXPECT_FALSE(t.add_result(0, 0, 1, result_draw, reason_count));
    // Also refused: a player index past the rows, a negative one, the same player on both sides, a
    // negative game number and a number above max_game_number.
    EXPECT_FALSE(t.add_result(0, 0, 3, result_draw, 0));
    EXPECT_FALSE(t.add_result(0, -1, 1, result_draw, 0));
    EXPECT_FALSE(t.add_result(0, 1, 1, result_draw, 0));
    EXPECT_FALSE(t.add_result(-1, 0, 1, result_draw, 0));
    EXPECT_FALSE(t.add_result(crosstable::max_game_number + 1, 0, 1, result_draw, 0));
    EXPECT_EQ(t.recorded_games, 0);
    EXPECT_EQ(t.game_slots.count, 0);
    // Withdrawing a game that was never recorded, or a negative number, changes nothing.
    t.remove_result(0);
    t.remove_result(-4);
    EXPECT_EQ(t.recorded_games, 0);
}

TEST(crosstable, a_withdrawn_game_shows_a_dot_until_its_replay_takes_the_same_place)
{
    crosstable t = table_of(2);
    t.add_result(0, 0, 1, result_white_wins, reason_white_mates);
    t.add_result(1, 1, 0, result_draw, reason_repetition);
    t.add_result(2, 0, 1, result_black_wins, reason_white_time_forfeit);
    // Games 0 and 2 stay: from p0's side game 0 is a win and game 2 a loss, with a dot between
    // them for the withdrawn game.
    t.remove_result(1);
    EXPECT_EQ(results_of(t, 0, 1), "1.0");
    EXPECT_EQ(results_of(t, 1, 0), "0.1");
    EXPECT_EQ(t.recorded_games, 2);
    EXPECT_EQ(t.rows[0].draws, 0);
    // Withdrawing twice takes nothing more.
    t.remove_result(1);
    EXPECT_EQ(t.recorded_games, 2);
    // The replay of game 1 is a win for p1 as white, shown as a 0 for p0 at the dot's place.
    t.add_result(1, 1, 0, result_white_wins, reason_black_resigns);
    EXPECT_EQ(results_of(t, 0, 1), "100");
    EXPECT_EQ(results_of(t, 1, 0), "011");
    // A result recorded over another replaces it instead of counting twice.
    t.add_result(1, 1, 0, result_black_wins, reason_white_resigns);
    EXPECT_EQ(results_of(t, 0, 1), "110");
    EXPECT_EQ(t.recorded_games, 3);
    EXPECT_EQ(t.rows[0].wins + t.rows[0].losses + t.rows[0].draws, 3);
    // Only game 2 was lost on time, by p0 as white with reason_white_time_forfeit.
    EXPECT_EQ(t.rows[0].time_losses, 1);
    // There is one pair per colour orientation: pair 1 is p1 white against p0 black, holding only
    // game 1 and its black win.
    EXPECT_EQ(t.pairs.count, 2);
    EXPECT_EQ(t.pairs[1].game_count, 1);
    EXPECT_EQ(t.pairs[1].black_points, 1.0);
}

TEST(crosstable, random_results_added_and_withdrawn_keep_every_counter_exact)
{
    // A fixed seed keeps the run repeatable. live mirrors the table, with code 0 meaning no result
    // for that game number.
    std::mt19937 rng(7);
    const int32_t players = 6, games = 60;
    crosstable t = table_of(players);
    t.set_format(crosstable_layout::full, crosstable_summary::score, crosstable_sort::winrate);
    t.set_show_anomalies(true);
    t.set_round(3, 5);
    struct game {
        int32_t white, black;
        uint8_t code, reason;
    };
    std::vector<game> live(games, game{-1, -1, 0, 0});
    for (int step = 0; step < 3000; ++step) {
        int32_t g = int32_t(rng() % games);
        if (rng() % 3 == 0) {
            t.remove_result(g);
            live[size_t(g)].code = 0;
        } else {
            // b is drawn among players - 1 values and moved past w, so it never equals w: w = 2
            // and b = 2 give 3.
            int32_t w = int32_t(rng() % players), b = int32_t(rng() % (players - 1));
            b += b >= w;
            uint8_t code = uint8_t(1 + rng() % 3), reason = uint8_t(rng() % reason_count);
            ASSERT_TRUE(t.add_result(g, w, b, code, reason));
            live[size_t(g)] = game{w, b, code, reason};
        }
        // Changes the round setting mid-run; the counters checked below must not depend on it.
        if (step % 100 == 0)
            t.set_round(step % 2 ? 3 : -1, 5);
    }
    int32_t recorded = 0;
    std::vector<int> wins(players), losses(players), draws(players), time_losses(players);
    // Recomputes each player's counts from the model; a time forfeit counts only against the side
    // the reason names.
    for (const game& g : live) {
        if (!g.code)
            continue;
        recorded++;
        wins[size_t(g.white)] += g.code == 1;
        losses[size_t(g.white)] += g.code == 2;
        wins[size_t(g.black)] += g.code == 2;
        losses[size_t(g.black)] += g.code == 1;
        draws[size_t(g.white)] += g.code == 3;
        draws[size_t(g.black)] += g.code == 3;
        time_losses[size_t(g.white)] += g.reason == reason_white_time_forfeit;
        time_losses[size_t(g.black)] += g.reason == reason_black_time_forfeit;
    }
    EXPECT_EQ(t.recorded_games, recorded);
    int32_t pair_games = 0;
    for (const pair_result& p : t.pairs) {
        EXPECT_GE(p.game_count, 0);
        EXPECT_GE(p.white_points, 0);
        EXPECT_GE(p.black_points, 0);
        for (int32_t c : p.reason_counts)
            EXPECT_GE(c, 0);
        pair_games += p.game_count;
    }
    EXPECT_EQ(pair_games, recorded);
    for (int32_t r = 0; r < players; ++r) {
        const crosstable_row& row = t.rows[r];
        EXPECT_EQ(row.wins, wins[size_t(r)]);
        EXPECT_EQ(row.losses, losses[size_t(r)]);
        EXPECT_EQ(row.draws, draws[size_t(r)]);
        EXPECT_EQ(row.time_losses, time_losses[size_t(r)]);
        for (const opponent_cell& c : row.cells) {
            EXPECT_GE(c.games_played, 0);
            EXPECT_GE(c.wins, 0);
            EXPECT_GE(c.losses, 0);
            EXPECT_GE(c.draws, 0);
            EXPECT_GE(c.scored_points, 0);
            int32_t shown = 0;
            // Every character except a dot is a recorded game, so their number must match
            // games_played.
            for (char ch : c.results)
                shown += ch != '.';
            EXPECT_EQ(shown, c.games_played);
        }
    }
    // Clearing leaves nothing behind.
    t.clear_results();
    EXPECT_EQ(t.recorded_games, 0);
    EXPECT_EQ(t.pairs.count, 0);
    // Neither term can be negative, so a zero sum means no wins and no cells.
    EXPECT_EQ(t.rows[0].wins + t.rows[0].cells.count, 0);
}

// Rows start at lines[2]. p0 scores 2 of 2 and shows +inf, while p1, with 0 of 2, shows -- rather
// than -inf.
TEST(crosstable, two_entries_show_dashes_and_a_perfect_score_an_infinite_elo)
{
    crosstable t = table_of(2);
    t.add_result(0, 0, 1, result_white_wins, reason_black_resigns);
    t.add_result(1, 1, 0, result_black_wins, reason_white_resigns);
    std::vector<std::string> lines = lines_of(t);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[2].find("+inf "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].find("inf"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("-- "), std::string::npos) << lines[3];
    // With three players the row showing -inf is lines[4]: p1 lost its only game and ranks below
    // p2, who drew.
    crosstable three = table_of(3);
    three.add_result(0, 0, 1, result_white_wins, reason_black_resigns);
    three.add_result(1, 2, 0, result_draw, reason_repetition);
    lines = lines_of(three);
    EXPECT_EQ(lines[2].substr(0, 5), "1 p0 ");
    EXPECT_NE(lines[4].find("-inf "), std::string::npos) << lines[4];
    // A row without games has neither Elo nor error.
    EXPECT_EQ(lines[2].find("nan"), std::string::npos);
}

TEST(crosstable, compact_cells_summarise_above_five_games)
{
    // Five games are still listed one by one (a draw, then four wins). Six are summarised: 5 wins
    // and a draw make 5.5 of 6, or 91.7%.
    for (int32_t games : {5, 6}) {
        for (crosstable_summary summary : {crosstable_summary::score, crosstable_summary::points, crosstable_summary::wld}) {
            crosstable t = table_of(3);
            t.set_format(crosstable_layout::compact, summary, crosstable_sort::winrate);
            for (int32_t g = 0; g < games; ++g)
                t.add_result(g, 0, 1, g == 0 ? result_draw : result_white_wins, 0);
            std::string first = lines_of(t)[2];
            std::string want = games == 5                              ? "=1111"
                               : summary == crosstable_summary::score  ? "91.7%"
                               : summary == crosstable_summary::points ? "5.5 "
                                                                        : "+5-0=1";
            EXPECT_NE(first.find(want), std::string::npos) << first;
        }
    }
    // The full layout spreads 2000 characters over the rows, at least 10 a cell.
    crosstable t = table_of(2);
    t.set_format(crosstable_layout::full, crosstable_summary::wld, crosstable_sort::winrate);
    for (int32_t g = 0; g < 1001; ++g)
        t.add_result(g, 0, 1, result_white_wins, 0);
    EXPECT_NE(lines_of(t)[2].find("+1001-0=0"), std::string::npos);
    t.remove_result(0);
    EXPECT_NE(lines_of(t)[2].find(" .111"), std::string::npos);
}

TEST(crosstable, anomaly_column_names_each_kind_of_failure)
{
    crosstable t = table_of(3);
    t.set_show_anomalies(true);
    // p0 loses games 0 and 4 on time and game 3 by an illegal move as black; p1 disconnects in
    // games 1 and 2, once with each colour.
    t.add_result(0, 0, 1, result_black_wins, reason_white_time_forfeit);
    t.add_result(1, 2, 1, result_white_wins, reason_black_disconnects);
    t.add_result(2, 1, 2, result_black_wins, reason_white_disconnects);
    t.add_result(3, 1, 0, result_white_wins, reason_black_illegal_move);
    t.add_result(4, 0, 2, result_black_wins, reason_white_time_forfeit);
    std::string text = text_of(t);
    EXPECT_NE(text.find(" [2 time losses, 1 illegal move] "), std::string::npos) << text;
    EXPECT_NE(text.find(" [2 disconnects] "), std::string::npos) << text;
    // Dropping game 4 leaves one time loss, and the label turns singular.
    t.remove_result(4);
    EXPECT_NE(text_of(t).find(" [1 time loss, 1 illegal move] "), std::string::npos);
}

TEST(crosstable, seeds_come_first_and_ranks_ignore_them)
{
    // p0 is the seed and loses both its games, yet it is listed first with rank 3; p1 wins as
    // black against p0 and as white against p2, and ranks 1.
    crosstable t = table_of(3, true);
    t.add_result(0, 0, 1, result_black_wins, 0);
    t.add_result(1, 0, 2, result_black_wins, 0);
    t.add_result(2, 1, 2, result_white_wins, 0);
    std::vector<std::string> lines = lines_of(t);
    EXPECT_EQ(lines[2].substr(0, 4), "1 p0");
    EXPECT_EQ(lines[3].substr(0, 4), "2 p1");
    EXPECT_EQ(t.rows[0].rank, 3);
    EXPECT_EQ(t.rows[1].rank, 1);
    // The standings follow rank, not display order, so the seed comes last; p1's colour history is
    // black then white, in game-number order.
    array<swiss_standing> standings;
    t.standings(standings);
    ASSERT_EQ(standings.count, 3);
    EXPECT_EQ(standings[0].participant, 1);
    EXPECT_EQ(standings[2].participant, 0);
    EXPECT_EQ(standings[2].white_games, 2);
    EXPECT_EQ(standings[0].colour_history.count, 2);
    EXPECT_EQ(standings[0].colour_history[0], 1);
    EXPECT_EQ(standings[0].colour_history[1], 0);
}

// Game 2 (p0 white against p3, a draw) is withdrawn. It leaves the played pairs, but p0's standing
// still counts it among the white games, while the points, 1.0, come from game 0 alone.
TEST(crosstable, standings_keep_withdrawn_games_and_played_pairs_drop_them)
{
    crosstable t = table_of(4);
    t.add_result(0, 0, 2, result_white_wins, 0);
    t.add_result(1, 3, 1, result_white_wins, 0);
    t.add_result(2, 0, 3, result_draw, 0);
    t.remove_result(2);
    hash_set<uint64_t> played;
    t.played_pairs(played);
    EXPECT_EQ(played.count(), 2);
    EXPECT_TRUE(played.contains(swiss_pair_key(0, 2)));
    EXPECT_TRUE(played.contains(swiss_pair_key(1, 3)));
    EXPECT_FALSE(played.contains(swiss_pair_key(0, 3)));
    array<swiss_standing> standings;
    t.standings(standings);
    EXPECT_EQ(standings[0].participant, 0);
    EXPECT_EQ(standings[0].white_games, 2);
    EXPECT_EQ(standings[0].points, 1.0);
}

TEST(crosstable, empty_table_and_html_escapes)
{
    crosstable t;
    t.rebuild();
    EXPECT_TRUE(t.get_text().is_empty());
    // An empty table gives no text but an HTML document that ends in the fixed tail below.
    std::string html = t.get_html().c_str();
    EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
    const std::string tail = "</head>\n<body>\n<table>\n<thead>\n<tr></body>\n</html>\n";
    ASSERT_GT(html.size(), tail.size());
    EXPECT_EQ(html.compare(html.size() - tail.size(), tail.size(), tail), 0) << html;
    t.add_player(string("a<b>&\"c'"), false);
    t.add_player(string("x"), false);
    // Names and the status text are escaped; a newline in the status text becomes <br> followed by
    // the newline, just before </body>.
    t.status_text = string("LLR <1>\nH0");
    t.rebuild();
    html = t.get_html().c_str();
    EXPECT_NE(html.find("<th>a&lt;b&gt;&amp;&quot;c&#39;</th>"), std::string::npos);
    EXPECT_NE(html.find("LLR &lt;1&gt;<br>\nH0</body>"), std::string::npos) << html;
}

TEST(crosstable, widths_count_code_points)
{
    crosstable t;
    t.add_player(string("Ångström Æ"), false);
    t.add_player(string("plain name"), false);
    t.add_result(0, 0, 1, result_draw, 0);
    std::vector<std::string> lines = lines_of(t);
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points;
    // every line must have the same number.
    auto code_points = [](const std::string& s) {
        int32_t n = 0;
        for (char c : s)
            n += (uint8_t(c) & 0xC0) != 0x80;
        return n;
    };
    EXPECT_EQ(code_points(lines[0]), code_points(lines[2]));
    EXPECT_EQ(code_points(lines[2]), code_points(lines[3]));
    EXPECT_EQ(code_points(lines[1]), code_points(lines[0]));
}

TEST(crosstable, held_rebuilds_render_once_at_the_end)
{
    crosstable t = table_of(2);
    // While rebuilds are held, a new result leaves the rendered text as it was; release renders
    // it.
    t.hold_rebuilds();
    t.add_result(0, 0, 1, result_white_wins, 0);
    std::string before = text_of(t);
    EXPECT_EQ(before.find("+1-0=0"), std::string::npos);
    t.release_rebuilds();
    EXPECT_NE(text_of(t).find("+1-0=0"), std::string::npos);
}

TEST(crosstable, renaming_and_truncating_rows)
{
    crosstable t = table_of(3);
    t.add_result(0, 0, 1, result_white_wins, 0);
    t.add_result(1, 2, 1, result_draw, 0);
    t.rename_player(1, string("renamed"));
    t.rename_player(7, string("nobody"));
    EXPECT_NE(text_of(t).find("renamed"), std::string::npos);
    // Truncating to more rows than exist keeps the results. Truncating to fewer removes the extra
    // player and every recorded result, including game 0 between p0 and p1.
    t.truncate(5);
    EXPECT_EQ(t.recorded_games, 2);
    t.truncate(2);
    EXPECT_EQ(t.player_count(), 2);
    EXPECT_EQ(t.recorded_games, 0);
    EXPECT_EQ(t.rows[0].wins, 0);
    EXPECT_EQ(t.game_slots.count, 0);
    EXPECT_NE(text_of(t).find("0/0 games"), std::string::npos);
    // The pair index follows pairs filled from outside, as a load does.
    t.pairs.emplace();
    t.pairs[0].white = 1;
    t.pairs[0].black = 0;
    ASSERT_TRUE(t.add_result(0, 1, 0, result_black_wins, 0));
    EXPECT_EQ(t.pairs.count, 1);
    EXPECT_EQ(t.pairs[0].black_points, 1.0);
}
