// The details dialog's console reads an engine's Latin-1 bytes (here an engine name
// passed as a raw byte argument, which only a POSIX program receives unchanged).
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/core/thread.h"
#include "framework/ui/label.h"
#include "framework/ui/multi_edit.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

using engine_detail_console = dialog_fixture;

// The engine gets an argument whose last byte is a single Latin-1 byte. The console is expected to
// show that byte in its two-byte UTF-8 form on the engine's id name line.
TEST_F(engine_detail_console, reads_latin1_bytes_of_an_engine)
{
    {
        strong_ref<spacer> root = make_ref<spacer>();
        window* owner = open_main_window(root.get());
        engine_detail_params p;
        p.config = config;
        p.entry.name = "latin";
        p.entry.command = FAKE_ENGINE_PATH;
        p.entry.arguments.push(string("--name"));
        p.entry.arguments.push(string::from_chars("caf\xe9", 4));
        strong_ref<ui_engine_detail> dialog(ui_engine_detail::open(owner, p, "Engine details"));
        ASSERT_TRUE(dialog);
        dialog->start_console_engine();
        bool found = false;
        // The loop polls for at most 2000 rounds, each one frame plus a 10 ms sleep, until the
        // line shows up.
        for (int i = 0; i < 2000 && !found; ++i) {
            app.frame(0.01f);
            for (const string& line : dialog->console->line_texts())
                found = found || line.equals_cstr("id name caf\xc3\xa9");
            thread::sleep(10);
        }
        EXPECT_TRUE(found);
        // The engine is unloaded and the dialog released before the windows close. The scope also
        // drops the root before the fixture's teardown runs.
        dialog->unload_console_engine();
        dialog.reset();
        close_windows();
    }
}
