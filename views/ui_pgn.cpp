/*
 * A record list for PGN files, built on an eight-column layout and a pgn_file reader. Each entry
 * is read by parsing only its tag section and interning seven tag values into ids, and
 * display_text rewrites the draw result for display.
 */
#include "views/ui_pgn.h"

#include "chess/indexed_file.h"
#include "chess/pgn_game.h"

namespace orvane {

using namespace tessel;

namespace {

constexpr list_column pgn_columns[8] = {
    {"#", 3, 0, 0},     {"White", 8, 1, 0}, {"Black", 8, 1, 0}, {"Result", 2, 1, 1},
    {"Date", 4, 1, 1},  {"Round", 2, 1, 1}, {"Event", 8, 1, 0}, {"Site", 8, 1, 0},
};
constexpr const char* record_tags[7] = {"White", "Black", "Result", "Date", "Round", "Event", "Site"};

}  // namespace

ui_pgn::ui_pgn() : ui_record_list(pgn_columns, 8) {}

strong_ref<indexed_file> ui_pgn::make_reader() const { return make_ref<pgn_file>(); }

void ui_pgn::read_entry(const char* begin, const char* end, int32_t* ids)
{
    // Only the tag section is read; a game whose tags do not parse keeps "?" where
    // nothing was read.
    pgn_game game;
    game.parse_headers(begin, end, nullptr);
    for (int32_t k = 0; k < 7; ++k) {
        const string* v = game.tag(record_tags[k]);
        // For the date, the UTCDate tag wins when it is present; a missing tag leaves the id at 0.
        if (k == 3 && game.tag("UTCDate"))
            v = game.tag("UTCDate");
        ids[k] = v ? intern(v->view()) : 0;
    }
}

void ui_pgn::display_text(int32_t column, std::string& text) const
{
    // Column 3 is Result, and a draw is shown with the same text the move list uses for its draw
    // result.
    if (column == 3 && text == "1/2-1/2")
        text = "\xC2\xBD-\xC2\xBD";
}

}  // namespace orvane
