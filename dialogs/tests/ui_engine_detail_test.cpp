// The engine details dialog on the null window backend: validation (and the list left
// untouched by every failed check), clones, closing by the frame, what gather stores,
// detection through the dialog with fake-engine, the command picker's fill-in and the
// Debug page's console.
#include "dialogs/engine_option_editor.h"
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/core/thread.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/message_box.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/spinbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// The three engines are listed in the order B, a, C, and the tests compare engine_names() against
// that order. An empty spacer fills the owner window that each dialog opens over.
class detail_fixture : public dialog_fixture {
protected:
    detail_fixture()
    {
        add_engine("B", 3500, protocol_uci, "engine");
        add_engine("a", 0, protocol_uci, "engine");
        add_engine("C", 2000, protocol_xboard, "engine");
        owner_root = make_ref<spacer>();
        owner = open_main_window(owner_root.get());
    }
    ~detail_fixture() override
    {
        dialog.reset();
        close_windows();
        config->engines->save_countdown = 0;
    }

    // A name copies that engine's entry into the params, null opens a blank new engine, and a
    // nonzero clone opens a copy. One frame runs before the test reads the controls.
    void open(const char* name, uint8_t clone = 0)
    {
        engine_detail_params p;
        p.config = config;
        p.clone = clone;
        if (name)
            p.entry = *config->engines->find(text_ref::from_chars(name, -1));
        dialog = strong_ref<ui_engine_detail>(ui_engine_detail::open(owner, p, clone ? "Clone engine" : "Engine details"));
        ASSERT_TRUE(dialog);
        dialog->on_applied = delegate<void()>([this] { ++applied; });
        app.frame(0.01f);
    }

    // The texts of the message boxes open now, each closed after reading.
    std::vector<std::string> warnings()
    {
        // The first frame lets any box raised by the last action appear. Windows without a native
        // handle or without children are skipped, and the second frame lets the closes take
        // effect.
        app.frame(0.01f);
        std::vector<std::string> out;
        for (strong_ref<window>& w : app.windows_snapshot()) {
            if (!w->native_handle() || w->child_count() == 0)
                continue;
            if (auto* box = dynamic_cast<messagebox*>(w->child(0))) {
                out.push_back(box->text.c_str() ? box->text.c_str() : "");
                w->close_window();
            }
        }
        app.frame(0.01f);
        return out;
    }

    // A closed window has no native handle, so the handle check tells an open dialog from one that
    // has been closed.
    bool dialog_open() const { return dialog && dialog->get_window() && dialog->get_window()->native_handle(); }

    // Runs frames until the condition holds or the seconds are up.
    bool pump_until(const std::function<bool()>& done, double seconds = 20)
    {
        // The loop runs seconds × 100 rounds, each a frame and a 10 ms sleep. The default of 20
        // gives 2000 rounds.
        for (int i = 0; i < int(seconds * 100); ++i) {
            app.frame(0.01f);
            if (done())
                return true;
            thread::sleep(10);
        }
        return false;
    }

    std::vector<std::string> console_lines() const
    {
        std::vector<std::string> out;
        for (const string& s : dialog->console->line_texts())
            out.push_back(s.c_str() ? s.c_str() : "");
        return out;
    }

    strong_ref<spacer> owner_root;
    window* owner = nullptr;
    strong_ref<ui_engine_detail> dialog;
    int applied = 0;
};

// Lines must match exactly; a substring does not count.
bool contains(const std::vector<std::string>& lines, const char* text)
{
    for (const std::string& l : lines)
        if (l == text)
            return true;
    return false;
}

}  // namespace

// Each case opens an engine, or a new one when opened is null, types a name and presses Ok. It
// then checks the one warning, that the dialog stays open, that nothing was applied, and that
// neither the list nor B's Elo changed.
TEST_F(detail_fixture, failed_checks_warn_keep_the_dialog_and_the_list)
{
    struct check {
        const char* opened;  // null: a new engine
        const char* typed;
        const char* warning;
    };
    // Renaming B to C, to an empty name or to _BYE_ is refused. A new engine is also refused for
    // an empty name, for _BYE_ and for a taken name.
    const check cases[] = {
        {"B", "C", "Cannot rename - engine `C' already exists"},
        {"B", "", "Engine name cannot be empty"},  // before: the edit succeeded and the engine was lost
        {"B", "_BYE_", "Engine name cannot be `_BYE_'\n(it's a reserved name)"},
        {nullptr, "", "Engine name cannot be empty"},
        {nullptr, "_BYE_", "Engine name cannot be `_BYE_'\n(it's a reserved name)"},
        {nullptr, "a", "Engine `a' already exists"},
    };
    for (const check& c : cases) {
        open(c.opened);
        dialog->name_edit->set_text(text_ref::from_chars(c.typed, -1));
        dialog->ok();
        EXPECT_EQ(warnings(), std::vector<std::string>{c.warning}) << c.typed;
        EXPECT_TRUE(dialog_open()) << c.typed;
        EXPECT_EQ(applied, 0);
        EXPECT_EQ(engine_names(), (std::vector<std::string>{"B", "a", "C"}));
        EXPECT_EQ(config->engines->find(text_ref::literal("B"))->elo, 3500);
        // The close box refuses too, with the same warning.
        backend.close_request(dialog->get_window());
        EXPECT_EQ(warnings(), std::vector<std::string>{c.warning}) << c.typed;
        EXPECT_TRUE(dialog_open());
        // After a refused check, Cancel is the only way the dialog closes here.
        dialog->cancel();
        app.frame(0.01f);
        EXPECT_FALSE(dialog_open());
    }
}

TEST_F(detail_fixture, renames_and_additions_that_pass)
{
    open("B");
    // Keeping the engine's own name is not a clash with itself.
    dialog->ok();  // its own name
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(applied, 1);
    open("B");
    dialog->name_edit->set_text(text_ref::literal("D"));
    dialog->elo_spin->set_value(3000);
    dialog->ok();
    // The renamed engine keeps B's place at the front, and the name B is gone.
    EXPECT_EQ(engine_names(), (std::vector<std::string>{"D", "a", "C"}));
    EXPECT_EQ(config->engines->find(text_ref::literal("B")), nullptr);
    EXPECT_EQ(config->engines->find(text_ref::literal("D"))->elo, 3000);
    // A new engine, closed by the close box: saved like Ok.
    open(nullptr);
    dialog->name_edit->set_text(text_ref::literal("New"));
    dialog->command_edit->set_text(text_ref::literal("new-engine"));
    backend.close_request(dialog->get_window());
    app.frame(0.01f);
    EXPECT_FALSE(dialog_open());
    // The count of 3 covers the two Ok presses above and this close.
    EXPECT_EQ(applied, 3);
    ASSERT_NE(config->engines->find(text_ref::literal("New")), nullptr);
    EXPECT_STREQ(config->engines->find(text_ref::literal("New"))->command.c_str(), "new-engine");
}

TEST_F(detail_fixture, clone_proposes_a_name_and_adds_a_second_engine)
{
    // The clone proposes "C (clone)" with the focus on the name. Ok appends it after the others
    // with C's Elo, and C's own entry keeps its xboard protocol.
    open("C", 1);
    EXPECT_STREQ(dialog->name_edit->text.c_str(), "C (clone)");
    EXPECT_TRUE(dialog->name_edit->has_focus());
    dialog->ok();
    EXPECT_EQ(engine_names(), (std::vector<std::string>{"B", "a", "C", "C (clone)"}));
    EXPECT_EQ(config->engines->find(text_ref::literal("C (clone)"))->elo, 2000);
    EXPECT_EQ(config->engines->find(text_ref::literal("C"))->protocol, protocol_xboard);
}

TEST_F(detail_fixture, gather_stores_what_the_controls_show)
{
    // The stored entry has no protocol but has xboard-only flags set. The dialog shows uci, so
    // gather writes uci and clears those flags.
    engine_entry& stored = *config->engines->find(text_ref::literal("a"));
    stored.protocol = protocol_none;
    stored.old_protocol = stored.white_pov = stored.white_pov_analysis = true;
    open("a");
    ui_engine_detail& d = *dialog;
    EXPECT_EQ(d.protocol_choice->list->selected_row(), 0);  // unknown opens as uci
    EXPECT_FALSE(d.old_protocol_box->is_enabled());
    EXPECT_TRUE(d.gpu_box->is_enabled());
    d.arguments_edit->set_text(text_ref::literal("--one\n\n--two\n"));
    d.comment_edit->set_text(text_ref::literal("line one\nline two\n"));
    d.ponder_choice->list->select(2);
    d.ok();
    const engine_entry& e = *config->engines->find(text_ref::literal("a"));
    EXPECT_EQ(e.protocol, protocol_uci);
    EXPECT_FALSE(e.old_protocol || e.white_pov || e.white_pov_analysis);
    // The blank line between the arguments and the trailing newline are dropped, giving 2
    // arguments. The comment loses its final newline.
    ASSERT_EQ(e.arguments.count, 2);
    EXPECT_STREQ(e.arguments.data[1].c_str(), "--two");
    EXPECT_STREQ(e.comment.c_str(), "line one\nline two");
    // Row 2 of the ponder choice is stored as ponder_on. The untouched Elo of 0 is kept.
    EXPECT_EQ(e.force_ponder, ponder_on);
    EXPECT_EQ(e.elo, 0);
    // Choosing xboard enables its boxes.
    open("C");
    EXPECT_TRUE(dialog->old_protocol_box->is_enabled());
    EXPECT_TRUE(dialog->white_pov_analysis_box->is_enabled());
}

TEST_F(detail_fixture, pages_show_ok_and_cancel_only_on_basic_and_info)
{
    open("B");
    // The Ok/Cancel bar shows for every page up to page_info, and exactly one page is visible at a
    // time.
    for (int32_t page = 0; page < ui_engine_detail::page_count; ++page) {
        dialog->select_page(page);
        EXPECT_EQ(dialog->bottom_bar->is_visible(), page <= ui_engine_detail::page_info) << page;
        for (int32_t i = 0; i < ui_engine_detail::page_count; ++i)
            EXPECT_EQ(dialog->pages[i]->is_visible(), i == page);
    }
}

TEST_F(detail_fixture, command_picker_choice_fills_folder_and_detects_the_engine)
{
    open(nullptr);
    ui_engine_detail& d = *dialog;
    path program(FAKE_ENGINE_PATH);
    // Picking a full path sets the command to the bare file name and fills in the folder.
    d.command_chosen(program.str());
    EXPECT_STREQ(d.command_edit->text.c_str(), program.file_name().c_str());
    EXPECT_FALSE(d.folder_edit->text.is_empty());
    // Detection starts after the frame; the combo box is disabled until it ends.
    ASSERT_TRUE(pump_until([&] { return !d.name_edit->text.is_empty() && d.protocol_choice->is_enabled(); }));
    // The fake engine reports the name "fake-engine" and a Hash option. Row 0 is uci, which Ok
    // stores with the option.
    EXPECT_STREQ(d.name_edit->text.c_str(), "fake-engine");
    EXPECT_EQ(d.protocol_choice->list->selected_row(), 0);
    EXPECT_NE(d.entry.find_option(text_ref::literal("Hash")), nullptr);
    EXPECT_GT(d.option_editor->names->child_count(), 1);
    d.ok();
    const engine_entry* e = config->engines->find(text_ref::literal("fake-engine"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->protocol, protocol_uci);
    EXPECT_NE(e->find_option(text_ref::literal("Hash")), nullptr);

    // With the working folder holding the program, the command is its bare name.
    open(nullptr);
    dialog->folder_edit->set_text(program.parent().str().view());
    dialog->command_chosen(program.str());
    EXPECT_STREQ(dialog->command_edit->text.c_str(), program.file_name().c_str());
}

TEST_F(detail_fixture, a_program_that_does_not_start_is_reported_when_its_protocol_is_detected)
{
    open(nullptr);
    ui_engine_detail& d = *dialog;
    d.command_edit->set_text(text_ref::literal("no-such-engine-program"));
    d.start_detection(ui_engine_detail::detect_protocol);
    ASSERT_TRUE(pump_until([&] { return d.protocol_choice->is_enabled(); }));
    const std::vector<std::string> said = warnings();
    ASSERT_EQ(said.size(), 1u);
    // rfind with position 0 tests whether the warning starts with that text. The warning also
    // names the missing program.
    EXPECT_EQ(said[0].rfind("Engine failed to start:\ncannot find the program ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("no-such-engine-program"), std::string::npos) << said[0];

    // A program that starts answers without a warning.
    d.command_edit->set_text(text_ref::from_chars(FAKE_ENGINE_PATH, -1));
    d.start_detection(ui_engine_detail::detect_protocol);
    ASSERT_TRUE(pump_until([&] { return d.protocol_choice->is_enabled(); }));
    EXPECT_TRUE(warnings().empty());
}

// With an empty command, detection still ends and enables the name edit again, without filling in
// a name.
TEST_F(detail_fixture, detection_with_an_empty_command_ends_at_once)
{
    open("B");
    ui_engine_detail& d = *dialog;
    d.command_edit->set_text(text_ref());
    d.protocol_choice->list->select(1);
    d.start_detection(ui_engine_detail::detect_name);
    EXPECT_FALSE(d.name_edit->is_enabled());
    ASSERT_TRUE(pump_until([&] { return d.name_edit->is_enabled(); }, 10));
    EXPECT_TRUE(d.name_edit->text.is_empty());
    d.name_edit->set_text(text_ref::literal("kept"));
    // Two detections started one after the other keep the protocol choice and the Detect button
    // disabled until they are done. Neither overwrites the typed name or the chosen protocol row
    // 1.
    d.start_detection(ui_engine_detail::detect_protocol);
    d.start_detection(ui_engine_detail::detect_options);
    EXPECT_FALSE(d.protocol_choice->is_enabled());
    EXPECT_FALSE(d.detect_button->is_enabled());
    ASSERT_TRUE(pump_until([&] { return d.protocol_choice->is_enabled() && d.detect_button->is_enabled(); }, 10));
    EXPECT_STREQ(d.name_edit->text.c_str(), "kept");
    EXPECT_EQ(d.protocol_choice->list->selected_row(), 1);
}

TEST_F(detail_fixture, console_shows_the_handshake_and_typed_commands)
{
    open("B");
    ui_engine_detail& d = *dialog;
    d.command_edit->set_text(text_ref::from_chars(FAKE_ENGINE_PATH, -1));
    d.select_page(ui_engine_detail::page_debug);
    d.start_console_engine();
    // Lines sent to the engine start with ">> ", so the first line is the sent uci.
    ASSERT_TRUE(pump_until([&] { return contains(console_lines(), "uciok") && contains(console_lines(), "readyok"); }));
    std::vector<std::string> lines = console_lines();
    EXPECT_EQ(lines.front(), ">> uci");
    EXPECT_TRUE(contains(lines, "id name fake-engine"));
    EXPECT_TRUE(contains(lines, ">> isready"));
    d.console->set_text(text_ref());
    d.command_line->set_text(text_ref::literal("isready"));
    // Committing the command line sends its text and clears the edit.
    d.command_line->on_commit();
    EXPECT_TRUE(d.command_line->text.is_empty());
    ASSERT_TRUE(pump_until([&] { return contains(console_lines(), "readyok"); }));
    EXPECT_TRUE(contains(console_lines(), ">> isready"));
    d.unload_console_engine();
    // console_engine is dropped at once, while the sent quit reaches the console only in later
    // frames.
    EXPECT_FALSE(d.console_engine);
    ASSERT_TRUE(pump_until([&] { return contains(console_lines(), ">> quit"); }));
    // The extra frames let the unloading settle before the no-engine check below.
    for (int i = 0; i < 20; ++i)
        app.frame(0.01f);
    // A line typed with no engine is dropped without a message.
    const size_t before = console_lines().size();
    d.command_line->set_text(text_ref::literal("uci"));
    d.command_line->on_commit();
    app.frame(0.01f);
    EXPECT_EQ(console_lines().size(), before);
}

TEST_F(detail_fixture, console_reports_a_failed_load)
{
    open("B");
    ui_engine_detail& d = *dialog;
    d.command_edit->set_text(text_ref::literal("no-such-engine"));
    d.folder_edit->set_text(text_ref::literal("nowhere"));
    d.arguments_edit->set_text(text_ref::literal("-x\n-y"));
    // A failed load prints four lines: the engine name, then the command, the arguments joined by
    // spaces and the folder.
    d.start_console_engine();
    ASSERT_TRUE(pump_until([&] { return console_lines().size() >= 4; }));
    EXPECT_EQ(console_lines(), (std::vector<std::string>{"failed to load engine B", "    command: no-such-engine",
                                                         "    args:    -x -y", "    folder:  nowhere"}));
    d.console->set_text(text_ref());
    // With no arguments, the args line is left out, giving three lines.
    d.arguments_edit->set_text(text_ref());
    d.start_console_engine();
    ASSERT_TRUE(pump_until([&] { return console_lines().size() >= 3; }));
    EXPECT_EQ(console_lines().size(), 3u);
}
