/*
 * Builds and drives the live-game grid. ui_game_overview owns a horizontal root that holds a
 * vertical grid of fixed-height rows, and each row holds equal-width ui_game_thumbnail tiles, kept
 * in tiles row by row. Each frame, update first rebuilds the grid if the boards-per-row setting
 * has changed, then asks list_games for the running games and hands them to match_games.
 * match_games assigns games to tiles by their opaque id and copies each game's board and player
 * bar into its tile. A tile hides its board and bar instead of leaving the grid, so tiles never
 * move, and pressing a tile sends its game id out through open_game.
 */
#include "views/ui_game_overview.h"

#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/ui/layout.h"
#include "views/ui_board.h"
#include "views/ui_players.h"

#include <algorithm>
#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// Every layout starts from the unit rect and gets its real size later, from its parent layout or
// from fill_with_child.
layout_params params(int32_t spacing, int32_t margin, bool from_top)
{
    layout_params p;
    p.spacing = spacing;
    p.margin = margin;
    p.stack_from_top = from_top ? 1 : 0;
    p.r = rect{0, 0, 1, 1};
    return p;
}

// The common sizing of a view whose one child fills it.
void fill_with_child(widget& w)
{
    if (w.child_count() > 0)
        w.child(0)->set_size(w.width(), w.height());
}

}  // namespace

// --- tile ----------------------------------------------------------------------------

ui_game_thumbnail::ui_game_thumbnail(config_set* c) : config(c)
{
    flags |= flag_fill_window | flag_no_wheel;
    // Each tile takes its own strong reference to the configuration, and the destructor releases
    // it.
    if (config)
        config->add_ref();
    position.set_start_position();
}

ui_game_thumbnail::~ui_game_thumbnail()
{
    // The board was given a pointer to this tile's own position in build, so it is detached before
    // that member is destroyed.
    if (tile_board)
        tile_board->detach_position();
    if (config)
        config_set::release(config);
}

void ui_game_thumbnail::build()
{
    // Builds only once, so arrange can call this every time.
    if (child_count() > 0)
        return;
    strong_ref<layout> root = layout::vertical(params(0, 0, false));
    if (!root || !add_child(root.get()))
        return;
    ui_board_params bp;
    // The board is mouse-transparent and input-locked, so presses reach the tile's on_mouse_button
    // and the position can't be changed from the tile.
    bp.flags = flag_mouse_transparent;
    bp.position = &position;
    bp.config = config;
    strong_ref<ui_board> b = make_ref<ui_board>(bp);
    // Weights 7 and 2.25 give the board 7/9.25 of the tile's height (about 76%) and the bar the
    // rest.
    if (b && root->add(b.get(), size_weight(7.0f))) {
        tile_board = b.get();
        tile_board->set_input_locked(true);
    }
    players_params pp;
    pp.flags = flag_mouse_transparent;
    pp.clocks[0] = pp.clocks[1] = INFINITY;
    strong_ref<ui_players> bar = make_ref<ui_players>(pp);
    if (bar && root->add(bar.get(), size_weight(2.25f))) {
        players = bar.get();
        players->arrange();
        players->update_eval_labels(true);
    }
    // A new tile starts hidden, and match_games shows it once a game is assigned.
    set_shown(false);
}

void ui_game_thumbnail::arrange()
{
    build();
    fill_with_child(*this);
    layout_children();
}

void ui_game_thumbnail::on_resize(const rect&) { fill_with_child(*this); }

void ui_game_thumbnail::on_mouse_button(int32_t button, uint8_t state)
{
    if (button == 1 && state != 0)
        pressed(game);
}

void ui_game_thumbnail::set_shown(bool shown)
{
    widget* parts[] = {tile_board, players};
    for (widget* w : parts) {
        if (!w)
            continue;
        // Showing brings hide_count to exactly 0 and hiding brings it to exactly 1, whatever it
        // was before. E.g. hiding at -2 adds 3, and showing at 3 adds -3.
        if (shown && w->hide_count > 0)
            w->change_hide_count(-w->hide_count);
        else if (!shown && w->hide_count <= 0)
            w->change_hide_count(1 - w->hide_count);
    }
}

// Only the board is checked, so a tile whose board failed to build counts as hidden.
bool ui_game_thumbnail::is_shown() const { return tile_board && tile_board->hide_count <= 0; }

void ui_game_thumbnail::show_game(const overview_game& g)
{
    if (tile_board && g.board)
        tile_board->copy_from(*g.board);
    if (players && g.players)
        players->mirror(*g.players);
}

// --- overview ------------------------------------------------------------------------

ui_game_overview::ui_game_overview(config_set* c) : config(c)
{
    // Frame callbacks make update run every frame, which keeps the tiles in step with the games.
    set_wants_frames(true);
    flags |= flag_fill_window;
    if (config)
        config->add_ref();
}

ui_game_overview::~ui_game_overview()
{
    if (config)
        config_set::release(config);
}

int32_t ui_game_overview::wanted_boards_per_row() const
{
    // Without a configuration the current count stands. A configured value is clamped to 2..8, so
    // 1 gives 2 and 12 gives 8.
    if (!config || !config->appearance)
        return boards_per_row;
    return std::clamp(config->appearance->boards_per_row, 2, 8);
}

void ui_game_overview::build()
{
    if (child_count() > 0)
        return;
    // tiles holds raw pointers into the child tree, so they are dropped before rebuilding.
    tiles.clear();
    grid = nullptr;
    strong_ref<layout> root = layout::horizontal(params(4, 5, false));
    if (!root || !add_child(root.get()))
        return;
    strong_ref<layout> g = layout::vertical(params(4, 5, true));
    if (!g || !root->add(g.get(), size_weight(1.0f)))
        return;
    grid = g.get();
    // The press handler holds only a weak reference, so tiles don't keep the overview alive, and a
    // press after the overview is gone does nothing.
    weak_ref self(this);
    for (int32_t r = 0; r < row_count; ++r) {
        strong_ref<layout> row = layout::horizontal(params(4, 5, false));
        // Rows are a fixed 320 px high. A row or tile that fails to be added is skipped, so tiles
        // may hold fewer than 16 times boards_per_row.
        if (!row || !grid->add(row.get(), size_px(320)))
            continue;
        for (int32_t i = 0; i < boards_per_row; ++i) {
            strong_ref<ui_game_thumbnail> tile = make_ref<ui_game_thumbnail>(config);
            if (!tile || !row->add(tile.get(), size_weight(1.0f)))
                continue;
            tile->build();
            tile->pressed.bind_lambda([self](const void* game) mutable {
                if (strong_ref<ui_game_overview> o = self.lock_as<ui_game_overview>())
                    o->open_game(game);
            });
            tiles.push(tile.get());
        }
    }
}

void ui_game_overview::arrange()
{
    build();
    fill_with_child(*this);
    layout_children();
}

void ui_game_overview::on_resize(const rect&) { fill_with_child(*this); }

void ui_game_overview::on_mouse_wheel(double notches)
{
    // Each notch moves 64 px scaled by DPI, and scroll_y is capped at 0 with no lower bound. E.g.
    // from 0, -2 notches at scale 1.5 give -192.
    scroll_y = std::min(0.0, scroll_y + 64.0 * dpi_scale() * notches);
    if (grid)
        grid->set_scroll_offset(int32_t(std::lround(scroll_y)));
}

void ui_game_overview::update(const frame_time&)
{
    // Until the owner binds list_games, update does nothing, not even build.
    if (list_games.is_empty())
        return;
    const int32_t wanted = wanted_boards_per_row();
    // Having no child also forces a build, so the first bound frame creates the grid.
    if (wanted != boards_per_row || child_count() == 0) {
        boards_per_row = wanted;
        // The old grid leaves at once (released after the frame) and a new one is
        // built; its tiles fill again below.
        if (child_count() > 0)
            child(0)->remove_from_parent();
        tiles.clear();
        grid = nullptr;
        build();
        fill_with_child(*this);
        layout_children();
        redraw();
    }
    m_games.clear();
    list_games(m_games);
    match_games(m_games);
}

void ui_game_overview::match_games(const array<overview_game>& games)
{
    // Compaction: the shown games keep their order and close up from the first tile.
    array<const void*> shown;
    for (ui_game_thumbnail* t : tiles)
        if (t->game && t->is_shown())
            shown.push(t->game);
    // E.g. tiles A(g1), B(empty), C(g3) become A(g1), B(g3), C(empty). A tile that holds a game
    // but is hidden counts as empty.
    for (int32_t i = 0; i < tiles.count; ++i) {
        ui_game_thumbnail* t = tiles.data[i];
        const void* game = i < shown.count ? shown.data[i] : nullptr;
        if (t->game != game || t->is_shown() != (game != nullptr)) {
            t->game = game;
            t->set_shown(game != nullptr);
        }
    }
    array<const void*> noted;
    for (const overview_game& g : games) {
        // Only games with an id, an engine and no end take tiles. Each such id is noted for the
        // removal pass below.
        if (!g.id || !g.has_engine || g.ended)
            continue;
        noted.push(g.id);
        ui_game_thumbnail* tile = nullptr;
        for (ui_game_thumbnail* t : tiles)
            if (t->game == g.id) {
                tile = t;
                break;
            }
        // A new game takes the first free tile in row order. If no tile is free, the game is left
        // out this frame.
        if (!tile)
            for (ui_game_thumbnail* t : tiles)
                if (!t->game) {
                    tile = t;
                    tile->game = g.id;
                    tile->set_shown(true);
                    break;
                }
        if (tile)
            tile->show_game(g);
    }
    // Games no longer listed free their tiles here, after compaction, so the gap they leave closes
    // on the next call.
    for (ui_game_thumbnail* t : tiles) {
        if (!t->game)
            continue;
        bool kept = false;
        for (const void* id : noted)
            kept = kept || id == t->game;
        if (!kept) {
            t->game = nullptr;
            t->set_shown(false);
        }
    }
}

}  // namespace orvane
