/*
 * Keeps one game's boards, moves, position keys, scores and result. Every change of the current
 * board goes through update_current_legal_moves, which stores the new legal-move count and then
 * hands the record to the adjudicator. The atomic count and result code can be read without the
 * lock. Other fields follow the holder's locking, except in the constructor and get_result.
 */
#include "engines/game_record.h"

#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "engines/adjudicator.h"
#include "framework/core/string_builder.h"

namespace orvane {

using namespace tessel;

// Counts by stepping the iterator until it gives 0.
int32_t count_legal_moves(const board& b)
{
    move_iterator it;
    it.init(b);
    int32_t n = 0;
    while (it.next() != 0)
        ++n;
    return n;
}

game_record::game_record(adjudicator* rules) : m_adjudicator(rules)
{
    prepare_chess_tables();
    m_start.set_start_position();
    m_current = m_start;
    m_ponder = m_start;
    // The adjudicator expects to run inside the write lock, so the constructor takes it for the
    // first count.
    rw_mutex::write_lock guard(lock);
    update_current_legal_moves();
}

game_record::~game_record()
{
    // Gives back the reference that the constructor took over.
    if (m_adjudicator)
        m_adjudicator->release();
}

void game_record::update_current_legal_moves()
{
    const int32_t n = count_legal_moves(m_current);
    // Stored atomically so legal_move_count and no_legal_moves can read it without the lock.
    m_legal.exchange(n);
    // Runs after the count is stored, so the adjudicator sees the new count and may set a result.
    if (m_adjudicator)
        m_adjudicator->adjudicate(*this, n);
}

void game_record::reset()
{
    m_start.set_start_position();
    m_current = m_start;
    // Setting the counts to 0 empties the lists and keeps their storage.
    m_moves.count = 0;
    m_keys.count = 0;
    m_scores.count = 0;
    // Clearing the code lets set_result accept a new result.
    m_result_code.store(0);
    m_result_reason = 0;
    m_result_text.clear();
    update_current_legal_moves();
}

void game_record::set_start_board(const board& b)
{
    m_result_code.store(0);
    m_ponder_move = 0;
    m_current = b;
    m_start = b;
    m_moves.count = 0;
    m_keys.count = 0;
    m_scores.count = 0;
    update_current_legal_moves();
}

bool game_record::set_fen(const char* fen)
{
    board b;
    if (!fen || !b.set_fen(fen))
        return false;
    set_start_board(b);
    return true;
}

bool game_record::play_move(move m, move_score score)
{
    m_ponder_move = 0;
    // With no legal move, every move is refused, the null move included.
    if (m_legal.load() == 0)
        return false;
    if (m == null_move) {
        m_moves.push(null_move);
        // Each key is pushed before the move is made, so it belongs to the position the move was
        // played from.
        m_keys.push(m_current.zobrist_key);
        m_scores.push(score);
        m_current.make_null_move();
        return true;
    }
    if (m == 0 || !m_current.is_legal(m))
        return false;
    m_moves.push(m);
    m_keys.push(m_current.zobrist_key);
    m_scores.push(score);
    m_current.make_move(m);
    // After Black moves, White is to move, so the number rises once per full move: after 1...e5 it
    // goes from 1 to 2.
    if (m_current.side == white)
        ++m_current.fullmove_number;
    update_current_legal_moves();
    return true;
}

void game_record::set_ponder_move(move m)
{
    m_ponder_move = m;
    m_ponder = m_current;
    // With 0, the ponder board equals the current board and its count is 0.
    if (m == 0) {
        m_ponder_legal.exchange(0);
        return;
    }
    m_ponder.make_move(m);
    m_ponder_legal.exchange(count_legal_moves(m_ponder));
}

bool game_record::set_result(uint8_t code, uint8_t reason, const char* text)
{
    if (m_result_code.load() != 0 || code == 0)
        return false;
    m_result_reason = reason;
    if (text) {
        m_result_text = text;
    } else {
        string_builder reason_text;
        append_result_reason(reason_text, reason);
        m_result_text = string::from_text_ref(reason_text.view());
    }
    // The code is stored after the reason and text.
    m_result_code.store(code);
    return true;
}

result_snapshot game_record::get_result()
{
    result_snapshot r;
    rw_mutex::read_lock guard(lock);
    r.code = m_result_code.load();
    if (r.code != 0) {
        r.reason = m_result_reason;
        r.text = m_result_text;
        r.valid = true;
    }
    return r;
}

board game_record::get_board(int32_t* legal) const
{
    if (legal)
        *legal = m_legal.load();
    return m_current;
}

board game_record::get_ponder_board(int32_t* legal) const
{
    if (legal)
        *legal = m_ponder_legal.load();
    return m_ponder;
}

bool game_record::is_threefold() const
{
    // Keys at odd distances from the end had the other side to move, so only every second key back
    // from the last-but-one is compared. With four keys, entries 2 and 0 are checked, and two
    // matches plus the current position make three.
    const int32_t n = m_keys.count;
    if (n < 2)
        return false;
    const uint64_t key = m_current.zobrist_key;
    int32_t seen = 0;
    for (int32_t i = n - 2; i >= 0; i -= 2)
        if (m_keys.data[i] == key && ++seen == 2)
            return true;
    return false;
}

}  // namespace orvane
