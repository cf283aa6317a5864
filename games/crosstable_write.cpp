// The crosstable's renderer: the plain-text table and the HTML page, built from the
// same cells. Every cell text is formatted once into a pool; the plain text pads the
// cells to their column's width in code points, the HTML escapes them.
#include "chess/result_reason.h"
#include "framework/core/string_builder.h"
#include "games/crosstable.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// The page head: its styles, then the opening of the table and of its header row. write puts it
// first on every page, even one without rows, and the header cells follow straight after it.
const char html_head[] =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\nbody {\nfont-family: Arial, sans-serif;\n"
    "color: #333;\nbackground-color: #ffffff;\ntext-align: left;\npadding: 20px;\n}\ntable {\nborder-collapse: "
    "collapse;\n}\nthead {\nborder-block-end: 2px solid;\nbackground: whitesmoke;\n}\nth,\ntd {\nwhite-space: "
    "nowrap;\nborder: 1px solid lightgrey;\npadding: 0.25rem 0.75rem;\n}\n</style>\n</head>\n<body>\n<table>\n"
    "<thead>\n<tr>";
// Closes the page. It goes last, after the footer, or right after the head when there are no rows.
const char html_tail[] = "</body>\n</html>\n";

// Column kinds in the order the fixed columns are laid out. One col_opponent entry is pushed for
// each opponent or round column.
enum column_kind : uint8_t {
    col_number,
    col_name,
    col_points,
    col_percent,
    col_buchholz,
    col_elo,
    col_error,
    col_wld,
    col_anomaly,
    col_opponent,
};

// Columns whose cells are padded on the left (right-aligned numbers).
bool padded_left(column_kind k) { return k != col_name && k != col_wld && k != col_opponent; }

// Where a cell sits in the pool: its byte offset and byte length. Its width in code points is what
// the plain-text padding uses.
struct span {
    int32_t offset;
    int32_t length;
    int32_t width;  // code points
};

// Counts every byte except those of the form 10xxxxxx. For example "é" (0xC3 0xA9) counts as one.
int32_t code_points(const char* p, int32_t n)
{
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        count += (uint8_t(p[i]) & 0xC0) != 0x80;
    return count;
}

// The pool of cell texts: each cell is appended, then closed into a span.
struct cell_pool {
    string_builder text;
    // Offset where the cell now being written began.
    int32_t start = 0;

    // The span runs from start to the current end of the text, and start then moves to that end.
    // Cells must be closed in the order they are written. Closing with nothing appended gives a
    // zero-length cell.
    span close()
    {
        int32_t end = text.length();
        span s{start, end - start, code_points(text.text.data + start, end - start)};
        start = end;
        return s;
    }
    // write takes views only after every cell has been appended, so the pool text no longer
    // changes under them.
    text_ref view(const span& s) { return text_ref::from_chars(text.text.data + s.offset, s.length); }
};

// Writes n spaces from a 32-space buffer, in chunks of at most 32. A zero or negative n writes
// nothing.
void append_spaces(string_builder& out, int32_t n)
{
    static const char spaces[] = "                                ";
    while (n > 0) {
        int32_t k = n < 32 ? n : 32;
        out.append_bytes(spaces, k);
        n -= k;
    }
}

// "#" of a team match, and its opponent headers: 'A' or 'B' and the place in the half.
void append_team_number(string_builder& out, int32_t position, int32_t count)
{
    // With count 8, positions 0..3 give A1..A4 and positions 4..7 give B1..B4. With an odd count
    // the extra player falls in the B half.
    int32_t half = count / 2;
    if (position < half)
        out.appendf("%c%d", 'A', position + 1);
    else
        out.appendf("%c%d", 'B', position - half + 1);
}

// Writes for example "[1 disconnect, 2 time losses]". When all three counts are zero it writes
// nothing and the cell stays empty.
void append_anomalies(string_builder& out, const crosstable_row& row)
{
    if (row.disconnects == 0 && row.time_losses == 0 && row.illegal_moves == 0)
        return;
    out.append_cstr("[");
    bool first = true;
    // Skips a zero count, puts ", " before every item but the first, and adds the plural ending
    // only when the count is above 1.
    auto item = [&](int32_t n, const char* what, const char* plural) {
        if (n == 0)
            return;
        if (!first)
            out.append_cstr(", ");
        first = false;
        out.appendf("%d %s%s", n, what, n > 1 ? plural : "");
    };
    item(row.disconnects, "disconnect", "s");
    item(row.time_losses, "time loss", "es");
    item(row.illegal_moves, "illegal move", "s");
    out.append_cstr("]");
}

}  // namespace

// Formats every header and cell once into one pool, measures each column's width in code points,
// then writes the padded plain text and the HTML table from the same spans, and ends both with the
// same footer. cell_limit is how many games an opponent cell may hold before a summary replaces
// its result string.
void crosstable::write(string_builder& text_out, string_builder& html_out, int32_t cell_limit)
{
    text_out.clear();
    html_out.clear();
    html_out.append_bytes(html_head, int32_t(sizeof html_head - 1));
    // No rows: the HTML gets only its head and tail, and the text output stays empty.
    if (rows.count == 0) {
        html_out.append_bytes(html_tail, int32_t(sizeof html_tail - 1));
        return;
    }
    if (cell_limit < 1) {
        // The default limit is 2000 divided by the player count, but at least 10. For example, 50
        // players give 40, and 300 players give 6, which is raised to 10.
        int32_t spread = 2000 / (rows.count > 1 ? rows.count : 1);
        cell_limit = spread > 10 ? spread : 10;
    }
    // The compact layout always uses 5, whatever was passed in.
    if (crosstable_type == crosstable_layout::compact)
        cell_limit = 5;

    array<crosstable_entry> entries;
    // entries come back in ranked order. position_of_row maps a row index to its place in that
    // order, so Swiss cells can name opponents by rank number.
    rank_entries(entries);
    const int32_t n = entries.count;
    array<int32_t> position_of_row;
    position_of_row.resize(n);
    for (int32_t p = 0; p < n; ++p)
        position_of_row[entries[p].row] = p;
    const bool swiss = round >= 0;

    // Swiss: each row's recorded games in game-number order, flattened.
    array<int32_t> game_start, games_of_row;
    int32_t most_games = 0;
    if (swiss) {
        // A counting sort. game_start[r + 1] first counts the games of row r, and the prefix sum
        // below turns those counts into start offsets. Only slots with a result and with both
        // player indices below n are counted.
        game_start.resize_fill(n + 1, 0);
        for (const game_result_slot& s : game_slots)
            if (s.result_code != 0 && uint32_t(s.white) < uint32_t(n) && uint32_t(s.black) < uint32_t(n)) {
                game_start[s.white + 1]++;
                game_start[s.black + 1]++;
            }
        for (int32_t r = 0; r < n; ++r) {
            // Read before the prefix sum adds into it, so it is the largest per-row count.
            most_games = game_start[r + 1] > most_games ? game_start[r + 1] : most_games;
            game_start[r + 1] += game_start[r];
        }
        games_of_row.resize(game_start[n]);
        array<int32_t> fill;
        // fill starts as a copy of the first n offsets and serves as a write cursor for each row.
        // Because slots are scanned in index order, each row's games stay in game-number order.
        fill.assign(game_start.data, n);
        for (int32_t g = 0; g < game_slots.count; ++g) {
            const game_result_slot& s = game_slots[g];
            if (s.result_code != 0 && uint32_t(s.white) < uint32_t(n) && uint32_t(s.black) < uint32_t(n)) {
                games_of_row[fill[s.white]++] = g;
                games_of_row[fill[s.black]++] = g;
            }
        }
    }

    array<column_kind> columns;
    for (column_kind k : {col_number, col_name, col_points, col_percent})
        columns.push(k);
    if (swiss)
        columns.push(col_buchholz);
    for (column_kind k : {col_elo, col_error, col_wld})
        columns.push(k);
    if (show_anomalies)
        columns.push(col_anomaly);
    // The index of the first opponent column. Opponent column c is then number k = c -
    // fixed_columns.
    const int32_t fixed_columns = columns.count;
    int32_t opponent_columns = 0;
    // The simple layout has no opponent columns at all.
    if (crosstable_type != crosstable_layout::simple) {
        if (swiss) {
            // One column per round; a round count beyond what any player could have
            // played only adds empty columns, so it is cut there.
            int32_t cap = most_games > n ? most_games : n;
            // For example, total_rounds 9, most_games 7 and n 6 give a cap of 7, so 7 round
            // columns. A negative total_rounds gives none.
            opponent_columns = total_rounds < 0 ? 0 : total_rounds < cap ? total_rounds : cap;
        } else {
            // Round robin: one column for each ranked player, the row's own player included.
            opponent_columns = n;
        }
    }
    for (int32_t k = 0; k < opponent_columns; ++k)
        columns.push(col_opponent);
    const int32_t column_count = columns.count;

    // Headers are closed into the pool first, then cells row by row. Cell (p, c) is therefore
    // cells[p * column_count + c].
    cell_pool pool;
    array<span> headers;
    for (int32_t c = 0; c < column_count; ++c) {
        switch (columns[c]) {
        case col_number: pool.text.append_cstr("#"); break;
        case col_name: pool.text.append_cstr("Name"); break;
        case col_points: pool.text.append_cstr("Points"); break;
        case col_percent: pool.text.append_cstr("%"); break;
        case col_buchholz: pool.text.append_cstr("Bu"); break;
        case col_elo: pool.text.append_cstr("Elo"); break;
        case col_error: pool.text.append_cstr("+/-"); break;
        case col_wld: pool.text.append_cstr("W-L-D"); break;
        // The anomaly column gets an empty header.
        case col_anomaly: break;
        case col_opponent: {
            int32_t k = c - fixed_columns;
            if (swiss)
                pool.text.appendf("R%d", k + 1);
            else if (team_match)
                append_team_number(pool.text, k, n);
            else
                pool.text.appendf("%d", k + 1);
            break;
        }
        }
        headers.push(pool.close());
    }

    array<span> cells;
    cells.grow(n * column_count);
    for (int32_t p = 0; p < n; ++p) {
        const crosstable_entry& e = entries[p];
        const crosstable_row& row = rows[e.row];
        // With exactly two players, the second row shows "--" in place of its Elo and error.
        bool second_of_two = n == 2 && p == 1;
        string_builder& out = pool.text;
        for (int32_t c = 0; c < column_count; ++c) {
            switch (columns[c]) {
            case col_number:
                if (team_match)
                    append_team_number(out, p, n);
                else
                    out.appendf("%d", p + 1);
                break;
            case col_name: out.append(row.name); break;
            // The trailing space belongs to the cell and counts in its width, as it does in the
            // other numeric cells.
            case col_points: out.appendf("%0.1lf/%d ", e.points, e.games); break;
            // Adding 0.000001 keeps a row with zero games from dividing by zero; it prints 0.0.
            case col_percent: out.appendf("%0.1lf ", e.points * 100 / (e.games + 0.000001)); break;
            case col_buchholz: out.appendf("%0.1lf ", e.buchholz); break;
            case col_elo:
                if (second_of_two)
                    out.append_cstr("-- ");
                else if (!std::isnan(e.elo))
                    out.appendf("%+0.1lf ", std::fabs(e.elo) < 0.05 ? 0.0 : e.elo);
                break;
            case col_error:
                if (second_of_two)
                    out.append_cstr("-- ");
                else if (std::isfinite(e.error))
                    out.appendf("%0.1lf ", e.error);
                break;
            case col_wld: out.appendf("+%d-%d=%d ", row.wins, row.losses, row.draws); break;
            case col_anomaly: append_anomalies(out, row); break;
            case col_opponent: {
                int32_t k = c - fixed_columns;
                if (swiss) {
                    int32_t first = game_start[e.row];
                    // This row has fewer recorded games than the round number, so the cell is
                    // three spaces.
                    if (k >= game_start[e.row + 1] - first) {
                        out.append_cstr("   ");
                        break;
                    }
                    const game_result_slot& s = game_slots[games_of_row[first + k]];
                    bool white = s.white == e.row;
                    uint8_t won = white ? result_white_wins : result_black_wins;
                    // The sign comes from the result as seen from this row's colour. The opponent
                    // is shown by rank number plus the colour played: for example "+3w" is a win
                    // with White against the player ranked third.
                    char sign = s.result_code == result_draw ? '=' : s.result_code == won ? '+' : '-';
                    out.appendf("%c%d%c", sign, position_of_row[white ? s.black : s.white] + 1, white ? 'w' : 'b');
                    break;
                }
                // Round robin: column k is the k-th ranked player. With no cell for that pair, the
                // cell stays empty.
                const opponent_cell* cell = row.cell(entries[k].row);
                if (!cell)
                    break;
                // More games than cell_limit: a summary in the chosen style replaces the result
                // string.
                if (cell->games_played > cell_limit) {
                    switch (crosstable_compact_type) {
                    case crosstable_summary::score:
                        out.appendf("%0.1lf%%", cell->scored_points * 100 / (cell->games_played + 0.000001));
                        break;
                    case crosstable_summary::points: out.appendf("%0.1lf ", cell->scored_points); break;
                    case crosstable_summary::wld:
                        out.appendf("+%d-%d=%d", cell->wins, cell->losses, cell->draws);
                        break;
                    }
                } else {
                    // Otherwise the cell holds the per-game result characters as stored.
                    out.append_bytes(cell->results.data, cell->results.count);
                }
                break;
            }
            }
            cells.push(pool.close());
        }
    }

    array<int32_t> widths;
    widths.resize(column_count);
    for (int32_t c = 0; c < column_count; ++c) {
        int32_t w = headers[c].width;
        // Name cells are measured one wider than their text, and the name column also gets a gap
        // of two rather than one.
        int32_t extra = columns[c] == col_name ? 1 : 0;
        for (int32_t p = 0; p < n; ++p) {
            int32_t cw = cells[p * column_count + c].width + extra;
            w = cw > w ? cw : w;
        }
        widths[c] = w;
    }

    // Plain text.
    int32_t line_length = 0;
    for (int32_t c = 0; c < column_count; ++c) {
        int32_t gap = columns[c] == col_name ? 2 : 1;
        text_out.append_text_ref(pool.view(headers[c]));
        append_spaces(text_out, widths[c] - headers[c].width + gap);
        line_length += widths[c] + gap;
    }
    text_out.append_cstr("\n");
    for (int32_t i = 0; i < line_length; ++i)
        text_out.append_bytes("-", 1);
    text_out.append_cstr("\n");
    for (int32_t p = 0; p < n; ++p) {
        for (int32_t c = 0; c < column_count; ++c) {
            const span& s = cells[p * column_count + c];
            int32_t pad = widths[c] - s.width;
            int32_t gap = columns[c] == col_name ? 2 : 1;
            // Numeric columns pad before the text, so they line up on the right. Name, W-L-D and
            // opponent columns pad after it.
            if (padded_left(columns[c])) {
                append_spaces(text_out, pad);
                text_out.append_text_ref(pool.view(s));
                append_spaces(text_out, gap);
            } else {
                text_out.append_text_ref(pool.view(s));
                append_spaces(text_out, pad + gap);
            }
        }
        text_out.append_cstr("\n");
    }
    text_out.append_cstr("\n");

    // HTML.
    for (int32_t c = 0; c < column_count; ++c) {
        html_out.append_cstr(columns[c] == col_name ? "<td>" : "<td align=\"center\">");
        html_out.append_html(pool.view(headers[c]), false);
        html_out.append_cstr("</td>");
    }
    html_out.append_cstr("</tr>\n</thead>\n<tbody>\n");
    for (int32_t p = 0; p < n; ++p) {
        // Odd rows are shaded, so the rows alternate.
        html_out.append_cstr(p % 2 == 0 ? "<tr>" : "<tr style=\"background-color:aliceblue\">");
        for (int32_t c = 0; c < column_count; ++c) {
            const span& s = cells[p * column_count + c];
            // An empty cell becomes a self-closing td, with no text inside.
            if (s.length == 0) {
                html_out.append_cstr("<td/>");
            } else if (columns[c] == col_name) {
                // The name is the row's header cell.
                html_out.append_cstr("<th>").append_html(pool.view(s), false).append_cstr("</th>");
            } else {
                html_out.append_cstr(padded_left(columns[c]) ? "<td align=\"right\">" : "<td>");
                html_out.append_html(pool.view(s), false).append_cstr("</td>");
            }
        }
        html_out.append_cstr("</tr>\n");
    }
    html_out.append_cstr("</tbody>\n</table>\n<br>\n");

    // Footer.
    int32_t all_draws = 0;
    for (const crosstable_row& r : rows)
        all_draws += r.draws;
    double drawn = all_draws / 2.0;
    string_builder footer;
    if (swiss)
        footer.appendf("round %d/%d, ", round, total_rounds);
    footer.appendf("%d/%d games, %0.0lf%% draws", recorded_games, total_games,
                   drawn * 100 / (recorded_games > 1 ? recorded_games : 1));
    footer.append(description).append_cstr("\n").append(status_text);
    if (team_match) {
        double team_a = 0, team_b = 0;
        for (int32_t p = 0; p < n; ++p)
            (p < n / 2 ? team_a : team_b) += entries[p].points;
        footer.appendf("\nTeam A: %0.1lf points\n", team_a);
        footer.appendf("Team B: %0.1lf points\n", team_b);
    }
    // The same footer text ends both outputs, escaped for the HTML.
    text_ref f = footer.view();
    text_out.append_text_ref(f);
    html_out.append_html(f, true);
    html_out.append_bytes(html_tail, int32_t(sizeof html_tail - 1));
}

}  // namespace orvane
