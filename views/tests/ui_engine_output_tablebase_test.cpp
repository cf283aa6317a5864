// The engine output panel over Velkor given the real Syzygy tables of
// ../shared/testdata/syzygy: the "Strings" page shows the tables Velkor found and the
// header counts its tablebase hits while it analyses a drawn pawn ending. Both builds;
// skipped without the tables or the built engine.
#include "chess/board.h"
#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "engines/engine_player.h"
#include "framework/core/json_value.h"
#include "framework/ui/app_base.h"
#include "framework/ui/label.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace orvane;
using namespace tessel;

// The test skips unless the Syzygy directory holds KQvK.rtbw and velkor-sse42, with or without
// ".exe", exists in ORVANE_BIN_DIR.
TEST(engine_output_tablebase, shows_velkors_tables_and_hits)
{
    // An empty ORVANE_SYZYGY_TESTDATA string means no table directory was configured.
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !std::filesystem::exists(tables + "/KQvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    std::string program = std::string(ORVANE_BIN_DIR) + "/velkor-sse42";
    // Trying the ".exe" name first lets one path check serve both the Windows and the POSIX build.
    if (std::filesystem::exists(program + ".exe"))
        program += ".exe";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "velkor-sse42 is not built";
    null_window_backend backend;
    app_base app(nullptr, &backend);
    config_set* config = config_set::construct();
    config->add_ref();
    board position;
    ui_board_params bp;
    bp.position = &position;
    bp.config = config;
    strong_ref<ui_board> board_widget = make_ref<ui_board>(bp);  // also prepares the chess tables
    // King and pawn against king with black to move, few enough pieces that the 4-piece tables
    // cover the search.
    const char* fen = "3k4/8/8/3PK3/8/8/8/8 b - - 0 1";
    // set_fen returns null when the FEN is rejected.
    ASSERT_NE(position.set_fen(fen), nullptr);

    engine_output_params p;
    p.config = config;
    p.board = board_widget.get();
    p.engine_index = 1;
    p.analysis = true;
    strong_ref<ui_engine_output> panel = make_ref<ui_engine_output>(p);
    panel->set_size(1200, 400);
    panel->arrange();

    engine_entry entry;
    entry.name = "Velkor";
    entry.command = string::from_cstr(program.c_str());
    entry.protocol = protocol_uci;
    strong_ref<engine_player> engine = create_engine_player(protocol_uci, nullptr);
    ASSERT_TRUE(engine);
    panel->set_engine(entry);
    panel->attach_engine(engine.get());
    ASSERT_TRUE(engine->start(false, entry, 60000));
    // SyzygyPath is set before new_game and set_fen, so the tables are loaded before the position
    // is analysed.
    ASSERT_TRUE(engine->set_option(text_ref::literal("SyzygyPath"), json_value::from_string(string::from_cstr(tables.c_str()))));
    ASSERT_TRUE(engine->new_game(false));
    ASSERT_TRUE(engine->set_fen(fen));
    engine->start_analysis();
    // Frames while the engine thinks, until the header shows hits or 30 s pass.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Hits count once the tbhits label starts with "tb " and is not "tb 0".
    auto hits = [&]() {
        const std::string text = panel->tbhits_label->text.c_str();
        return text.rfind("tb ", 0) == 0 && text != "tb 0";
    };
    while (!hits() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
        // flush_queue moves the reports queued by the engine threads into the header and pages on
        // this thread.
        panel->flush_queue();
    }
    engine->stop_analysis();
    // One more flush after stop shows whatever arrived while stopping.
    panel->flush_queue();
    EXPECT_TRUE(hits()) << panel->tbhits_label->text.c_str();
    const std::string strings = panel->strings_edit->text().c_str();
    // The Strings page must hold Velkor's own line about the tables it loaded.
    EXPECT_NE(strings.find("tablebases initialized; 4 max pieces, 35 WDL files"), std::string::npos) << strings;
    // The engine is shut down with a 10 s limit before the panel, board and engine references are
    // dropped.
    engine->shutdown(10000);
    panel.reset();
    board_widget.reset();
    engine.reset();
    config_set::release(config);
}
