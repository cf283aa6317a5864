/*
 * Puts a swappable syzygy_kit behind free functions that share one global state: an enabled flag,
 * a mutex for root probes and an optional replacement kit. syzygy_init with paths turns the tables
 * on and loads the kit, and syzygy_free turns them off and releases it. Probes convert the board
 * to the kit's a1-based layout through syzygy_position_of and return syzygy_failed while disabled.
 * Root results filled by syzygy_probe_root are turned into move codes and scores by
 * syzygy_root_moves.
 */
#include "chess/syzygy.h"

#include "chess/board.h"
#include "framework/core/mutex.h"

#include <initializer_list>


using namespace tessel;

namespace orvane {

namespace {

struct syzygy_state {
    bool enabled = false;
    mutex* lock = nullptr;
    syzygy_kit* kit = nullptr;
};

syzygy_state state;

// A null kit falls back to the platform kit.
syzygy_kit& kit() { return state.kit ? *state.kit : syzygy_platform_kit(); }

// Bitboards run a8 = bit 0; the kit's run a1 = bit 0, which mirrors the ranks.
uint64_t mirrored(uint64_t b) { return __builtin_bswap64(b); }

}  // namespace

void syzygy_use_kit(syzygy_kit* k) { state.kit = k; }

bool syzygy_init(const char* paths)
{
    if (!paths || !*paths) {
        syzygy_free();
        return true;
    }
    state.enabled = true;
    // The lock is created only once and reused if init runs again before syzygy_free deletes it.
    if (!state.lock)
        state.lock = new mutex;
    return kit().init(paths);
}

void syzygy_free()
{
    // No-op while disabled, so release runs only after an enabling init.
    if (!state.enabled)
        return;
    state.enabled = false;
    delete state.lock;
    state.lock = nullptr;
    kit().release();
}

bool syzygy_enabled() { return state.enabled; }

int32_t syzygy_max_pieces() { return state.enabled ? kit().largest() : 0; }

int32_t syzygy_wdl_file_count() { return state.enabled ? kit().wdl_file_count() : 0; }

// The refusal queries skip the enabled check and ask the kit directly.
int32_t syzygy_refusal_count() { return kit().refusal_count(); }

const char* syzygy_refusal(int32_t index) { return kit().refusal(index); }

syzygy_position syzygy_position_of(const board& b, bool root)
{
    syzygy_position p;
    p.white = mirrored(b.bb[white]);
    p.black = mirrored(b.bb[black]);
    // Kings come from king_square (a8 = 0 numbering), skipping no_square, and are mirrored like
    // the rest.
    uint64_t kings = 0;
    for (int colour : {white, black}) {
        if (b.king_square[colour] != no_square)
            kings |= uint64_t(1) << b.king_square[colour];
    }
    p.kings = mirrored(kings);
    p.queens = mirrored(b.pieces(white, queen) | b.pieces(black, queen));
    p.rooks = mirrored(b.pieces(white, rook) | b.pieces(black, rook));
    p.bishops = mirrored(b.pieces(white, bishop) | b.pieces(black, bishop));
    p.knights = mirrored(b.pieces(white, knight) | b.pieces(black, knight));
    p.pawns = mirrored(b.pieces(white, pawn) | b.pieces(black, pawn));
    // Only root probes pass the clock, capped at 255 to fit a byte. WDL probes pass 0.
    p.rule50 = root ? uint8_t(b.halfmove_clock > 255 ? 255 : b.halfmove_clock) : 0;
    // XOR with 56 flips the rank: e3 is 44 here and 20 for the kit. ep_square 0 means none.
    p.ep = b.ep_square ? uint8_t(b.ep_square ^ 56) : 0;
    p.turn = (b.side & 1) == white ? 1 : 0;
    return p;
}

syzygy_result syzygy_probe_wdl(const board& position)
{
    if (!state.enabled)
        return syzygy_failed;
    int32_t value = 0;
    // Kit values outside -2..2 count as failure. value+2 maps -2 to syzygy_loss and 2 to
    // syzygy_win.
    if (!kit().probe_wdl(syzygy_position_of(position, false), value) || value < -2 || value > 2)
        return syzygy_failed;
    return syzygy_result(value + 2);
}

syzygy_result syzygy_probe_root(const board& position, uint32_t* results)
{
    // Writing the end word first leaves an empty list for syzygy_root_moves when the probe fails
    // or the tables are off.
    if (results)
        results[0] = syzygy_end_word;
    if (!state.enabled)
        return syzygy_failed;
    mutex::lock guard(*state.lock);
    int32_t dtz = 0;
    uint32_t best = kit().probe_root(syzygy_position_of(position, true), dtz, results);
    // Failure, mate and stalemate all report syzygy_failed and reset the list.
    if (best == 0 || best == 0xFFFE || best == 0xFFFF) {
        if (results)
            results[0] = syzygy_end_word;
        return syzygy_failed;
    }
    int32_t clock = position.halfmove_clock;
    // Example: dtz 30 with clock 80 gives 110, over 100, so the win is cursed. dtz -30 at the same
    // clock gives a blessed loss.
    if (dtz > 0)
        return dtz + clock <= 100 ? syzygy_win : syzygy_cursed_win;
    if (dtz < 0)
        return clock - dtz <= 100 ? syzygy_loss : syzygy_blessed_loss;
    return syzygy_draw;
}

int32_t syzygy_root_moves(const board& position, const uint32_t* results, move* moves, int32_t* scores)
{
    if (!results)
        return 0;
    int32_t count = 0;
    // Stops at the end word or at capacity, whichever comes first.
    for (int32_t i = 0; i < syzygy_results_capacity && results[i] != syzygy_end_word; ++i) {
        uint32_t r = results[i];
        // Word layout: bits 0-3 are WDL, 4-9 the target, 10-15 the origin, 16-18 the promotion,
        // bit 19 en passant and 20 up the DTZ. XOR 56 converts the squares back to a8 = 0
        // numbering.
        int to = int((r >> 4) & 63) ^ 56;
        int from = int((r >> 10) & 63) ^ 56;
        int32_t dtz = int32_t(r >> 20);
        int32_t score;
        switch (r & 15) {
        // A win with dtz 10 scores 24990, above one with dtz 20. A loss with dtz 10 scores -24990,
        // below a longer one.
        case syzygy_loss: score = dtz - 25000; break;
        case syzygy_blessed_loss: score = -1; break;
        case syzygy_draw: score = 0; break;
        case syzygy_cursed_win: score = 1; break;
        case syzygy_win: score = 25000 - dtz; break;
        // Words with any other WDL value are skipped and not counted.
        default: continue;
        }
        move m;
        if (r & 0x80000) {
            m = make_move_code(from, to, move_en_passant);
        } else {
            static const move promotion_type[5] = {0, queen, rook, bishop, knight};
            uint32_t kit_promotion = (r >> 16) & 7;
            // The capture flag comes from the piece on the target square. Kit promotions 1 to 4
            // become queen, rook, bishop and knight in bits 12 and up.
            m = make_move_code(from, to, type_of(position.squares[to]) != no_piece ? move_capture : 0);
            if (kit_promotion >= 1 && kit_promotion <= 4)
                m |= promotion_type[kit_promotion] << 12;
        }
        // Output is written at count, so skipped words leave no gaps. Each array needs room for
        // syzygy_results_capacity entries.
        if (moves)
            moves[count] = m;
        if (scores)
            scores[count] = score;
        ++count;
    }
    return count;
}

}  // namespace orvane
