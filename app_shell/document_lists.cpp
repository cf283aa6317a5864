// Each tab's document lists: a PGN list (ui_pgn) and an EPD list (ui_epd) that show a
// file's or a pasted text's games and positions. They are pages of the bottom dock's
// "PGN" and "EPD" tabs and of the tab's own button, so each shows only while both are
// selected. Choosing an entry loads that game or position into the tab.
#include "app_shell/main_layout.h"

#include "chess/epd_record.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/layout.h"
#include "framework/ui/tab_dock.h"
#include "games/game_controller.h"
#include "games/game_view.h"
#include "tools/ui_analysis.h"
#include "views/ui_board.h"
#include "views/ui_epd.h"
#include "views/ui_pgn.h"

#include <limits>

using namespace tessel;

namespace orvane {

namespace {

// The bytes of entry `index` of the list's file; false when it has no such entry or
// the read fails.
bool read_entry(ui_record_list& list, int32_t index, array<char>& bytes)
{
    indexed_file* f = list.file();
    if (!f || index < 0)
        return false;
    rw_mutex::read_lock guard(f->index_lock);
    const file_extent e = f->extent(uint64_t(index));
    if (!e.valid || e.length < 0 || e.length > std::numeric_limits<int32_t>::max() - 1)
        return false;
    // clone_stream hands over a reference of its own.
    strong_ref<stream> in = strong_ref<stream>::adopt(f->clone_stream());
    if (!in)
        return false;
    bytes.resize(int32_t(e.length));
    const bool ok = in->seek(e.offset, stream::from_start) && stream::read_exact(*in, bytes.data, bytes.count);
    in->close();
    return ok;
}

// The tab whose list raised the notification, held while the entry loads, and the
// entry's bytes; null when there is no such tab, game or entry.
strong_ref<game_controller> chosen_entry(main_layout& ml, ui_record_list* list, int32_t index, array<char>& bytes)
{
    tab_record* record = ml.find_list_tab(list);
    if (!record || !record->controller || !record->controller->game || !read_entry(*list, index, bytes))
        return strong_ref<game_controller>();
    return record->controller;
}

}  // namespace

void main_layout::add_document_lists(tab_record& record)
{
    if (record.kind == tab_tournament)
        return;
    weak_ref self(this);
    strong_ref<ui_pgn> pgn = make_ref<ui_pgn>();
    strong_ref<ui_epd> epd = make_ref<ui_epd>();
    // The lists' loads are scheduler tasks with their own small budget.
    pgn->scheduler = scheduler.get();
    epd->scheduler = scheduler.get();
    pgn->open_record = delegate<void(ui_record_list*, int32_t)>([self](ui_record_list* list, int32_t index) mutable {
        if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
            ml->load_pgn_game(list, index);
    });
    epd->open_record = delegate<void(ui_record_list*, int32_t)>([self](ui_record_list* list, int32_t index) mutable {
        if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
            ml->load_epd_position(list, index);
    });
    // The bottom dock's tabs: 0 "Analysis", 1 "PGN", 2 "EPD".
    place_dock_page(analysis_dock, 1, pgn.get(), tab_bar, record.button.get());
    place_dock_page(analysis_dock, 2, epd.get(), tab_bar, record.button.get());
    record.pgn_list = pgn;
    record.epd_list = epd;
}

void main_layout::remove_document_lists(tab_record& record)
{
    for (ui_record_list* list : {static_cast<ui_record_list*>(record.pgn_list.get()),
                                 static_cast<ui_record_list*>(record.epd_list.get())})
        if (list) {
            list->reset();
            list->remove_from_parent();
        }
    record.pgn_list.reset();
    record.epd_list.reset();
}

bool main_layout::load_document(tab_record& record, const string& file_name)
{
    const bool epd = path::from_string(file_name).extension().compare_nocase(string("epd")) == 0;
    ui_record_list* list = epd ? static_cast<ui_record_list*>(record.epd_list.get())
                               : static_cast<ui_record_list*>(record.pgn_list.get());
    if (!list)
        return false;
    show_document_page(epd ? 2 : 1);
    return list->open_file(file_name);
}

void main_layout::show_document_page(int32_t index)
{
    if (analysis_dock && index >= 0 && index < analysis_dock->tabs.count)
        analysis_dock->tabs.data[index]->click();
}

tab_record* main_layout::find_list_tab(const ui_record_list* list)
{
    for (tab_record& t : tabs)
        if (list && (static_cast<const ui_record_list*>(t.pgn_list.get()) == list ||
                     static_cast<const ui_record_list*>(t.epd_list.get()) == list))
            return &t;
    return nullptr;
}

// The tab shows the game's start: board, players, move list.
void main_layout::show_loaded_game(tab_record& record)
{
    game_controller* c = record.controller.get();
    pgn_game* g = c->game;
    c->position = g->start;
    c->cursor = 0;
    if (c->view) {
        const string names[2] = {g->white_name(), g->black_name()};
        for (int side = 0; side < 2; ++side) {
            c->view->set_player_name(side, (names[side].is_empty() ? string("?") : names[side]).view());
            c->view->set_clock(side, std::numeric_limits<double>::infinity());
        }
        c->view->board_set(c->position);
        c->view->moves_changed();
    }
    if (ui_board* b = dynamic_cast<ui_board*>(record.board_view.get())) {
        b->clear_last_move();
        b->clear_marks();
        b->redraw();
    }
    c->update_material();
    // The graphs of the loaded game, from its comments.
    c->rebuild_graphs();
    // The analysis engines start a new game at the loaded game's position.
    if (analysis_view && current_tab.get() == c) {
        analysis_view->new_game();
        analysis_view->schedule_update();
    }
    show_book_position();
}

void main_layout::load_pgn_game(ui_record_list* list, int32_t index)
{
    array<char> bytes;
    strong_ref<game_controller> hold = chosen_entry(*this, list, index, bytes);
    if (!hold)
        return;
    string error;
    // A game read from a file keeps the tags it has: no ECO classification replaces
    // its "ECO" and "Opening", then or for the moves added to it later.
    const eco_tree* classifier = hold->game->eco;
    hold->game->eco = nullptr;
    if (!hold->game->parse(bytes.data, bytes.data + bytes.count, &error))
        log_printf_level(5, "error: %s", error.c_str());
    hold->game->eco = classifier;
    if (tab_record* record = find_tab(hold.get()))
        show_loaded_game(*record);
}

void main_layout::load_epd_position(ui_record_list* list, int32_t index)
{
    array<char> bytes;
    strong_ref<game_controller> hold = chosen_entry(*this, list, index, bytes);
    if (!hold)
        return;
    epd_record epd;
    string error;
    if (!epd.parse(bytes.data, bytes.data + bytes.count, &error)) {
        log_printf_level(5, "error: %s", error.c_str());
        return;
    }
    char fen[128];
    *epd.position.get_fen(fen, false) = 0;
    string_builder text;
    if (!epd.id.is_empty()) {
        // The id is the file's text: quotes and backslashes escaped, so it stays one tag.
        text.append_cstr("[Event \"");
        for (const char* p = epd.id.c_str(); *p; ++p) {
            if (*p == '"' || *p == '\\')
                text.append_cstr("\\");
            text.append_bytes(p, 1);
        }
        text.append_cstr("\"]\n");
    }
    text.appendf("[FEN \"%s\"]\n", fen);
    text.append_cstr("[SetUp \"1\"]\n");
    const text_ref t = text.view();
    if (!hold->game->parse(t.text, t.text + t.length, &error))
        log_printf_level(5, "error: %s", error.c_str());
    if (tab_record* record = find_tab(hold.get()))
        show_loaded_game(*record);
}

}  // namespace orvane
