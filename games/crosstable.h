// The crosstable: the standings model of a tournament. One row per participant with
// its result counters and per-opponent results, one record per ordered pair of players
// that has played, and one slot per game number. After every change it renders two
// texts (crosstable::rebuild): the plain-text table of the ".cross.txt" file and the
// tournament view, and the HTML page of ".cross.html". The swiss pairing takes its
// standings and the pairs already played from it; the SPRT status lives in its
// status_text.
//
// Rows are ranked by points (or by win rate), then by win rate, Buchholz (swiss only)
// and Sonneborn-Berger; seeds are listed first, and a team match keeps participant
// order. Column widths count UTF-8 code points, so non-ASCII names stay aligned.
//
// Saved in the ".tour" body by crosstable::save and read back by crosstable::load
// (crosstable_file.cpp). Not here: file writes.
//
// Owned by its tournament and used on one thread. The fields are public for the
// tournament's save and load; callers other than the tournament only read them, apart
// from status_text and description.
#pragma once

#include "framework/core/array.h"
#include "framework/core/hash_map.h"
#include "framework/core/string.h"

namespace tessel {
class stream;
class string_builder;
}

namespace orvane {

struct swiss_standing;

// What the opponent columns show.
enum class crosstable_layout : int32_t { simple = 0, compact = 1, full = 2 };
// What a summarised opponent cell shows: the percentage scored, the points, or
// "+wins-losses=draws".
enum class crosstable_summary : int32_t { score = 0, points = 1, wld = 2 };
// The first ranking key.
enum class crosstable_sort : int32_t { winrate = 0, points = 1 };

// One game number. A fresh slot holds -1 in the first five fields and 0 in the last
// two. A withdrawn result sets result_code back to 0 but keeps the players and the
// positions, so the replay's result takes the same places.
struct game_result_slot {
    int32_t pair_pos = -1;   // index of the game's code in its pair_result::codes
    int32_t white_pos = -1;  // index of its character in the white / black player's cell
    int32_t black_pos = -1;
    int32_t white = -1;
    int32_t black = -1;
    uint8_t result_code = 0;
    uint8_t result_reason = 0;
};

// One row's results against one opponent. results holds one character per game in
// the order recorded: '1' won, '=' drawn, '0' lost, '.' withdrawn.
struct opponent_cell {
    int32_t opponent = -1;
    double scored_points = 0;
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t draws = 0;
    int32_t games_played = 0;
    tessel::array<char> results;
};

struct crosstable_row {
    int32_t index = -1;  // participant number; -1 for the empty row of an invalid index
    int32_t rank = -1;   // 1-based position after the last ranking; -1 before
    tessel::string name;
    int32_t illegal_moves = 0;  // games lost by an illegal move
    int32_t time_losses = 0;    // games lost on time
    int32_t disconnects = 0;    // games lost by disconnecting
    int32_t wins = 0;
    int32_t losses = 0;
    int32_t draws = 0;
    bool seed = false;  // listed first (gauntlet seeds, the SPRT's participant 0)
    // Only the opponents this row has met, in the order first met; cell_of maps an
    // opponent number to its index here.
    tessel::array<opponent_cell> cells;
    tessel::hash_map<int32_t, int32_t> cell_of;

    // The cell against an opponent; null when they never met.
    const opponent_cell* cell(int32_t opponent) const;
    // The cell against an opponent, appended (zeroed) when they never met; for loads.
    opponent_cell& cell_for(int32_t opponent);
};

// One ordered (white, black) pair that has played.
struct pair_result {
    int32_t white = -1;
    int32_t black = -1;
    double white_points = 0;
    double black_points = 0;
    int32_t reason_counts[28] = {};  // indexed by result reason
    int32_t game_count = 0;
    tessel::array<uint8_t> codes;  // result codes in the order recorded
};

// A row's figures as the table shows them, in display order.
struct crosstable_entry {
    int32_t row;
    double points;  // from the pairs the row took part in
    int32_t games;
    double rate;    // points / (games + 0.000001)
    double elo;
    double error;
    double buchholz;
    double sonneborn_berger;
    bool seed;
};

class crosstable {
public:
    // The largest game number a result may carry: that of the largest schedule
    // (max_pairings), so a damaged file cannot make the slot array grow without bound.
    static constexpr int32_t max_game_number = (1 << 22) - 1;

    // Appends a row with zero counters (the texts are rebuilt by the next change or
    // rebuild); -1 for an empty name or one already present.
    int32_t add_player(const tessel::string& name, bool seed);
    int32_t find_player(const tessel::string& name) const;
    int32_t player_count() const { return rows.count; }
    // Empty when i is out of range.
    tessel::string player_name(int32_t i) const;
    // A copy of row i; a row with index -1 when out of range.
    crosstable_row player_row(int32_t i) const;
    void rename_player(int32_t i, const tessel::string& name);
    // Keeps the first n rows and clears every result, when n is below the row count.
    void truncate(int32_t n);
    void clear_results();

    // Records the result of a game (codes 1 white wins, 2 black wins, 3 draw) and
    // rebuilds. Refused (false) for code 0 or above 3, an unknown reason, players out
    // of range or equal, and a game number outside 0..max_game_number. A game that
    // already holds a result has that result withdrawn first, so no game counts twice.
    bool add_result(int32_t game, int32_t white, int32_t black, uint8_t result_code, uint8_t result_reason);
    // Withdraws a game's result (a replay is coming): every counter loses what the
    // result added and its characters become '.'. Nothing for a game without a result.
    void remove_result(int32_t game);

    void set_total_games(int32_t n);
    // Swiss: the current round (1-based) and the number of rounds; -1 and -1 for the
    // other types. A round of 0 or more turns the swiss columns and Buchholz on.
    void set_round(int32_t round, int32_t total);
    void set_description(const tessel::string& text) { description = text; }
    void set_team_match(bool flag);
    // Each rebuilds only when a value changed.
    void set_format(crosstable_layout type, crosstable_summary compact, crosstable_sort sort);
    void set_show_anomalies(bool flag);

    // While held (the calls nest), rebuild only notes that the texts are stale; the
    // last release renders them once. For loads and long edits.
    void hold_rebuilds() { m_hold++; }
    void release_rebuilds();

    // Renders text and html.
    void rebuild();
    // The renderer. A cell limit below 1 picks max(10, 2000 / rows); the compact layout
    // always uses 5. An opponent with more games than the limit gets a summary cell.
    void write(tessel::string_builder& text_out, tessel::string_builder& html_out, int32_t cell_limit);

    // Ranks the rows (setting each row's rank) and gives their figures in display
    // order.
    void rank_entries(tessel::array<crosstable_entry>& out);

    // The swiss standings, best ranked first, with each player's colour history in
    // game-number order (withdrawn games included: they were played).
    void standings(tessel::array<swiss_standing>& out);
    // The keys (larger participant << 32) | smaller of every game holding a result.
    void played_pairs(tessel::hash_set<uint64_t>& out) const;

    // The crosstable block of a ".tour" body, format version 3. Each row is written with
    // one cell per participant (cell i against participant i, zero when they never met).
    bool save(tessel::stream& out) const;
    // Reads a block of format version 1 to 3. Every count is checked against the bytes
    // left, every slot, cell and pair must name existing rows, codes and reasons must be
    // known; on any failure the crosstable is left as it was. The display settings,
    // ranks and status text stay; the texts are rebuilt.
    bool load(tessel::stream& in);

    const tessel::string& get_text() const { return text; }
    const tessel::string& get_html() const { return html; }

    tessel::string status_text;  // shown under the table (the SPRT status)
    tessel::array<game_result_slot> game_slots;
    tessel::array<crosstable_row> rows;
    tessel::array<pair_result> pairs;
    crosstable_layout crosstable_type = crosstable_layout::compact;
    crosstable_summary crosstable_compact_type = crosstable_summary::score;
    crosstable_sort crosstable_sort_type = crosstable_sort::winrate;
    bool show_anomalies = false;
    bool team_match = false;
    int32_t recorded_games = 0;
    int32_t total_games = 0;
    int32_t round = -1;
    int32_t total_rounds = -1;
    tessel::string text;
    tessel::string html;
    tessel::string description;

private:
    pair_result& pair_of(int32_t white, int32_t black);
    void withdraw(game_result_slot& slot);

    tessel::hash_map<uint64_t, int32_t> m_pair_index;  // (white << 32) | black -> index in pairs
    int32_t m_hold = 0;
    bool m_stale = false;
};

}  // namespace orvane
