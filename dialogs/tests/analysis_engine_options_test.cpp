// The analysis board's "Engine options" window over a running fake-engine: a changed
// spin option reaches the engine as a UCI setoption line and the board hears of it; a
// slot without an engine opens nothing.
#include "dialogs/analysis_engine_options.h"
#include "dialogs/engine_option_editor.h"
#include "dialogs/tests/dialog_fixture.h"
#include "engines/engine_player.h"
#include "framework/ui/layout.h"
#include "framework/ui/spinbox.h"
#include "tools/ui_analysis.h"
#include "views/ui_engine_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

using analysis_engine_options = dialog_fixture;

// Opening the options for slot 0 needs both a slot and an engine in it. Once a running engine is
// placed there, editing the Hash spin box sends a UCI setoption line, and the player's own entry
// copy follows.
TEST_F(analysis_engine_options, a_change_goes_to_the_running_engine)
{
    {
        strong_ref<ui_analysis> board = make_ref<ui_analysis>(config, nullptr, nullptr);
        window* owner = open_main_window(board.get());

        EXPECT_EQ(open_analysis_engine_options(owner, *board, 0), nullptr);  // no slot
        board->slots.push(std::make_unique<analysis_slot>());
        EXPECT_EQ(open_analysis_engine_options(owner, *board, 0), nullptr);  // no engine

        engine_entry e;
        e.name = "fake";
        e.command = FAKE_ENGINE_PATH;
        e.protocol = protocol_uci;
        strong_ref<engine_player> engine = create_engine_player(protocol_uci, nullptr);
        // Lines are pushed and read under the same lock, because the test does not assume
        // line_sent runs on the test thread.
        std::mutex lock;
        std::vector<std::string> sent;
        engine->line_sent = delegate<void(text_ref)>([&](text_ref t) {
            lock.lock();
            sent.emplace_back(t.text, size_t(t.length));
            lock.unlock();
        });
        // The 10000 is the limit given to start; the test stops if the fake engine does not come
        // up.
        ASSERT_TRUE(engine->start(false, e, 10000));
        board->slots.data[0]->engine = engine;
        board->slots.data[0]->name = "fake";

        ui_engine_options* editor = open_analysis_engine_options(owner, *board, 0);
        ASSERT_NE(editor, nullptr);
        // One frame lays the window out before its 640 x 400 size is checked.
        app.frame(0.01f);
        EXPECT_EQ(editor->get_window()->width(), 640);
        EXPECT_EQ(editor->get_window()->height(), 400);
        // Find the Hash row's spin box.
        spinbox* hash = nullptr;
        // Child 0 of each column is skipped, and a row sits at the same index in names and
        // editors, so the names count bounds the editors walk.
        for (int32_t i = 1; i < editor->names->child_count(); ++i) {
            widget* row = editor->editors->child(i);
            if (auto* l = dynamic_cast<layout*>(row))
                if (auto* s = dynamic_cast<spinbox*>(l->child(0)))
                    hash = s;
        }
        ASSERT_NE(hash, nullptr);
        // The check right after set_value expects the setoption line to be sent during this call.
        hash->set_value(64);
        lock.lock();
        bool found = false;
        for (const std::string& s : sent)
            found = found || s == "setoption name Hash value 64";
        lock.unlock();
        EXPECT_TRUE(found);
        EXPECT_EQ(engine->hash_option(), 64);  // the engine's own entry copy follows

        // The delegate captures the local lock and vector, so it is cleared before they go out of
        // scope. Then the slot lets go of the engine, and the engine is shut down with a 5000
        // limit before the windows close.
        engine->line_sent.reset();
        board->slots.data[0]->engine.reset();
        engine->shutdown(5000);
        close_windows();
    }
    // A last frame runs after the block's strong references are gone.
    app.frame(0.01f);
}
