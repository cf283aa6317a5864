// scripted_engine: a stand-in engine player that replays recorded UCI output instead of
// running a program. The script holds one block of lines per analysis started, in the
// order the analyses start; start_analysis hands the next block, line by line, to a
// UCI protocol reader as if the engine had printed it, so the reports reach the info
// event exactly as a real engine's would, on the calling thread, before
// start_analysis returns. Game analysis runs with it deterministically (tests and the
// orvane-check annotate-game command).
//
// Script text: blocks separated by a line "--"; a block's lines are "info ..." or
// "bestmove ..." lines; blank lines are ignored.
#pragma once

#include "engines/engine_player.h"
#include "framework/core/array.h"
#include "framework/core/string.h"

namespace orvane {

class uci_engine;

class scripted_engine final : public engine_player {
public:
    using block = tessel::array<tessel::string>;

    // Splits script text into blocks; false with the reason in *error for a line that
    // is not engine output.
    static bool parse_script(const char* text, const char* end, tessel::array<block>& blocks, tessel::string* error);

    scripted_engine(adjudicator* rules, const tessel::array<block>& blocks);
    ~scripted_engine() override;

    bool start(bool probe_only, const engine_entry& entry, int32_t timeout_ms) override;
    bool shutdown(int32_t timeout_ms) override { return true; }
    void quit() override {}
    bool new_game(bool ponder) override { return true; }
    bool set_fen(const char* fen) override;
    void start_analysis() override;
    void stop_analysis() override {}
    bool opponent_moved(const int32_t* moves, const move_score* scores, int32_t count) override { return false; }
    bool set_option(tessel::text_ref name, const tessel::json_value& value) override { return true; }

    // Makes start fail, as an engine that does not come up would.
    void set_start_fails(bool fails) { m_start_fails = fails; }
    int32_t blocks_delivered() const { return m_next; }
    int32_t block_count() const { return m_blocks.count; }

private:
    tessel::array<block> m_blocks;
    int32_t m_next = 0;
    bool m_start_fails = false;
    tessel::strong_ref<uci_engine> m_reader;
};

}  // namespace orvane
