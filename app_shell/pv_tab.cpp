/*
 * Shows a principal variation in a new tab of its own. pv_pgn_text renders the start position and
 * moves as PGN move text. open_pv_tab opens a numbered tab, shows page 1 and pastes that text into
 * the tab's PGN list.
 */
#include "app_shell/pv_tab.h"

#include "app_shell/main_layout.h"
#include "framework/core/string_builder.h"
#include "games/game_controller.h"
#include "views/ui_pgn.h"

using namespace tessel;

namespace orvane {

namespace {

// "pv%u" numbers run on for the whole program, whichever window opens the tab.
uint32_t pv_counter = 0;

}  // namespace

// SetUp and FEN headers are added only when the start differs from the standard position. The
// moves are written in SAN, each followed by a space, and the text stops at the first illegal
// move. Null moves give headers only.
string pv_pgn_text(const board& start, const move* moves, int32_t count)
{
    string_builder text;
    board standard;
    standard.set_start_position();
    if (!start.same_position(standard)) {
        char fen[128];
        *start.get_fen(fen, false) = 0;
        text.appendf("[SetUp \"1\"]\n[FEN \"%s\"]\n", fen);
    }
    board b = start;
    for (int32_t i = 0; i < count && moves; ++i) {
        if (!b.is_legal(moves[i]))
            break;
        char san[32];
        char* end = b.move_to_san(san, moves[i]);
        text.append_bytes(san, int32_t(end - san));
        text.append_cstr(" ");
        b.make_move(moves[i]);
    }
    return string::from_text_ref(text.view());
}

void main_layout::open_pv_tab(const board& start, const move* moves, int32_t count)
{
    // Titles run pv0, pv1, and so on.
    const string title = string::format("pv%u", pv_counter++);
    strong_ref<game_controller> c = open_tab(title, string(), tab_principal_variation, nullptr);
    tab_record* record = find_tab(c.get());
    if (record && record->pgn_list) {
        show_document_page(1);
        record->pgn_list->paste_text(pv_pgn_text(start, moves, count));
    }
}

}  // namespace orvane
