/*
 * Keeps tournament results three ways at once: a slot per game number, a pair_result per ordered
 * (white, black) pair, and per-row counters with per-opponent cells. add_result and withdraw
 * update all three together through pair_of and count_game. Each slot remembers where its code and
 * result characters were placed, so a replayed game overwrites them in place. Every change ends in
 * rebuild, which renders the texts unless rebuilds are held. rank_entries derives points, rates
 * and tie-breaks and writes each row's rank, which standings then uses to order the swiss
 * standings.
 */
#include "games/crosstable.h"

#include "chess/result_reason.h"
#include "framework/core/string_builder.h"
#include "games/elo.h"
#include "games/swiss_pairing.h"

#include <algorithm>

using namespace tessel;

namespace orvane {

namespace {

// What a result gives the white and the black player.
double white_share(uint8_t code) { return code == result_white_wins ? 1.0 : code == result_black_wins ? 0.0 : 0.5; }

// White goes in the upper 32 bits and black in the lower. The uint32_t casts keep a negative
// number from spreading sign bits into the other half. Order matters: (1, 2) and (2, 1) are
// different keys.
uint64_t pair_key(int32_t white, int32_t black) { return uint64_t(uint32_t(white)) << 32 | uint32_t(black); }

// Adds (sign 1) or takes back (sign -1) one game of `row` against `opponent`.
void count_game(crosstable_row& row, bool white_row, int32_t opponent, uint8_t code, uint8_t reason, int sign,
                int32_t& char_pos)
{
    // A withdrawal always reaches an existing cell here, because the result it reverses created
    // that cell.
    opponent_cell& cell = row.cell_for(opponent);
    bool won = (white_row && code == result_white_wins) || (!white_row && code == result_black_wins);
    bool drawn = code == result_draw;
    // Anything neither won nor drawn counts as lost; add_result only lets codes 1 to 3 in.
    bool lost = !won && !drawn;
    cell.games_played += sign;
    cell.scored_points += sign * (won ? 1.0 : lost ? 0.0 : 0.5);
    row.wins += sign * won;
    row.losses += sign * lost;
    row.draws += sign * drawn;
    cell.wins += sign * won;
    cell.losses += sign * lost;
    cell.draws += sign * drawn;
    // Only the row's own forfeits count. For the white row, only reason_white_time_forfeit adds to
    // time_losses.
    uint8_t disconnect = white_row ? reason_white_disconnects : reason_black_disconnects;
    uint8_t time_loss = white_row ? reason_white_time_forfeit : reason_black_time_forfeit;
    uint8_t illegal = white_row ? reason_white_illegal_move : reason_black_illegal_move;
    row.disconnects += sign * (reason == disconnect);
    row.time_losses += sign * (reason == time_loss);
    row.illegal_moves += sign * (reason == illegal);
    // A withdrawal turns the game's character into '.', so the game keeps its place in the cell.
    char mark = sign < 0 ? '.' : won ? '1' : drawn ? '=' : '0';
    // A known position is overwritten in place; otherwise the character is appended and its index
    // saved in char_pos. For example, a first result pushes at 0, remove_result writes '.' at 0,
    // and the replay writes its mark at 0 again.
    if (char_pos >= 0 && char_pos < cell.results.count)
        cell.results[char_pos] = mark;
    else
        char_pos = cell.results.push(mark);
}

// Keeps index, name, seed and rank; only the results are cleared.
void zero_row(crosstable_row& row)
{
    row.illegal_moves = row.time_losses = row.disconnects = 0;
    row.wins = row.losses = row.draws = 0;
    row.cells.clear();
    row.cell_of.clear();
}

}  // namespace

const opponent_cell* crosstable_row::cell(int32_t opponent) const
{
    int32_t at = cell_of.find(opponent);
    return at >= 0 ? &cells[cell_of[at].value] : nullptr;
}

opponent_cell& crosstable_row::cell_for(int32_t opponent)
{
    bool inserted = false;
    int32_t at = cell_of.find_or_insert(opponent, &inserted);
    if (inserted) {
        // The new map entry points at cells.count before the emplace, which is the index the new
        // cell takes.
        cell_of[at].value = cells.count;
        cells.emplace().opponent = opponent;
    }
    return cells[cell_of[at].value];
}

int32_t crosstable::add_player(const string& name, bool seed)
{
    // Names must be unique, because find_player returns only the first match of its linear search.
    if (name.is_empty() || find_player(name) >= 0)
        return -1;
    crosstable_row& row = rows.emplace();
    row.index = rows.count - 1;
    row.name = name;
    row.seed = seed;
    return row.index;
}

int32_t crosstable::find_player(const string& name) const
{
    for (int32_t i = 0; i < rows.count; ++i)
        if (rows[i].name.equals(name))
            return i;
    return -1;
}

string crosstable::player_name(int32_t i) const { return i >= 0 && i < rows.count ? rows[i].name : string(); }

crosstable_row crosstable::player_row(int32_t i) const { return i >= 0 && i < rows.count ? rows[i] : crosstable_row(); }

void crosstable::rename_player(int32_t i, const string& name)
{
    if (i < 0 || i >= rows.count)
        return;
    rows[i].name = name;
    rebuild();
}

void crosstable::truncate(int32_t n)
{
    // An n equal to the row count leaves everything as it is. Otherwise all results are cleared,
    // because they may name dropped rows.
    if (n < 0 || n >= rows.count)
        return;
    rows.resize(n);
    clear_results();
}

void crosstable::clear_results()
{
    game_slots.clear();
    pairs.clear();
    m_pair_index.clear();
    for (crosstable_row& row : rows)
        zero_row(row);
    recorded_games = 0;
    rebuild();
}

pair_result& crosstable::pair_of(int32_t white, int32_t black)
{
    // The pairs may have been filled from outside (a load): index them again then.
    if (m_pair_index.count() != pairs.count) {
        m_pair_index.clear();
        for (int32_t i = 0; i < pairs.count; ++i)
            m_pair_index.value_of(pair_key(pairs[i].white, pairs[i].black)) = i;
    }
    bool inserted = false;
    int32_t at = m_pair_index.find_or_insert(pair_key(white, black), &inserted);
    if (inserted) {
        m_pair_index[at].value = pairs.count;
        pair_result& p = pairs.emplace();
        p.white = white;
        p.black = black;
    }
    // The returned reference points into pairs, so it stays valid only until the next pair is
    // appended.
    return pairs[m_pair_index[at].value];
}

void crosstable::withdraw(game_result_slot& slot)
{
    // Reverses every counter that add_result raised for this slot. The pair's codes entry and the
    // slot's players and positions stay, so a replay with the same players overwrites them.
    uint8_t code = slot.result_code;
    uint8_t reason = slot.result_reason;
    recorded_games--;
    pair_result& p = pair_of(slot.white, slot.black);
    double share = white_share(code);
    p.white_points -= share;
    p.black_points -= 1.0 - share;
    p.game_count--;
    p.reason_counts[reason]--;
    count_game(rows[slot.white], true, slot.black, code, reason, -1, slot.white_pos);
    count_game(rows[slot.black], false, slot.white, code, reason, -1, slot.black_pos);
    slot.result_code = 0;
}

bool crosstable::add_result(int32_t game, int32_t white, int32_t black, uint8_t result_code, uint8_t result_reason)
{
    // The code must be 1 to 3 and the reason below reason_count.
    if (result_code < result_white_wins || result_code > result_draw || result_reason >= reason_count)
        return false;
    if (game < 0 || game > max_game_number || white < 0 || black < 0 || white >= rows.count ||
        black >= rows.count || white == black)
        return false;
    if (game >= game_slots.count)
        game_slots.resize(game + 1);
    game_result_slot& slot = game_slots[game];
    if (slot.result_code != 0)
        withdraw(slot);
    // This is also true for a fresh slot, whose players are -1.
    if (slot.white != white || slot.black != black) {
        // The kept places belong to another pairing's pair and cells.
        slot.pair_pos = slot.white_pos = slot.black_pos = -1;
    }
    slot.white = white;
    slot.black = black;
    slot.result_code = result_code;
    slot.result_reason = result_reason;
    recorded_games++;

    pair_result& p = pair_of(white, black);
    // For example, game 7 is recorded as 0 v 1, a white win, and then re-added as a draw. withdraw
    // takes the win out, and the draw writes code 3 and '=' into the same places.
    if (slot.pair_pos >= 0 && slot.pair_pos < p.codes.count)
        p.codes[slot.pair_pos] = result_code;
    else
        slot.pair_pos = p.codes.push(result_code);
    double share = white_share(result_code);
    p.white_points += share;
    p.black_points += 1.0 - share;
    p.game_count++;
    p.reason_counts[result_reason]++;
    count_game(rows[white], true, black, result_code, result_reason, 1, slot.white_pos);
    count_game(rows[black], false, white, result_code, result_reason, 1, slot.black_pos);
    rebuild();
    return true;
}

void crosstable::remove_result(int32_t game)
{
    if (game < 0 || game >= game_slots.count || game_slots[game].result_code == 0)
        return;
    withdraw(game_slots[game]);
    rebuild();
}

// Unlike the setters that follow, this one and set_round rebuild even when the value is unchanged.
void crosstable::set_total_games(int32_t n)
{
    total_games = n;
    rebuild();
}

void crosstable::set_round(int32_t r, int32_t total)
{
    round = r;
    total_rounds = total;
    rebuild();
}

void crosstable::set_team_match(bool flag)
{
    if (flag == team_match)
        return;
    team_match = flag;
    rebuild();
}

void crosstable::set_format(crosstable_layout type, crosstable_summary compact, crosstable_sort sort)
{
    if (type == crosstable_type && compact == crosstable_compact_type && sort == crosstable_sort_type)
        return;
    crosstable_type = type;
    crosstable_compact_type = compact;
    crosstable_sort_type = sort;
    rebuild();
}

void crosstable::set_show_anomalies(bool flag)
{
    if (flag == show_anomalies)
        return;
    show_anomalies = flag;
    rebuild();
}

void crosstable::release_rebuilds()
{
    // A release without a hold does nothing. Only the release that brings the count to zero
    // renders, and only if a change arrived in the meantime.
    if (m_hold > 0 && --m_hold == 0 && m_stale)
        rebuild();
}

void crosstable::rebuild()
{
    if (m_hold > 0) {
        m_stale = true;
        return;
    }
    m_stale = false;
    string_builder text_out, html_out;
    // A cell limit of 0 lets write pick the limit from the row count.
    write(text_out, html_out, 0);
    text = string::from_text_ref(text_out.view());
    html = string::from_text_ref(html_out.view());
}

void crosstable::rank_entries(array<crosstable_entry>& out)
{
    out.clear();
    out.resize(rows.count);
    for (int32_t i = 0; i < rows.count; ++i) {
        elo_estimate e = estimate_elo(rows[i].wins, rows[i].losses, rows[i].draws);
        // Points, games and tie-breaks start at zero and are summed below; the Elo figures come
        // from the row counters.
        out[i] = crosstable_entry{i, 0, 0, 0, e.elo, e.error, 0, 0, rows[i].seed};
    }
    for (const pair_result& p : pairs) {
        // Pairs that name missing rows are skipped.
        if (p.white < 0 || p.white >= rows.count || p.black < 0 || p.black >= rows.count)
            continue;
        out[p.white].points += p.white_points;
        out[p.white].games += p.game_count;
        out[p.black].points += p.black_points;
        out[p.black].games += p.game_count;
    }
    bool swiss = round >= 0;
    for (crosstable_entry& e : out) {
        // The tiny addend keeps a row without games at rate 0 instead of dividing by zero.
        e.rate = e.points / (e.games + 0.000001);
        // out is still in row order here, so out[c.opponent] is that opponent's entry. This loop
        // must therefore run before the sort.
        for (const opponent_cell& c : rows[e.row].cells) {
            if (c.opponent < 0 || c.opponent >= rows.count)
                continue;
            // Buchholz adds each met opponent's score once, taken from its counters, whatever the
            // number of games. Cells whose games were all withdrawn are left out.
            if (swiss && c.games_played > 0)
                e.buchholz += rows[c.opponent].wins + rows[c.opponent].draws / 2.0;
            double their_points = out[c.opponent].points;
            // For example, 2 wins and 1 draw against an opponent with 6 points add 2 * 6 + 1 * 6 /
            // 2 = 15.
            e.sonneborn_berger += c.wins * their_points + c.draws * their_points / 2;
        }
    }
    if (!team_match) {
        bool by_points = crosstable_sort_type == crosstable_sort::points;
        // stable_sort keeps row order among full ties. When not sorting by points, rate comes
        // first and points are never compared.
        std::stable_sort(out.begin(), out.end(), [by_points](const crosstable_entry& a, const crosstable_entry& b) {
            if (by_points && a.points != b.points)
                return a.points > b.points;
            if (a.rate != b.rate)
                return a.rate > b.rate;
            if (a.buchholz != b.buchholz)
                return a.buchholz > b.buchholz;
            return a.sonneborn_berger > b.sonneborn_berger;
        });
    }
    // Ranks come from the order before seeds move, so a seed keeps the rank its results earned.
    for (int32_t i = 0; i < out.count; ++i)
        rows[out[i].row].rank = i + 1;
    // Seeds go first, and each group keeps its ranked order.
    if (!team_match)
        std::stable_partition(out.begin(), out.end(), [](const crosstable_entry& e) { return e.seed; });
}

void crosstable::standings(array<swiss_standing>& out)
{
    array<crosstable_entry> entries;
    // Called for the row ranks it sets; the entries themselves are not used.
    rank_entries(entries);
    array<swiss_standing> by_row;
    by_row.resize(rows.count);
    for (int32_t i = 0; i < rows.count; ++i) {
        by_row[i].participant = i;
        // Points here come from the row counters, not from the pairs.
        by_row[i].points = rows[i].wins + rows[i].draws / 2.0;
    }
    // Slots are walked in game-number order, so each colour history is in game order. Fresh slots
    // with -1 players are skipped, but withdrawn ones are kept.
    for (const game_result_slot& s : game_slots) {
        if (s.white < 0 || s.black < 0 || s.white >= rows.count || s.black >= rows.count)
            continue;
        by_row[s.white].white_games++;
        by_row[s.white].colour_history.push(0);
        by_row[s.black].black_games++;
        by_row[s.black].colour_history.push(1);
    }
    // By rank, which ignores seeding: the order of the entries before the seeds moved.
    out.clear();
    out.resize(rows.count);
    // rank - 1 lies in 0..count-1 and is distinct per row, because rank_entries just gave the rows
    // the ranks 1 to count.
    for (int32_t i = 0; i < rows.count; ++i)
        out[rows[i].rank - 1] = static_cast<swiss_standing&&>(by_row[i]);
}

void crosstable::played_pairs(hash_set<uint64_t>& out) const
{
    out.clear();
    for (const game_result_slot& s : game_slots) {
        if (s.result_code == 0)
            continue;
        // The larger number goes in the upper half, so both colour orders of two players give one
        // key: 2 v 5 and 5 v 2 both give 5 << 32 | 2.
        int32_t hi = s.white > s.black ? s.white : s.black;
        int32_t lo = s.white > s.black ? s.black : s.white;
        out.find_or_insert(uint64_t(uint32_t(hi)) << 32 | uint32_t(lo));
    }
}

}  // namespace orvane
