// The door to the Syzygy endgame tablebases: a switch, a board-to-kit conversion, the
// win/draw/loss and root probes, and the conversion of the kit's root-move words into
// move codes and scores. The probing kit itself sits behind syzygy_kit (one small
// platform file per build: the Linux build calls Debian's libfathom, the Windows build
// has no kit and finds no tables).
//
// Root probes are serialised by a lock; win/draw/loss probes take none. Keeping probes
// away from a syzygy_init or syzygy_free that runs at the same time is the caller's
// business.
#pragma once

#include "chess/chess_types.h"

namespace orvane {

struct board;

// Win/draw/loss of the side to move.
enum syzygy_result : int32_t {
    syzygy_failed = -1,
    syzygy_loss = 0,
    syzygy_blessed_loss = 1,  // lost, but drawn by the fifty-move rule
    syzygy_draw = 2,
    syzygy_cursed_win = 3,  // won, but drawn by the fifty-move rule
    syzygy_win = 4,
};

// The kit's view of a position: bitboards with a1 = bit 0.
struct syzygy_position {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    uint8_t rule50;
    uint8_t ep;  // a1 = 0 numbering; 0 for none
    uint8_t turn;  // 1: White to move
};

// Root-move result words, as the kit fills them.
constexpr uint32_t syzygy_end_word = 0xFFFFFFFF;
constexpr int32_t syzygy_results_capacity = 256;

class syzygy_kit {
public:
    virtual ~syzygy_kit() = default;
    // Paths: folders in the kit's list syntax. Loads the table index.
    virtual bool init(const char* paths) = 0;
    // Drops every table.
    virtual void release() = 0;
    virtual int32_t largest() = 0;
    virtual int32_t wdl_file_count() = 0;
    // The messages of the last init about table files it left a folder out for (one
    // shorter than its data): the user hears of them.
    virtual int32_t refusal_count() { return 0; }
    virtual const char* refusal(int32_t) { return ""; }
    // value: -2 (loss) to 2 (win). False when the position cannot be probed.
    virtual bool probe_wdl(const syzygy_position& p, int32_t& value) = 0;
    // The best move as a 16-bit word: 0 failure, 0xFFFE the side to move is mated,
    // 0xFFFF stalemate. dtz is signed (positive when winning). results, when given
    // (room for syzygy_results_capacity words), gets one word per legal move and the
    // end word.
    virtual uint32_t probe_root(const syzygy_position& p, int32_t& dtz, uint32_t* results) = 0;
};

// The kit of this build.
syzygy_kit& syzygy_platform_kit();
// What separates the folders of a path list on this platform (':' on Linux, ';' on
// Windows, where folder names hold drive letters).
char syzygy_folder_separator();
// Puts another kit behind the wrapper (tests); null puts the platform kit back.
void syzygy_use_kit(syzygy_kit* kit);

// Non-empty paths switch the tablebases on; null or empty switches them off.
bool syzygy_init(const char* paths);
void syzygy_free();
bool syzygy_enabled();
int32_t syzygy_max_pieces();
int32_t syzygy_wdl_file_count();
// The last enabling syzygy_init's messages about folders it left out, each naming the
// table file that made it ("tablebase file ... is damaged ...: folder not used").
int32_t syzygy_refusal_count();
const char* syzygy_refusal(int32_t index);

syzygy_position syzygy_position_of(const board& position, bool root);
syzygy_result syzygy_probe_wdl(const board& position);
// results: the caller's syzygy_results_capacity words, or null.
syzygy_result syzygy_probe_root(const board& position, uint32_t* results);
// Converts filled root results into move codes and scores (either may be null); gives
// the number of words converted. A win scores 25000 less its DTZ, a loss its DTZ less
// 25000, cursed and blessed results 1 and -1.
int32_t syzygy_root_moves(const board& position, const uint32_t* results, move* moves, int32_t* scores);

}  // namespace orvane
