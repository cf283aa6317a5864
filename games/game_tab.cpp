/*
 * Window view of one game. game_tab builds the players strip, a row of three info labels, the
 * graphs and two engine output panels when constructed. The board, move list and tag editor are
 * made only when attach hands it a controller. The controller is held weakly, and the board,
 * move-list and tag events reach it through weak handles, so they do nothing after it is gone.
 * Input-lock and game-over states set before attach are stored and applied to the board once it
 * exists.
 */
#include "games/game_tab.h"

#include "chess/pgn_game.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "engines/engine_info.h"
#include "framework/audio/sound_player.h"
#include "framework/ui/label.h"
#include "games/game_controller.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_graph.h"
#include "views/ui_moves.h"
#include "views/ui_players.h"
#include "views/ui_tags.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// The seven graphs in game_graph order: label format, and the evaluation's clamp.
struct graph_kind {
    // A printf-style format for the graph's value labels.
    const char* format;
    bool clamped;
};
// Only the first kind is clamped, to -20..20; every other graph keeps its range floored at 0.
const graph_kind graph_kinds[graph_count] = {{"%0.1lf", true},   {"%0.0lf", false},  {"%0.1lfs", false},
                                             {"%0.1lfm", false}, {"%0.01lfm", false}, {"%0.01lfk", false},
                                             {"%0.2lfs", false}};

// Every point widens its graph's range by this much.
constexpr double graph_margin = 0.01;

}  // namespace

game_tab::game_tab(config_set* config, bool graph_flag) : m_config(config)
{
    players_params pp;
    // Both sides start as "Human" with infinite clocks until set_player_name and set_clock replace
    // them.
    pp.names[0] = pp.names[1] = string("Human");
    pp.clocks[0] = pp.clocks[1] = INFINITY;
    pp.appearance = config ? config->appearance : nullptr;
    m_players = make_ref<ui_players>(pp);

    layout_params ip;
    ip.spacing = 8;
    m_info_row = layout::horizontal(ip);
    // An m_info entry stays null when its label was not made or the row refused it; set_material
    // skips null entries.
    if (m_info_row)
        for (label*& l : m_info) {
            label_params lp;
            strong_ref<label> made = make_ref<label>(lp);
            lp.destroy();
            if (made && m_info_row->add(made.get(), size_weight(1.0f)))
                l = made.get();
        }
    set_material(material, fifty, men);

    for (int32_t i = 0; i < graph_count; ++i) {
        graph_params gp;
        gp.draw_when_empty = graph_flag;
        gp.format = graph_kinds[i].format;
        if (graph_kinds[i].clamped) {
            gp.clamp_low = -20;
            gp.clamp_high = 20;
        } else {
            gp.use_range_floor = true;
            gp.range_floor = 0;
        }
        m_graphs[i] = make_ref<ui_graph>(gp);
    }
    layout_params rp;
    rp.spacing = 4;
    m_panel_row = layout::horizontal(rp);
    for (int side = 0; side < 2; ++side) {
        engine_output_params op;
        op.config = config;
        op.side = uint8_t(side);
        op.side_is_fixed = true;
        op.has_colour = true;
        // White's panel is coloured 255 and black's 0 in every channel.
        const uint8_t shade = side == 0 ? 255 : 0;
        op.colour[0] = op.colour[1] = op.colour[2] = shade;
        m_panels[side] = make_ref<ui_engine_output>(op);
        if (!m_panels[side])
            continue;
        m_panels[side]->set_engine_tag(string(side == 0 ? "first" : "second"));
        // Kept so protocol_line can write into the panel's feed directly.
        m_feeds[side] = strong_ref<engine_output_feed>(m_panels[side]->feed());
        if (m_panel_row)
            m_panel_row->add(m_panels[side].get(), size_weight(1.0f));
    }
}

game_tab::~game_tab() = default;

// Null once the controller has gone.
game_controller* game_tab::controller() const
{
    strong_ref<game_controller> c = m_controller.lock_as<game_controller>();
    return c.get();  // the controller holds this view, so it outlives the call
}

// attach gave the board a pointer into the controller's position, so the board is detached from
// it.
void game_tab::controller_gone()
{
    // The board showed the controller's own board.
    if (m_board)
        m_board->detach_position();
}

// Widgets are only unparented; the tab keeps its strong references to them.
void game_tab::remove_views()
{
    widget* views[] = {m_board.get(), m_players.get(), m_info_row.get(),
                       m_moves.get(), m_tags.get(),    m_panel_row.get()};
    for (widget* w : views)
        if (w && w->parent())
            w->remove_from_parent();
    for (strong_ref<ui_graph>& g : m_graphs)
        if (g && g->parent())
            g->remove_from_parent();
}

// Does nothing while a board exists. A board that cannot be made leaves the tab unattached and
// with no controller link.
void game_tab::attach(game_controller& controller)
{
    if (m_board)
        return;
    ui_board_params bp;
    bp.position = &controller.position;
    bp.config = m_config;
    m_board = make_ref<ui_board>(bp);
    if (!m_board)
        return;
    // Applies the lock and game-over states that were set before the board existed.
    m_board->set_input_locked(m_pending_lock);
    m_board->set_game_over(m_pending_over);
    m_controller = weak_ref(&controller);
    weak_ref self(&controller);
    // The board edits the controller's board in place; only user moves arrive here,
    // as the controller shows its own moves through move_played.
    m_board->move_made.bind_lambda([this, self](move m, int32_t flags, void*) mutable {
        strong_ref<game_controller> c = self.lock_as<game_controller>();
        if (!c)
            return;
        // The board has already applied the move, so white to move means black moved: the side
        // passed is the mover, 1 for black.
        board_moved(c->position.side == white ? 1 : 0, m, flags);
        c->on_board_move(m, flags, move_score{});
    });
    for (strong_ref<ui_engine_output>& p : m_panels)
        if (p)
            p->set_board(m_board.get());
    if (controller.game) {
        m_moves = make_ref<ui_moves>(controller.game, m_config);
        if (m_moves)
            m_moves->move_selected.bind_lambda([self](int32_t node) mutable {
                if (strong_ref<game_controller> c = self.lock_as<game_controller>())
                    if (node != c->cursor)
                        c->on_node_selected(node);
            });
        m_tags = make_ref<ui_tags>(controller.game);
        if (m_tags)
            m_tags->tag_changed.bind_lambda([self](const string& name, const string& value) mutable {
                if (strong_ref<game_controller> c = self.lock_as<game_controller>())
                    c->on_tag_changed(name, value);
            });
    }
}

// Sides other than 0 and 1 are ignored here and in the other per-side calls.
void game_tab::set_player_name(int side, text_ref name)
{
    if (side != 0 && side != 1)
        return;
    // The panel is given the engine entry only for a name found in the engine list, so human names
    // leave it unchanged.
    if (m_players)
        m_players->set_name(side, string::from_text_ref(name));
    // An engine of the engine list: its panel shows its name and cores/hash.
    if (m_panels[side] && m_config && m_config->engines)
        if (const engine_entry* e = m_config->engines->find(name))
            m_panels[side]->set_engine(*e);
}

void game_tab::set_clock(int side, double seconds)
{
    if (m_players && (side == 0 || side == 1))
        m_players->set_clock(side, seconds);
}

void game_tab::start_clock(int side)
{
    if (m_players && (side == 0 || side == 1))
        m_players->start_clock(side);
}

void game_tab::stop_clock(int side)
{
    if (m_players && (side == 0 || side == 1))
        m_players->stop_clock(side);
}

void game_tab::set_eval(int side, move_score score)
{
    if (!m_players || (side != 0 && side != 1))
        return;
    player_eval e;
    e.centipawns = score.score;
    // A score without has_score is passed on marked invalid.
    e.valid = score.has_score;
    m_players->set_eval(side, e);
}

void game_tab::set_side_to_move(int side)
{
    if (m_players && (side == 0 || side == 1))
        m_players->set_side_to_move(side);
}

void game_tab::show_logos()
{
    if (m_players)
        m_players->update_logos();
}

// The board reads the controller's position directly, so only the last move and the marks are
// cleared.
void game_tab::board_set(const board&)
{
    if (m_board) {
        m_board->clear_last_move();
        m_board->clear_marks();
        m_board->redraw();
    }
}

void game_tab::move_played(const board& after, move m, int32_t flags, move_score)
{
    // The mover is derived as in attach's move handler: white to move after the move means black
    // moved.
    board_moved(after.side == white ? 1 : 0, m, flags);
    if (!m_board)
        return;
    m_board->set_last_move(m);
    m_board->redraw();
}

// input_locked serves readers, and m_pending_lock is kept for a board that attach creates later.
void game_tab::set_input_locked(bool locked)
{
    input_locked = locked;
    m_pending_lock = locked;
    if (m_board)
        m_board->set_input_locked(locked);
}

void game_tab::set_game_over(bool over)
{
    game_over = over;
    m_pending_over = over;
    if (m_board)
        m_board->set_game_over(over);
}

void game_tab::clear_arrows()
{
    if (m_board)
        m_board->clear_arrows();
}

bool game_tab::board_visible() { return m_board && m_board->is_visible_in_tree(); }

// No sound player means silence; the volume defaults to 100 without the general config.
void game_tab::move_sound(bool capture)
{
    if (!m_sound)
        return;
    const double volume = m_config && m_config->general ? m_config->general->sound_volume : 100.0;
    m_sound->play(capture ? "sounds/capture.wav" : "sounds/move.wav", volume);
}

void game_tab::moves_changed()
{
    if (!m_moves)
        return;
    // The list's current node follows the controller's cursor while the controller exists.
    if (game_controller* c = controller())
        m_moves->current_node = c->cursor;
    m_moves->queue_layout();
}

void game_tab::show_node(int32_t index, const board&, move last)
{
    if (m_board) {
        m_board->clear_marks();
        // A last move of 0 clears the highlight.
        if (last != 0)
            m_board->set_last_move(last);
        else
            m_board->clear_last_move();
        m_board->redraw();
    }
    if (m_moves && m_moves->current_node != index) {
        // Marked without raising move_selected: the controller has shown the node.
        m_moves->current_node = index;
        int32_t item = m_moves->find_item(index);
        // Redraws and scrolls only when the node maps to a different list item.
        if (item != m_moves->selected_item) {
            m_moves->selected_item = item;
            m_moves->redraw();
            m_moves->scroll_to_item(item);
        }
    }
}

void game_tab::add_info(int side, const engine_info& info, int64_t, int64_t memory)
{
    if ((side == 0 || side == 1) && m_panels[side]) {
        m_panels[side]->show_info(info);
        // The third argument is unused.
        m_panels[side]->show_memory(memory);
    }
}

bool game_tab::decision_time(int side, double& seconds)
{
    if ((side != 0 && side != 1) || !m_panels[side])
        return false;
    // Returns false for a bad side, a missing panel or an invalid reading; seconds is written
    // whenever the panel exists.
    const decision_reading d = m_panels[side]->decision_time();
    seconds = d.seconds;
    return d.valid;
}

void game_tab::add_graph_point(int32_t g, int32_t series, int32_t ply, double value)
{
    // Points with a bad graph index or a series other than 0 or 1 are dropped.
    if (g >= 0 && g < graph_count && m_graphs[g] && (series == 0 || series == 1))
        m_graphs[g]->add_point(series, graph_point{ply, value}, graph_margin);
}

void game_tab::clear_graphs()
{
    for (strong_ref<ui_graph>& g : m_graphs)
        if (g)
            g->clear();
}

void game_tab::set_graph_marker(int32_t ply)
{
    for (strong_ref<ui_graph>& g : m_graphs)
        if (g)
            g->set_marker(ply);
}

void game_tab::set_material(int32_t m, int32_t f, int32_t n)
{
    material = m;
    fifty = f;
    men = n;
    // For example, set_material(3, 12, 20) shows "material +3", "fifty 12" and "20 men".
    const string texts[3] = {string::format("material %+d", m), string::format("fifty %d", f),
                             string::format("%d men", n)};
    for (int32_t i = 0; i < 3; ++i)
        if (m_info[i])
            m_info[i]->set_text(texts[i]);
}

void game_tab::protocol_line(int side, char direction, text_ref line)
{
    // Lines are sent straight into the panel's feed.
    if ((side == 0 || side == 1) && m_feeds[side])
        m_feeds[side]->add_line(direction, line);
}

void game_tab::set_debug_log(const delegate<void(text_ref)>& sink)
{
    for (strong_ref<ui_engine_output>& p : m_panels)
        if (p)
            p->set_io_line(delegate<void(text_ref, bool)>([sink](text_ref line, bool) mutable { sink(line); }));
}

string game_tab::console_text(int side)
{
    // Empty for a bad side or a missing panel.
    if ((side != 0 && side != 1) || !m_panels[side])
        return string();
    return m_panels[side]->debug_text();
}

}  // namespace orvane
