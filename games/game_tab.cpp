#include "games/game_tab.h"

#include "configuration/config_set.h"
#include "framework/ui/label.h"
#include "games/game_controller.h"
#include "views/ui_board.h"
#include "views/ui_players.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

layout_params column_params()
{
    layout_params p;
    p.spacing = 2;
    p.stack_from_top = 1;
    return p;
}

}  // namespace

game_tab::game_tab(config_set* config) : layout(orientation_vertical, column_params()), m_config(config)
{
    players_params pp;
    pp.clocks[0] = pp.clocks[1] = INFINITY;
    pp.appearance = config ? config->appearance : nullptr;
    strong_ref<ui_players> bar = make_ref<ui_players>(pp);
    if (bar && add(bar.get(), size_px(40)))
        m_players = bar.get();
}

game_tab::~game_tab() = default;

void game_tab::attach(game_controller& controller)
{
    if (m_board)
        return;
    ui_board_params bp;
    bp.position = &controller.position;
    bp.config = m_config;
    strong_ref<ui_board> b = make_ref<ui_board>(bp);
    if (!b || !add(b.get(), size_weight(1.0f)))
        return;
    m_board = b.get();
    m_board->set_input_locked(m_pending_lock);
    m_board->set_game_over(m_pending_over);
    layout_params rp;
    rp.spacing = 8;
    strong_ref<layout> row = layout::horizontal(rp);
    if (!row || !add(row.get(), size_px(20)))
        return;
    for (label*& l : m_info) {
        label_params lp;
        strong_ref<label> made = make_ref<label>(lp);
        lp.destroy();
        if (made && row->add(made.get(), size_weight(1.0f)))
            l = made.get();
    }
    set_material(material, fifty, men);
}

void game_tab::set_player_name(int side, text_ref name)
{
    if (m_players && (side == 0 || side == 1))
        m_players->set_name(side, string::from_text_ref(name));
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

void game_tab::board_set(const board&)
{
    if (m_board) {
        m_board->clear_last_move();
        m_board->clear_marks();
        m_board->redraw();
    }
}

void game_tab::move_played(const board&, move m, int32_t, move_score)
{
    if (!m_board)
        return;
    m_board->set_last_move(m);
    m_board->redraw();
}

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

void game_tab::set_material(int32_t m, int32_t f, int32_t n)
{
    material = m;
    fifty = f;
    men = n;
    const string texts[3] = {string::format("material %+d", m), string::format("fifty %d", f),
                             string::format("%d men", n)};
    for (int32_t i = 0; i < 3; ++i)
        if (m_info[i])
            m_info[i]->set_text(texts[i]);
}

void game_tab::protocol_line(int side, char direction, text_ref line)
{
    m_lines.protocol_line(side, direction, line);
}

string game_tab::console_text(int side)
{
    return m_lines.console_text(side);
}

}  // namespace orvane
