// game_record: the engine host's model of one game. It holds the start position, the
// position now, a board for pondering, the moves played with the key of the position
// before each and the score the mover gave it, the legal-move count and the result
// once there is one. Every change of the current board recounts the legal moves and
// asks the record's adjudicator whether the game is over.
//
// Several records follow one game (the game controller's and each engine's own) and
// share one adjudicator. Locking is the holder's business: the holder takes `lock`
// for writing around every change and for reading around every read; only the
// constructor and get_result take it themselves (so get_result must not be called
// with the write lock held). The adjudicator runs inside the holder's write lock.
#pragma once

#include "chess/board.h"
#include "chess/result_reason.h"
#include "framework/core/array.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"

#include <atomic>

namespace orvane {

struct adjudicator;

// The score of a played move, in centipawns from the mover's point of view; moves
// from books, the board or an opening carry none.
struct move_score {
    int32_t score = 0;
    bool has_score = false;
};

// The result of a record at one moment. The text is a copy: a concurrent reset of
// the record cannot take it away.
struct result_snapshot {
    uint8_t code = 0;
    uint8_t reason = 0;
    tessel::string text;
    bool valid = false;
};

template <class T>
struct list_view {
    const T* data = nullptr;
    int32_t count = 0;
};

class game_record {
public:
    static constexpr int32_t inline_plies = 256;

    // Takes over the caller's reference to the adjudicator (may be null: no rules).
    explicit game_record(adjudicator* rules);
    ~game_record();
    game_record(const game_record&) = delete;
    game_record& operator=(const game_record&) = delete;

    tessel::rw_mutex lock;

    // Back to the standard start position, no moves, no result; the ponder move and
    // board stay.
    void reset();
    // Starts the game from the board: no moves, no result, no ponder move.
    void set_start_board(const board& b);
    // The same from a FEN, X-FEN or Shredder-FEN text; false (nothing changed) when
    // the text is no valid position.
    bool set_fen(const char* fen);
    // One move or the null move (0x1FFF). False when the position has no legal move
    // or the move is illegal. Clears the ponder move first, also when it fails.
    // Moves may still be played into a finished record.
    bool play_move(move m, move_score score);
    // Sets the ponder move (0 clears it) and the ponder board; the caller has tested
    // the move. The adjudicator does not run.
    void set_ponder_move(move m);
    // The first result set wins: false when one stands or the code is 0. Without a
    // text the reason's text is taken.
    bool set_result(uint8_t code, uint8_t reason, const char* text);
    // Takes the read lock itself.
    result_snapshot get_result();

    board get_board(int32_t* legal = nullptr) const;
    board get_start_board() const { return m_start; }
    board get_ponder_board(int32_t* legal = nullptr) const;
    move ponder_move() const { return m_ponder_move; }
    uint8_t ponder_side_to_move() const { return m_ponder.side; }
    uint8_t side_to_move() const { return m_current.side; }
    bool black_to_move() const { return m_current.side == black; }
    int32_t legal_move_count() const { return m_legal.load(); }
    bool no_legal_moves() const { return m_legal.load() == 0; }
    bool is_running() const { return m_result_code.load() == 0; }
    // True when the current position stands on the board for the third time.
    bool is_threefold() const;
    int32_t move_count() const { return m_moves.count; }
    // Valid until the record next changes.
    list_view<move> get_moves() const { return {m_moves.data, m_moves.count}; }
    list_view<move_score> get_scores() const { return {m_scores.data, m_scores.count}; }
    list_view<uint64_t> get_position_keys() const { return {m_keys.data, m_keys.count}; }
    const board& current_board() const { return m_current; }
    adjudicator* rules() const { return m_adjudicator; }

private:
    void update_current_legal_moves();

    move m_ponder_move = 0;
    board m_start;
    board m_current;
    board m_ponder;
    std::atomic<int32_t> m_legal{0};
    std::atomic<int32_t> m_ponder_legal{0};
    std::atomic<uint8_t> m_result_code{0};
    adjudicator* m_adjudicator;
    uint8_t m_result_reason = 0;
    tessel::string m_result_text;
    tessel::inline_array<move, inline_plies> m_moves;
    tessel::inline_array<uint64_t, inline_plies> m_keys;
    tessel::inline_array<move_score, inline_plies> m_scores;
};

// The number of legal moves of a board.
int32_t count_legal_moves(const board& b);

}  // namespace orvane
