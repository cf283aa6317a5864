// The analysis tools' windows in the main window on the null backend: the book builder
// opened by its command (dropped files, the book equal to the builder's own, the
// overwrite question, a folder as input) and the game analysis (refused without an
// analysis engine, the time per move written back, stockfish annotating a game into
// the tabs "analysis0" and "analysis1").
#include "app_shell/tool_windows.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "configuration/analysis_config.h"
#include "configuration/general_config.h"
#include "configuration/recent_config.h"
#include "framework/core/clock.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/listbox.h"
#include "framework/ui/command.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/message_box.h"
#include "framework/ui/spinbox.h"
#include "games/game_controller.h"
#include "games/tournament.h"
#include "views/ui_pgn.h"
#include "fake_engine_setup.h"
#include "shell_window.h"
#include "tools/book_builder.h"
#include "tools/ui_analyze_game.h"
#include "tools/epd_runner.h"
#include "tools/game_analysis.h"
#include "tools/ui_book_builder.h"
#include "tools/ui_run_epd.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

namespace {

// The first widget of type T in the open windows, depth first.
template <class T>
T* find_view(widget* w)
{
    // Recursion ends on a null widget, so a missing child or an empty window yields nullptr rather
    // than a crash.
    if (!w)
        return nullptr;
    // The widget itself is tested before its children, so a match nearer the root wins over a
    // deeper one of the same type.
    if (T* v = dynamic_cast<T*>(w))
        return v;
    // Children are searched in index order, each subtree in full before the next sibling.
    for (int32_t i = 0; i < w->child_count(); ++i)
        if (T* v = find_view<T>(w->child(i)))
            return v;
    return nullptr;
}

// Windows without a native handle are skipped, so only windows that are actually open are
// searched; tests that expect nullptr after a window closes rely on this.
template <class T>
T* find_in_windows(shell_window& s)
{
    for (strong_ref<window>& w : s.app->windows_snapshot())
        if (w->native_handle())
            if (T* v = find_view<T>(w.get()))
                return v;
    return nullptr;
}

// The first entry of a tab's PGN list, once it is indexed.
std::string first_listed_game(shell_window& s, const char* title)
{
    // Tabs are matched by exact title, and only those that have a PGN list with a file are read.
    for (const tab_record& t : s.layout->tabs) {
        if (std::string(t.title.c_str()) != title || !t.pgn_list || !t.pgn_list->file())
            continue;
        indexed_file* f = t.pgn_list->file();
        // Indexing runs over frames, so this waits up to 20 frames for loading to end with at
        // least one entry; on timeout the result is an empty string.
        if (!frames_until(s, 20, [&] { return !t.pgn_list->loading() && f->count() > 0; }))
            return std::string();
        // The first entry's extent gives its byte offset and length in the file, and it is read
        // through a stream of its own adopted into a strong_ref.
        const file_extent e = f->extent(0);
        strong_ref<stream> in = strong_ref<stream>::adopt(f->clone_stream());
        std::string text(size_t(e.length), '\0');
        int32_t done = 0;
        // A missing stream, a failed seek or a failed read all give an empty string, which the
        // callers' find checks then report.
        if (!in || !in->seek(e.offset, stream::from_start) || !in->read(text.data(), int32_t(e.length), done))
            return std::string();
        // The text is cut to the bytes actually read, so a short read shortens it instead of
        // leaving trailing zero bytes.
        text.resize(size_t(done));
        return text;
    }
    // No tab with that title and a file gives an empty string.
    return std::string();
}

// Titles must match exactly, so "analysis1" does not match "analysis10".
bool has_tab(shell_window& s, const char* title)
{
    for (const tab_record& t : s.layout->tabs)
        if (std::string(t.title.c_str()) == title)
            return true;
    return false;
}

// Five short games; the first three share 1. e4 e5 and the fourth has a bad move.
const char* const games_pgn =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n"
    "[Event \"b\"]\n[Result \"0-1\"]\n\n1. e4 e5 2. Nf3 Nf6 0-1\n\n"
    "[Event \"c\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Bc4 Nc6 1/2-1/2\n\n"
    "[Event \"d\"]\n[Result \"*\"]\n\n1. e4 e4 *\n\n"
    "[Event \"e\"]\n[Result \"1-0\"]\n\n1. d4 d5 2. c4 1-0\n";

// Reads the whole file in binary, 4096 bytes at a time; a file that cannot be opened yields an
// empty string, which never equals a built book or "keep".
std::string file_bytes(const std::filesystem::path& p)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(p.string().c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// The book the builder writes without a window, with the same settings.
std::string reference_book(shell_window& s, const std::string& input, int32_t minimum, int32_t plies)
{
    // The reference is written to its own file in the test folder, so the window's output file is
    // neither read nor touched here.
    const std::string out = s.folder.dir() + "/reference.bin";
    strong_ref<book_builder> b = make_ref<book_builder>(s.layout->scheduler.get());
    // -1 means still running; the finished signal sets it to 1 on success and 0 on failure.
    int result = -1;
    b->finished.bind_lambda([&result](bool ok) { result = ok ? 1 : 0; });
    // A build that cannot start gives an empty string, which then fails the comparison with the
    // window's book.
    if (!b->start(string(input.c_str()), string(out.c_str()), minimum, plies))
        return std::string();
    // If the build does not finish within 20 frames, result stays -1 and the function returns an
    // empty string.
    frames_until(s, 20, [&] { return result >= 0; });
    return result == 1 ? file_bytes(out) : std::string();
}

// Joins every overlay message with "; " and ignores their levels; it is only used as failure
// output.
std::string messages(shell_window& s)
{
    std::string all;
    for (int32_t i = 0; i < s.layout->message_overlay->count(); ++i) {
        int32_t level = 0;
        string t;
        if (s.layout->message_overlay->entry(i, level, t))
            all += std::string(t.c_str()) + "; ";
    }
    return all;
}

// Debian's stockfish, which a Windows build (under Wine) cannot start.
bool stockfish_runs(const char* program)
{
    // The program's extension tells the build: an ".exe" is a Windows build, which is skipped even
    // when the Linux binary is present.
    return std::filesystem::exists(program) &&
           std::filesystem::path(shell_test::program_path("orvane")).extension() != ".exe";
}

// The first message box in any open window, or nullptr when no question is showing.
messagebox* question(shell_window& s) { return find_in_windows<messagebox>(s); }

}  // namespace

TEST(book_builder_window, dropped_files_build_the_same_book_and_an_existing_one_is_asked_for)
{
    shell_window s;
    s.folder.put("games.pgn", games_pgn);
    s.folder.put("notes.txt", "x");
    // The builder opens without a book input, so Build starts disabled.
    run_command(s, "cm_build_book");
    s.frames(2);
    ui_book_builder* v = find_in_windows<ui_book_builder>(s);
    ASSERT_NE(v, nullptr);
    window* w = v->get_window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->is_modal());
    EXPECT_FALSE(v->build_button->is_enabled());

    // The last dropped file is the input, its .bin sibling the output.
    array<string> dropped;
    // Of the three dropped files, "other.pgn" is never created, and "games.pgn", the last, becomes
    // the input.
    for (const char* name : {"notes.txt", "other.pgn", "games.pgn"})
        dropped.push(string((s.folder.dir() + "/" + name).c_str()));
    w->os_files_dropped(dropped);
    const std::string input = s.folder.dir() + "/games.pgn";
    const std::filesystem::path output = s.folder.dir() + "/games.bin";
    EXPECT_EQ(std::string(v->input_edit->text.c_str()), input);
    EXPECT_EQ(std::string(v->output_edit->text.c_str()),
              std::string(book_builder::output_path_for(string(input.c_str())).c_str()));
    EXPECT_EQ(std::filesystem::path(v->output_edit->text.c_str()).filename(), "games.bin");
    // The Build button's state follows the inputs only after a frame has run.
    s.frames(1);
    EXPECT_TRUE(v->build_button->is_enabled());

    // With a minimum count of 2, a move enters the book only if at least two readable games play
    // it from the same position.
    v->min_count_spin->set_value(2);
    v->confirm_build();
    ASSERT_TRUE(frames_until(s, 20, [&] { return std::string(v->status_label->text.c_str()) == "done!"; }));
    s.frames(1);
    EXPECT_TRUE(v->build_button->is_enabled());
    // The fourth game's "1. e4 e4" is illegal, so the message names game 4 and the build still
    // finishes.
    EXPECT_EQ(std::string(v->message_label->text.c_str()).find("error in game 4"), 0u) << v->message_label->text.c_str();
    const std::string book = file_bytes(output);
    EXPECT_EQ(book, reference_book(s, input, 2, 0));
    // Only the moves played twice or more (the fourth game is left out): e4, e5, Nf3.
    EXPECT_EQ(book.size(), 3u * 16u);

    // An existing book: No keeps it as it is, Yes builds it anew.
    s.folder.put("games.bin", "keep");
    v->min_count_spin->set_value(0);
    v->confirm_build();
    s.frames(2);
    messagebox* box = question(s);
    ASSERT_NE(box, nullptr);
    // After No, the file keeps its four bytes, and no further question is left open.
    box->on_button(messagebox_no);
    s.frames(5);
    EXPECT_EQ(file_bytes(output), "keep");
    EXPECT_EQ(question(s), nullptr);
    v->confirm_build();
    s.frames(2);
    box = question(s);
    ASSERT_NE(box, nullptr);
    box->on_button(messagebox_yes);
    // The book is read only once the build is over: on Windows a reader holding the
    // file open would make the builder's move over it fail.
    ASSERT_TRUE(frames_until(s, 60, [&] { return !v->builder->running() && file_bytes(output) != "keep"; }));
    // Rebuilt with a minimum of 0, the book equals a reference built with the same minimum and
    // depth.
    EXPECT_EQ(file_bytes(output), reference_book(s, input, 0, 0));
}

TEST(book_builder_window, a_folder_as_input_shows_a_red_failure_and_build_stays_usable)
{
    shell_window s;
    run_command(s, "cm_build_book");
    s.frames(2);
    ui_book_builder* v = find_in_windows<ui_book_builder>(s);
    ASSERT_NE(v, nullptr);
    // A folder named like a PGN passes the extension but cannot be read as a file.
    std::filesystem::create_directory(s.folder.dir() + "/folder.pgn");
    v->set_input(string((s.folder.dir() + "/folder.pgn").c_str()));
    v->confirm_build();
    // Waits until there is an error message and the builder has stopped, so the checks below see
    // the final state.
    ASSERT_TRUE(frames_until(s, 20, [&] { return !v->message_label->text.is_empty() && !v->builder->running(); }));
    s.frames(1);
    EXPECT_TRUE(v->build_button->is_enabled());
    const widget_override_info* style = v->message_label->get_style_override();
    ASSERT_NE(style, nullptr);
    // The error message is coloured through a style override with the window's message colour.
    EXPECT_EQ(style->text_color, ui_book_builder::message_colour);
    // A failed build leaves no output file beside the input.
    EXPECT_FALSE(std::filesystem::exists(s.folder.dir() + "/folder.bin"));

    // Closing the window in the middle of a build stops it.
    s.folder.put("games.pgn", games_pgn);
    v->set_input(string((s.folder.dir() + "/games.pgn").c_str()));
    v->confirm_build();
    // Closing right after confirm_build gives the build no frame to finish in.
    v->close_window();
    s.frames(3);
    EXPECT_EQ(find_in_windows<ui_book_builder>(s), nullptr);
}

TEST(game_analysis_window, refused_without_an_analysis_engine)
{
    shell_window s;
    // Clearing the active analysis set leaves no analysis engine.
    s.config->analysis->sets[s.config->analysis->active_set].clear();
    run_command(s, "cm_analyze_game");
    s.frames(2);
    EXPECT_EQ(find_in_windows<ui_analyze_game>(s), nullptr);
    // The refusal is posted once, at level 4, and no window opens.
    EXPECT_EQ(s.message_count(4, "no engines in active analysis set, define an analysis engine first"), 1);
}

TEST(game_analysis_window, stockfish_annotates_the_game_into_analysis_tabs)
{
    const char* stockfish = "/usr/games/stockfish";
    if (!stockfish_runs(stockfish))
        GTEST_SKIP() << "no stockfish this build can start";
    shell_window s;
    engine_entry e;
    e.name = string("stockfish");
    e.command = string(stockfish);
    // The engine is registered as UCI, and it is the only member of set 0, which becomes the
    // active set.
    e.protocol = protocol_uci;
    s.config->engines->add(e);
    analysis_config& a = *s.config->analysis;
    a.active_set = 0;
    a.sets[0].clear();
    a.sets[0].push(string("stockfish"));
    // The scratchpad provides a current tab whose game can be replaced by parsing PGN text.
    s.layout->show_scratchpad();
    s.frames(2);
    ASSERT_TRUE(s.layout->current_tab);
    const std::string game = "[Event \"x\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
    // The game ends in mate on White's fourth move, so the annotated copy must still contain
    // "Qxf7#".
    ASSERT_TRUE(s.layout->current_tab->game->parse(game.data(), game.data() + game.size(), nullptr));

    // Each analysis run opens a new tab, numbered from 0, so the second run must produce
    // "analysis1".
    for (const char* tab : {"analysis0", "analysis1"}) {
        run_command(s, "cm_analyze_game");
        s.frames(2);
        ui_analyze_game* v = find_in_windows<ui_analyze_game>(s);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->get_window()->is_modal());
        // The spin box writes the time per move into the analysis config at once and marks it for
        // saving, before any start.
        v->time_per_move->set_value(0.1);
        EXPECT_DOUBLE_EQ(a.game_analysis_time_per_move, 0.1);
        EXPECT_TRUE(a.save_pending());
        v->start();
        // If no tab appears within 60 frames, the progress text and the overlay messages are
        // printed.
        ASSERT_TRUE(frames_until(s, 60, [&] { return has_tab(s, tab); }))
            << v->progress->text.c_str() << " " << messages(s);
        s.frames(3);
        // The window closes by itself when the analysis finishes.
        EXPECT_EQ(find_in_windows<ui_analyze_game>(s), nullptr);
        const std::string annotated = first_listed_game(s, tab);
        EXPECT_NE(annotated.find("[orvane_internal_analysis \"1\"]"), std::string::npos) << annotated;
        EXPECT_NE(annotated.find("Qxf7#"), std::string::npos) << annotated;
    }
    // Once both runs are done, the scheduler must show no cores in use.
    EXPECT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->used().cores == 0; }));

    // Closing the window in the middle of the analysis gives the engine's budget back.
    run_command(s, "cm_analyze_game");
    s.frames(2);
    ui_analyze_game* v = find_in_windows<ui_analyze_game>(s);
    ASSERT_NE(v, nullptr);
    // Five seconds per move keeps the analysis running long enough for the window to be closed
    // while it works.
    v->time_per_move->set_value(5);
    v->start();
    ASSERT_TRUE(frames_until(s, 20, [&] { return v->analysis->running(); }));
    EXPECT_GT(s.layout->scheduler->used().cores, 0);
    // send_close goes through the window's close path, the same one the user triggers.
    v->get_window()->send_close();
    EXPECT_TRUE(frames_until(s, 20, [&] { return s.layout->scheduler->used().cores == 0; }));
    EXPECT_EQ(find_in_windows<ui_analyze_game>(s), nullptr);
    // An interrupted analysis must not open a third tab.
    EXPECT_FALSE(has_tab(s, "analysis2"));
    a.save_countdown = 0;
}

namespace {

// Two mates in one and a record without a position, which gets no number.
const char* const mates_epd =
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"back rank\";\n"
    "not a position\n"
    "7k/6pp/8/8/8/8/8/4Q1K1 w - - bm Qe8#; id \"corner\";\n";

// Each failure (the file does not open, or the command stays disabled for 20 frames) returns
// nullptr; the test then stops at its ASSERT.
ui_run_epd* open_runner(shell_window& s)
{
    s.folder.put("mates.epd", mates_epd);
    // The logs go to the program's log folder, made at start-up.
    std::filesystem::create_directory(s.folder.dir() + "/log");
    if (!s.layout->open_file(string((s.folder.dir() + "/mates.epd").c_str())))
        return nullptr;
    // cm_run_epd becomes enabled only after the EPD file is the open document, so the wait comes
    // before execute.
    command* c = s.app->find_command(text_ref::literal("cm_run_epd"));
    if (!c || !frames_until(s, 20, [&] { return c->is_enabled(); }))
        return nullptr;
    c->execute();
    s.frames(2);
    return find_in_windows<ui_run_epd>(s);
}

// A row's text is its number, its id and its best move; the detail column holds the verdict.
std::string row_text(ui_run_epd* v, int32_t i) { return v->position_list->row(i)->text.c_str(); }
std::string verdict(ui_run_epd* v, int32_t i) { return v->position_list->row(i)->detail.c_str(); }

}  // namespace

TEST(epd_runner_window, enabled_with_a_suite_its_rows_and_a_failing_engine_ending_in_a_log)
{
    shell_window s;
    command* c = s.app->find_command(text_ref::literal("cm_run_epd"));
    ASSERT_NE(c, nullptr);
    // With no EPD suite open, the command starts out disabled.
    EXPECT_FALSE(c->is_enabled());
    analysis_config& a = *s.config->analysis;
    // Set 2 holds only "b", which is not among the configured engines, so starting it fails.
    a.active_set = 2;
    a.sets[2].clear();
    a.sets[2].push(string("b"));
    recent_config& r = *s.config->recent;
    r.run_epd_time = 0.5;
    r.run_epd_min_ply = 3;

    ui_run_epd* v = open_runner(s);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->get_window()->is_modal());
    // Three lines give two rows: the line without a position gets no row and no number, so
    // "corner" is #2.
    ASSERT_EQ(v->position_list->get_row_count(), 2);
    EXPECT_EQ(row_text(v, 0), "#1 back rank (bm Ra8#)");
    EXPECT_EQ(row_text(v, 1), "#2 corner (bm Qe8#)");
    EXPECT_EQ(std::string(v->engine_combo->text.c_str()), "b");
    // The spin boxes start from the values stored in the recent config.
    EXPECT_DOUBLE_EQ(v->max_time_spin->value, 0.5);
    EXPECT_DOUBLE_EQ(v->min_ply_spin->value, 3);

    // The settings go to the recent record at once.
    v->max_time_spin->set_value(0.25);
    v->hash_check->set_checked(true);
    v->hash_check->on_change();
    EXPECT_DOUBLE_EQ(r.run_epd_time, 0.25);
    EXPECT_TRUE(r.run_epd_hash_override_enable);
    EXPECT_TRUE(r.save_pending());

    // "b" cannot start: every position fails, the controls come back and a log is written.
    v->start_run(true);
    // While a run is going, the settings controls are disabled.
    EXPECT_FALSE(v->min_ply_spin->is_enabled());
    EXPECT_FALSE(v->engine_combo->is_enabled());
    ASSERT_TRUE(frames_until(s, 30, [&] { return !v->runner->running(); })) << v->summary_label->text.c_str();
    s.frames(1);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(verdict(v, i), "failed: [engine start failed]");
    for (widget* w : {static_cast<widget*>(v->engine_combo), static_cast<widget*>(v->min_ply_spin),
                      static_cast<widget*>(v->hash_spin), static_cast<widget*>(v->threads_check)})
        EXPECT_TRUE(w->is_enabled());
    // None of the two positions is solved, so the ratio is 0/2 and 0.0%.
    EXPECT_EQ(std::string(v->summary_label->text.c_str()).find("solved: 0/2 (0.0%) [tried 2]"), 0u)
        << v->summary_label->text.c_str();
    ASSERT_FALSE(v->runner->log_path().is_empty());
    // The log path is relative to the test folder, where the log folder was made.
    const std::string log = file_bytes(s.folder.dir() + "/" + v->runner->log_path().c_str());
    EXPECT_EQ(log.find("analyzing "), 0u) << log;
    // In the log, the row text is padded to 60 columns: "#1 back rank (bm Ra8#)" is 22 characters,
    // so 38 spaces follow, then two more before the verdict.
    EXPECT_NE(log.find("#1 back rank (bm Ra8#)" + std::string(60 - 22, ' ') + "  failed: [engine start failed]\n"),
              std::string::npos)
        << log;
    r.save_countdown = 0;
}

TEST(epd_runner_window, stockfish_solves_the_mates)
{
    const char* stockfish = "/usr/games/stockfish";
    if (!stockfish_runs(stockfish))
        GTEST_SKIP() << "no stockfish this build can start";
    shell_window s;
    engine_entry e;
    e.name = string("stockfish");
    e.command = string(stockfish);
    e.protocol = protocol_uci;
    s.config->engines->add(e);
    analysis_config& a = *s.config->analysis;
    a.active_set = 0;
    a.sets[0].clear();
    a.sets[0].push(string("stockfish"));
    // One second per position with a minimum ply of 1 is enough time for both mates in one.
    s.config->recent->run_epd_time = 1;
    s.config->recent->run_epd_min_ply = 1;
    ui_run_epd* v = open_runner(s);
    ASSERT_NE(v, nullptr);
    v->start_run(false);
    ASSERT_TRUE(frames_until(s, 60, [&] { return !v->runner->running(); })) << v->summary_label->text.c_str();
    // The first row's verdict holds the found move "Ra8#" starting at its fourth character.
    EXPECT_EQ(verdict(v, 0).find("Ra8#"), 3u) << verdict(v, 0);
    EXPECT_EQ(std::string(v->summary_label->text.c_str()).find("solved: 2/2 (100.0%) [tried 2]"), 0u);
    // The log records the engine's name on a line of its own, as well as each position row.
    const std::string log = file_bytes(s.folder.dir() + "/" + v->runner->log_path().c_str());
    EXPECT_NE(log.find("engine: stockfish\n"), std::string::npos) << log;
    EXPECT_NE(log.find("#2 corner (bm Qe8#)"), std::string::npos);
    s.config->recent->save_countdown = 0;
}
