// The engine output panel against a real engine: Debian's stockfish analyses the start
// position at MultiPV 3 and every row of the line list must equal the engine's last
// report for its depth and MultiPV number, as read from the protocol lines the panel
// logs. Skipped when stockfish is not installed.
#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "framework/core/json_value.h"
#include "framework/ui/app_base.h"
#include "framework/ui/label.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_engine_output_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The fields of one "info ... multipv ... pv ..." line.
struct uci_line {
    int depth = -1, seldepth = -1, multipv = 1;
    bool has_cp = false, has_mate = false, lower = false, upper = false;
    int64_t cp = 0, mate = 0, nodes = -1, time = -1;
    std::vector<std::string> pv;
};

bool parse_info(const std::string& text, uci_line& out)
{
    std::istringstream in(text);
    std::string word;
    in >> word;
    if (word != "info")
        return false;
    while (in >> word) {
        if (word == "depth")
            in >> out.depth;
        else if (word == "seldepth")
            in >> out.seldepth;
        else if (word == "multipv")
            in >> out.multipv;
        else if (word == "cp")
            out.has_cp = bool(in >> out.cp);
        else if (word == "mate")
            out.has_mate = bool(in >> out.mate);
        else if (word == "lowerbound")
            out.lower = true;
        else if (word == "upperbound")
            out.upper = true;
        else if (word == "nodes")
            in >> out.nodes;
        else if (word == "time")
            in >> out.time;
        else if (word == "string")
            return false;
        else if (word == "pv")
            while (in >> word)
                out.pv.push_back(word);
    }
    return out.depth >= 0 && !out.pv.empty();
}

TEST(engine_output_stockfish, rows_equal_the_engines_last_report_per_depth_and_multipv)
{
    const char* program = "/usr/games/stockfish";
    if (access(program, X_OK) != 0)
        GTEST_SKIP() << "no " << program;
    null_window_backend backend;
    app_base app(nullptr, &backend);
    config_set* config = config_set::construct();
    config->add_ref();
    config->appearance->multipv_arrows = 3;
    board position;
    ui_board_params bp;
    bp.position = &position;
    bp.config = config;
    strong_ref<ui_board> board_widget = make_ref<ui_board>(bp);  // also prepares the chess tables
    position.set_start_position();

    engine_output_params p;
    p.config = config;
    p.board = board_widget.get();
    p.engine_index = 1;
    p.analysis = true;
    strong_ref<ui_engine_output> panel = make_ref<ui_engine_output>(p);
    panel->set_size(1200, 400);
    panel->arrange();

    std::mutex lines_lock;
    std::vector<std::string> received;
    panel->set_io_line(delegate<void(text_ref, bool)>([&](text_ref t, bool) {
        // "%u <tag : line"
        std::string s(t.text, size_t(t.length));
        size_t at = s.find(" : ");
        if (at == std::string::npos || s.find('<') > at)
            return;
        std::lock_guard<std::mutex> guard(lines_lock);
        received.push_back(s.substr(at + 3));
    }));

    engine_entry entry;
    entry.name = "stockfish";
    entry.command = program;
    entry.protocol = protocol_uci;
    strong_ref<engine_player> engine = create_engine_player(protocol_uci, nullptr);
    ASSERT_TRUE(engine);
    panel->set_engine(entry);
    panel->attach_engine(engine.get());
    ASSERT_TRUE(engine->start(false, entry, 60000));
    ASSERT_TRUE(engine->set_option(text_ref::literal("MultiPV"), json_value::from_number(3)));
    ASSERT_TRUE(engine->set_option(text_ref::literal("Threads"), json_value::from_number(1)));
    ASSERT_TRUE(engine->new_game(false));
    ASSERT_TRUE(engine->set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    engine->start_analysis();
    // Frames while the engine thinks, until depth 12 of all three lines or a minute (a
    // generous bound for a busy machine).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool deep = false;
    while (!deep && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
        panel->flush_queue();
        deep = panel->list->find_line(3) >= 0 && panel->list->record(panel->list->find_line(3)).depth >= 12;
    }
    engine->stop_analysis();
    // The engine may still report after "stop" (its last depth again, with another
    // seldepth). Those lines reach the list in the panel's queue, posted before the
    // next line is read: once "bestmove" has been read, a flush brings the list up to
    // date with everything received.
    bool answered = false;
    const auto stop_until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < stop_until) {
        {
            std::lock_guard<std::mutex> guard(lines_lock);
            for (const std::string& s : received)
                answered = answered || s.compare(0, 9, "bestmove ") == 0;
        }
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    panel->flush_queue();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(deep);

    // The last report of each (depth, multipv).
    std::map<std::pair<int, int>, uci_line> last;
    {
        std::lock_guard<std::mutex> guard(lines_lock);
        for (const std::string& s : received) {
            uci_line l;
            if (parse_info(s, l))
                last[{l.depth, l.multipv}] = l;
        }
    }
    ui_engine_output_list& list = *panel->list;
    ASSERT_GE(int(list.line_order.size()), 3 * 12);
    int previous_depth = 1 << 30, previous_multipv = 0;
    for (int32_t p : list.line_order) {
        const engine_info& r = list.record(p);
        // The engine's own strings come before its first line ("info string NNUE ..."):
        // the lines are all newer, and sorted.
        if (r.flags & info_string)
            break;
        // Deepest first, then by MultiPV number.
        EXPECT_TRUE(r.depth < previous_depth || (r.depth == previous_depth && r.multipv > previous_multipv))
            << r.depth << "/" << r.multipv;
        previous_depth = r.depth;
        previous_multipv = r.multipv;
        auto found = last.find({r.depth, r.multipv});
        ASSERT_NE(found, last.end()) << r.depth << "/" << r.multipv;
        const uci_line& l = found->second;
        const std::string where = "depth " + std::to_string(r.depth) + " multipv " + std::to_string(r.multipv);
        EXPECT_EQ((r.flags & info_seldepth) ? r.seldepth : -1, l.seldepth) << where;
        EXPECT_EQ(bool(r.flags & info_lower_bound), l.lower) << where;
        EXPECT_EQ(bool(r.flags & info_upper_bound), l.upper) << where;
        EXPECT_EQ((r.flags & info_time) ? r.time : -1, l.time) << where;
        EXPECT_EQ((r.flags & info_nodes) ? r.nodes : -1, l.nodes) << where;
        EXPECT_EQ(bool(r.flags & info_score), l.has_cp) << where;
        EXPECT_EQ(bool(r.flags & info_mate), l.has_mate) << where;
        if (l.has_cp) {
            EXPECT_EQ(r.score_cp, l.cp) << where;
        }
        if (l.has_mate) {
            EXPECT_EQ(r.mate, l.mate) << where;
        }
        // The pv as the row shows it: the engine's moves in SAN.
        board b = position;
        std::string san;
        for (const std::string& m : l.pv) {
            const char* cursor = m.c_str();
            move mv = b.coord_to_move(&cursor);
            ASSERT_TRUE(mv && b.is_legal(mv)) << where << " " << m << " after " << san;
            char text[16];
            *b.move_to_san(text, mv) = 0;
            if (!san.empty())
                san += ' ';
            san += text;
            b.make_move(mv);
        }
        EXPECT_EQ(list.texts_of(p, list.score_sign()).pv, san) << where;
    }
    // The three lines as numbered arrows of the first analysis engine.
    for (int32_t j = 1; j <= 3; ++j) {
        int32_t i = board_widget->arrows.find((j + 256) * 256);
        ASSERT_GE(i, 0) << j;
        const board_arrow& a = board_widget->arrows.entries.data[i].value;
        EXPECT_EQ(a.label, j);
        EXPECT_EQ(a.colour, 0xEF204060u);
    }
    EXPECT_FALSE(panel->depth_label->text.is_empty());
    engine->shutdown(10000);
    panel.reset();
    board_widget.reset();
    engine.reset();
    config_set::release(config);
}

}  // namespace
