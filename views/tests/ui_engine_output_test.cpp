// The engine output panel: header values, decision time, tooltip, pages, the search-id
// filter of analysis panels, protocol lines and their log form, and its bounded feed,
// also with engine threads writing while the main thread drains and releases it.
#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "configuration/general_config.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "framework/core/json_value.h"
#include "framework/core/main_thread_queue.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_engine_output_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

class output_fixture : public ::testing::Test {
protected:
    // backend is declared before app, so it exists when app is constructed with its address.
    output_fixture() : app(nullptr, &backend)
    {
        config = config_set::construct();
        config->add_ref();
        ui_board_params bp;
        bp.position = &position;
        bp.config = config;
        board_widget = make_ref<ui_board>(bp);  // also prepares the chess tables
        position.set_start_position();
        // The default panel is an analysis panel; tests call make_panel(false) for a game panel.
        make_panel(true);
    }
    ~output_fixture() override
    {
        panel.reset();
        board_widget.reset();
        if (win)
            win->close_window();
        config_set::release(config);
    }

    // An analysis panel uses engine index 1 with no fixed side and no colour; a game panel uses
    // index 0, a fixed side and the colour set below.
    void make_panel(bool analysis)
    {
        if (win)
            win->close_window();
        win = nullptr;
        panel.reset();
        engine_output_params p;
        p.config = config;
        p.board = board_widget.get();
        p.engine_index = analysis ? 1 : 0;
        p.side_is_fixed = !analysis;
        p.analysis = analysis;
        p.has_colour = !analysis;
        // An all-255 colour gives the game panel's name colour 0xFFFFFFFF checked later.
        p.colour[0] = p.colour[1] = p.colour[2] = 255;
        panel = make_ref<ui_engine_output>(p);
        window_desc d;
        d.app = &app;
        d.width = 1200;
        d.height = 300;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = panel.get();
        d.main_window = 1;
        win = window::create(d);
        panel->set_size(1200, 300);
        // One frame lays out the panel so that sizes and visibility can be checked at once.
        app.run_frame_now();
    }

    // Only the given flags are set, with multipv 1 and a copy of the fixture position for reading
    // moves.
    engine_info report(uint32_t flags)
    {
        engine_info r;
        r.position = position;
        r.flags = flags;
        r.multipv = 1;
        return r;
    }
    // The report has depth, score and time flags, but score_cp keeps its default; tests here look
    // only at depth, time and the first pv move.
    engine_info pv_report(const char* pv, int64_t time, int32_t depth)
    {
        engine_info r = report(info_depth | info_score | info_time);
        r.depth = depth;
        r.time = time;
        r.read_pv(position, 0, pv, false);
        return r;
    }
    static std::string text(const label* l) { return l->text.c_str(); }
    static std::string text(const strong_ref<label>& l) { return l->text.c_str(); }

    null_window_backend backend;
    app_base app;
    config_set* config = nullptr;
    board position;
    strong_ref<ui_board> board_widget;
    strong_ref<ui_engine_output> panel;
    window* win = nullptr;
};

TEST_F(output_fixture, the_panel_is_laid_out_with_its_header_and_the_output_page_first)
{
    // The panel has one direct child; the Output page is visible and the Strings and Debug pages
    // are hidden.
    EXPECT_EQ(panel->child_count(), 1);
    EXPECT_TRUE(panel->list->is_visible());
    EXPECT_FALSE(panel->strings_edit->is_visible());
    EXPECT_FALSE(panel->debug_edit->is_visible());
    EXPECT_STREQ(panel->page_combo->text.c_str(), "Output");
    // The pages keep at most 1024 string lines and 4096 debug lines; the flood test below relies
    // on the 4096.
    EXPECT_EQ(panel->strings_edit->line_limit, 1024);
    EXPECT_EQ(panel->debug_edit->line_limit, 4096);
    EXPECT_GT(panel->list->height(), 200);
    EXPECT_EQ(panel->memory_label->height(), 20);
    EXPECT_STREQ(panel->nodes_label->get_tooltip().c_str(), "nodes");
    EXPECT_STREQ(panel->plus_button->get_tooltip().c_str(), "increase multipv");

    // The header's colours: one background for the eight values, the even mix of the
    // edit colour and its shade; a game panel's name button pushed in its side's colour.
    theme* t = panel->get_theme();
    ASSERT_NE(t, nullptr);
    // The header background is color_mix of the edit colour and its shade at weight 128, the even
    // mix.
    EXPECT_EQ(panel->depth_label->background, color_mix(t->edit, t->shade(t->edit), 128));
    EXPECT_EQ(panel->decision_label->background, panel->memory_label->background);
    // A game panel pushes its name button in name_colour and uses font 0 until the bold setting is
    // on and arrange runs; it has no plus button.
    make_panel(false);
    EXPECT_EQ(panel->name_colour, 0xFFFFFFFFu);
    ASSERT_NE(panel->name_button->get_style_override(), nullptr);
    EXPECT_EQ(panel->name_button->get_style_override()->pushed_color, 0xFFFFFFFFu);
    EXPECT_EQ(panel->name_button->get_style_override()->font, 0);
    config->appearance->bold_engine_name_font = true;
    panel->arrange();
    EXPECT_EQ(panel->name_button->get_style_override()->font, 1);
    EXPECT_EQ(panel->plus_button.get(), nullptr);
    make_panel(true);

    // Two plus clicks and one minus click add up to a net multipv change of +1.
    int32_t delta = 0;
    panel->multipv_changed.bind_lambda([&delta](int32_t d) { delta += d; });
    panel->plus_button->click();
    panel->plus_button->click();
    panel->minus_button->click();
    EXPECT_EQ(delta, 1);

    // Selecting item 2 in the combo list switches to the Debug page.
    panel->page_combo->list->select(2);
    EXPECT_EQ(panel->page(), 2);
    EXPECT_STREQ(panel->page_combo->text.c_str(), "Debug");
    EXPECT_TRUE(panel->debug_edit->is_visible());
    EXPECT_FALSE(panel->list->is_visible());
}

TEST_F(output_fixture, header_values_follow_the_reports_and_absent_values_keep_their_text)
{
    // hashfull 999 shows as "99%", tbhits 1234567 as "tb 1 235 k", nodes 99999 in full as "99
    // 999", and nps 2500000 as "2 500 k/s".
    engine_info r = report(info_depth | info_hashfull | info_tbhits | info_nodes | info_nps);
    r.depth = 17;
    r.hashfull = 999;
    r.tbhits = 1234567;
    r.nodes = 99999;
    r.nps = 2500000;
    panel->show_info(r);
    EXPECT_EQ(text(panel->depth_label), "D17");
    EXPECT_EQ(text(panel->hashfull_label), "99%");
    EXPECT_EQ(text(panel->tbhits_label), "tb 1 235 k");
    EXPECT_EQ(text(panel->nodes_label), "99 999");
    EXPECT_EQ(text(panel->speed_label), "2 500 k/s");

    // A current move shows in SAN with its number; number 0 leaves the label alone.
    engine_info c = report(info_currmove | info_currmovenumber);
    const char* e2e4 = "e2e4";
    c.currmove = int32_t(position.coord_to_move(&e2e4));
    c.currmovenumber = 3;
    c.legal_moves = 20;
    panel->show_info(c);
    EXPECT_EQ(text(panel->current_move_label), "e4 (3/20)");
    const char* d2d4 = "d2d4";
    c.currmove = int32_t(position.coord_to_move(&d2d4));
    // Move number 0 leaves "e4 (3/20)" in place, and the depth label keeps "D17" because this
    // report has no info_depth.
    c.currmovenumber = 0;
    panel->show_info(c);
    EXPECT_EQ(text(panel->current_move_label), "e4 (3/20)");
    EXPECT_EQ(text(panel->depth_label), "D17");

    // While pondering the move is shown on the board after the ponder move.
    engine_info p = report(info_currmove | info_currmovenumber);
    // When pondering, currmove is read on the board after the ponder move, so g8f6 shows as "Nf6".
    p.ponder_move = int32_t(position.coord_to_move(&(e2e4 = "e2e4")));
    board after = position;
    after.make_move(move(p.ponder_move));
    const char* g8f6 = "g8f6";
    p.currmove = int32_t(after.coord_to_move(&g8f6));
    p.currmovenumber = 1;
    p.legal_moves = 20;
    panel->show_info(p);
    EXPECT_EQ(text(panel->current_move_label), "Nf6 (1/20)");

    // 2048 << 20 bytes show as "2 048 MB"; -1 empties the label.
    panel->show_memory(int64_t(2048) << 20);
    EXPECT_EQ(text(panel->memory_label), "2 048 MB");
    panel->show_memory(-1);
    EXPECT_EQ(text(panel->memory_label), "");
    panel->show_memory(int64_t(300) << 20);

    // A first-after-go report clears the search values and the list, not the memory.
    panel->show_info(pv_report("e2e4", 10, 1));
    ASSERT_EQ(panel->list->record_count(), 1);
    // An info_first report clears the depth and hashfull labels and the list, keeps the memory,
    // and still shows its own nodes.
    engine_info first = report(info_nodes | info_first);
    first.nodes = 5;
    panel->show_info(first);
    EXPECT_EQ(text(panel->depth_label), "");
    EXPECT_EQ(text(panel->hashfull_label), "");
    EXPECT_EQ(text(panel->nodes_label), "5");
    EXPECT_EQ(panel->list->record_count(), 0);
    EXPECT_EQ(text(panel->memory_label), "300 MB");
    // clear, unlike a first report, also empties the memory label.
    panel->clear();
    EXPECT_EQ(text(panel->memory_label), "");
    EXPECT_EQ(text(panel->nodes_label), "");
}

TEST_F(output_fixture, the_decision_time_is_set_when_the_best_move_changes)
{
    // The first best move at 1500 ms gives a decision time of 1.5 s.
    panel->show_info(pv_report("e2e4 e7e5", 1500, 10));
    decision_reading d = panel->decision_time();
    EXPECT_TRUE(d.valid);
    EXPECT_DOUBLE_EQ(d.seconds, 1.5);
    const std::string first_text = text(panel->decision_label);
    EXPECT_FALSE(first_text.empty());
    // The same first move later: no change.
    panel->show_info(pv_report("e2e4 c7c5", 4000, 11));
    EXPECT_DOUBLE_EQ(panel->decision_time().seconds, 1.5);
    // A new first move without a time: no change either.
    engine_info untimed = pv_report("d2d4", 0, 12);
    // With info_time removed, the new first move d4 cannot set a time, so the value stays at 1.5.
    untimed.flags &= ~uint32_t(info_time);
    panel->show_info(untimed);
    EXPECT_DOUBLE_EQ(panel->decision_time().seconds, 1.5);
    // d4 now with a time, 7250 ms, moves the decision time to 7.25 s and changes the label.
    panel->show_info(pv_report("d2d4", 7250, 12));
    EXPECT_DOUBLE_EQ(panel->decision_time().seconds, 7.25);
    EXPECT_NE(text(panel->decision_label), first_text);

    // Hidden while the setting is off, but still kept up to date.
    config->general->enable_decision_time = false;
    app.run_frame_now();
    EXPECT_FALSE(panel->decision_label->is_visible());
    panel->show_info(pv_report("g1f3", 9000, 13));
    EXPECT_DOUBLE_EQ(panel->decision_time().seconds, 9.0);
    config->general->enable_decision_time = true;
    app.run_frame_now();
    EXPECT_TRUE(panel->decision_label->is_visible());

    // clear_search invalidates the reading and empties its label.
    panel->clear_search();
    EXPECT_FALSE(panel->decision_time().valid);
    EXPECT_EQ(text(panel->decision_label), "");
}

TEST_F(output_fixture, the_name_tooltip_gives_threads_and_hash)
{
    struct row {
        // A negative value means the option is left out of the entry altogether.
        double threads, hash;  // < 0: no option
        const char* tooltip;
    };
    // 2048 and 1024 MB show as "2.0G" and "1.0G" and 1023 as "1023M"; a zero or missing Threads or
    // Hash leaves the tooltip empty.
    const row rows[] = {
        {4, 2048, "cores/hash: 4T 2.0G"},
        {1, 1024, "cores/hash: 1T 1.0G"},
        {2, 1023, "cores/hash: 2T 1023M"},
        {0, 128, ""},
        {-1, 128, ""},
        {8, 0, ""},
        {8, -1, ""},
    };
    for (const row& r : rows) {
        engine_entry e;
        e.name = "Velkor";
        e.protocol = protocol_uci;
        e.options = json_value::make_object();
        // Each option is stored as an object with a "value" member under the option's name.
        auto add = [&e](const char* name, double v) {
            if (v < 0)
                return;
            json_value option = json_value::make_object();
            option.set(string("value"), json_value::from_number(v));
            e.options.set(string(name), option);
        };
        add("Threads", r.threads);
        add("Hash", r.hash);
        panel->set_engine(e);
        EXPECT_STREQ(panel->name_button->caption.c_str(), "Velkor");
        EXPECT_STREQ(panel->name_button->get_tooltip().c_str(), r.tooltip) << r.threads << " " << r.hash;
        // The panel keeps its own copy of the entry, engine_copy, which is checked for the same
        // name.
        ASSERT_NE(panel->engine_copy, nullptr);
        EXPECT_STREQ(panel->engine_copy->name.c_str(), "Velkor");
    }
}

TEST_F(output_fixture, strings_go_to_their_page_in_their_style)
{
    // A plain string gets style 0 and an info_log string style 1; both also become records in the
    // list.
    engine_info s = report(info_string);
    s.text = "NNUE evaluation using nn.bin";
    panel->show_info(s);
    engine_info log = report(info_string | info_log);
    log.text = "engine process finished";
    panel->show_info(log);
    ASSERT_EQ(panel->strings_edit->line_count(), 2);
    EXPECT_STREQ(panel->strings_edit->lines[0].text.c_str(), "NNUE evaluation using nn.bin");
    EXPECT_EQ(panel->strings_edit->lines[0].style, 0);
    EXPECT_EQ(panel->strings_edit->lines[1].style, 1);
    EXPECT_EQ(panel->list->record_count(), 2);
}

TEST_F(output_fixture, an_analysis_panel_hides_late_reports_of_an_earlier_search)
{
    // A protocol_bye player needs no process; two begin_search calls give an older and a newer
    // search id.
    strong_ref<engine_player> engine = create_engine_player(protocol_bye, nullptr);
    ASSERT_TRUE(engine);
    panel->attach_engine(engine.get());
    engine->begin_search();
    const int64_t old_id = engine->search_id();
    engine->begin_search();
    const int64_t new_id = engine->search_id();

    // The depth-20 report of the old search does not reach the header, but the late string is
    // still shown; the list holds that string and the current line, two records.
    engine_info late = pv_report("e2e4", 100, 20);
    late.search_id = old_id;
    engine->info(late);
    engine_info late_text = report(info_string);
    late_text.search_id = old_id;
    late_text.text = "late but shown";
    engine->info(late_text);
    engine_info current = pv_report("d2d4", 100, 5);
    current.search_id = new_id;
    engine->info(current);
    panel->flush_queue();
    EXPECT_EQ(text(panel->depth_label), "D5");
    EXPECT_EQ(panel->strings_edit->line_count(), 1);
    EXPECT_EQ(panel->list->record_count(), 2);

    // The last lines of a search that a stop ends arrive before the stop starts the
    // next search id, and are drained after it: they are shown.
    engine_info last_line = pv_report("d2d4", 900, 9);
    last_line.search_id = new_id;
    engine->info(last_line);
    engine->begin_search();
    panel->flush_queue();
    EXPECT_EQ(text(panel->depth_label), "D9");

    // Once the engine is gone every report is shown.
    engine.reset();
    panel->feed()->add_report(late);
    panel->flush_queue();
    EXPECT_EQ(text(panel->depth_label), "D20");

    // A game panel shows every report.
    make_panel(false);
    strong_ref<engine_player> player = create_engine_player(protocol_bye, nullptr);
    panel->attach_engine(player.get());
    player->begin_search();
    player->begin_search();
    player->info(late);
    panel->flush_queue();
    EXPECT_EQ(text(panel->depth_label), "D20");
}

TEST_F(output_fixture, protocol_lines_are_stamped_for_the_debug_page_and_the_log)
{
    std::vector<std::pair<std::string, bool>> logged;
    // The tag is written into each log line between the direction mark and " : ".
    panel->set_engine_tag(string("first"));
    panel->set_io_line(delegate<void(text_ref, bool)>([&logged](text_ref t, bool err) {
        logged.emplace_back(std::string(t.text, size_t(t.length)), err);
    }));
    strong_ref<engine_player> engine = create_engine_player(protocol_bye, nullptr);
    panel->attach_engine(engine.get());
    engine->line_sent(text_ref::literal("go infinite"));
    engine->line_received(text_ref::literal("info depth 1"), false);
    engine->line_received(text_ref::literal("warning"), true);
    ASSERT_EQ(logged.size(), 3u);  // handed over at once, on the calling thread
    // Log lines read as a number, ">" for sent or "<" for received, the tag, " : " and the text;
    // the error flag is passed on unchanged.
    EXPECT_TRUE(std::regex_match(logged[0].first, std::regex("[0-9]+ >first : go infinite"))) << logged[0].first;
    EXPECT_TRUE(std::regex_match(logged[1].first, std::regex("[0-9]+ <first : info depth 1"))) << logged[1].first;
    EXPECT_TRUE(std::regex_match(logged[2].first, std::regex("[0-9]+ <first : warning"))) << logged[2].first;
    EXPECT_FALSE(logged[0].second);
    EXPECT_TRUE(logged[2].second);

    EXPECT_EQ(panel->feed()->pending_lines(), 3);  // until the drain
    const std::string page = panel->debug_text().c_str();
    // The Debug page uses a shorter form with no tag: number, direction mark, a space and the
    // text.
    EXPECT_TRUE(std::regex_match(page, std::regex("[0-9]+> go infinite\n[0-9]+< info depth 1\n[0-9]+< warning\n"))) << page;
    // Sent lines get style 3, received lines style 2, and received error lines style 6.
    EXPECT_EQ(panel->debug_edit->lines[0].style, 3);
    EXPECT_EQ(panel->debug_edit->lines[1].style, 2);
    EXPECT_EQ(panel->debug_edit->lines[2].style, 6);

    // Lines taken while the page was hidden: it opens on the newest.
    for (int i = 0; i < 200; ++i)
        engine->line_received(text_ref::literal("info nodes 1"), false);
    // The frame drains the 200 hidden-page lines into the edit, 203 in all; after show_page(2) and
    // another frame the view is scrolled so that the last lines fit in its height.
    app.run_frame_now();
    EXPECT_EQ(panel->debug_edit->line_count(), 203);
    panel->show_page(2);
    app.run_frame_now();
    const multi_edit& e = *panel->debug_edit;
    EXPECT_GT(e.scroll_position(), 150);
    EXPECT_LE((e.line_count() - e.scroll_position()) * e.line_height(), e.height() + e.line_height());
    // A flood while it follows its end goes in as one update, still line by line.
    for (int i = 0; i < 5000; ++i) {
        std::string line = "line " + std::to_string(i);
        engine->line_sent(text_ref::from_chars(line.c_str(), int32_t(line.size())));
    }
    app.run_frame_now();
    EXPECT_EQ(e.line_count(), 4096);
    EXPECT_TRUE(std::string(e.lines[4095].text.c_str()).ends_with("> line 4999"));
    EXPECT_TRUE(std::string(e.lines[0].text.c_str()).ends_with("> line 904"));
    EXPECT_GT(e.scroll_position(), 4000);
}

TEST_F(output_fixture, a_hidden_panel_is_woken_by_its_feed_and_drains_it_then_rests)
{
    // A panel of a tab not shown costs no frames until output arrives for it.
    panel->set_visible(false);
    app.frame(0.01f);
    EXPECT_EQ(panel->m_hidden_frame_users, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The line comes from another thread, which is joined before the frames run.
        std::thread([this] { panel->feed()->add_line('<', text_ref::literal("info depth 1")); }).join();
        // The wake is posted to the main thread; the frame after it drains the feed.
        app.frame(0.01f);
        app.frame(0.01f);
        EXPECT_EQ(panel->feed()->pending_lines(), 0);
        EXPECT_EQ(panel->debug_edit->line_count(), round + 1);
        // After draining, the user count returns to 0; the second round checks that the panel can
        // be woken again.
        app.frame(0.01f);
        EXPECT_EQ(panel->m_hidden_frame_users, 0);
    }
}

TEST(engine_output_feed, stays_bounded_and_keeps_the_newest_and_the_log_complete)
{
    strong_ref<engine_output_feed> feed = make_ref<engine_output_feed>();
    int64_t logged = 0;
    feed->set_io_line(delegate<void(text_ref, bool)>([&logged](text_ref, bool) { ++logged; }));
    // All n lines reach the log, but only max_pending_lines stay pending and the other 1000 are
    // counted as dropped.
    const int32_t n = engine_output_feed::max_pending_lines + 1000;
    for (int32_t i = 0; i < n; ++i) {
        std::string line = "line " + std::to_string(i);
        feed->add_line('<', text_ref::from_chars(line.c_str(), int32_t(line.size())));
    }
    EXPECT_EQ(logged, n);
    EXPECT_EQ(feed->pending_lines(), engine_output_feed::max_pending_lines);
    EXPECT_EQ(feed->dropped_lines(), 1000);

    // Reports: the oldest go, and the first-after-go mark of a dropped one moves on.
    engine_info r;
    // One info_first report at depth 0 and max_pending_reports + 9 more make max + 10; the 10
    // oldest, depths 0 to 9, are dropped and the first mark moves to depth 10.
    r.flags = info_depth | info_first;
    r.depth = 0;
    feed->add_report(r);
    r.flags = info_depth;
    for (int32_t i = 1; i < engine_output_feed::max_pending_reports + 10; ++i) {
        r.depth = i;
        feed->add_report(r);
    }
    EXPECT_EQ(feed->pending_reports(), engine_output_feed::max_pending_reports);
    engine_output_feed::batch b;
    // take moves the pending lines and reports into the batch; after recycle both counts are 0.
    feed->take(b);
    ASSERT_EQ(b.reports.size(), size_t(engine_output_feed::max_pending_reports));
    EXPECT_EQ(b.reports.front()->depth, 10);
    EXPECT_TRUE(b.reports.front()->flags & info_first);
    EXPECT_EQ(b.reports.back()->depth, engine_output_feed::max_pending_reports + 9);
    ASSERT_EQ(b.lines.size(), size_t(engine_output_feed::max_pending_lines));
    EXPECT_TRUE(std::string(b.lines.back().text.c_str()).ends_with("< line " + std::to_string(n - 1)));
    feed->recycle(b);
    EXPECT_EQ(feed->pending_reports(), 0);
    EXPECT_EQ(feed->pending_lines(), 0);

    // After close, new reports and lines are neither queued nor logged.
    feed->close();
    feed->add_report(r);
    feed->add_line('>', text_ref::literal("quit"));
    EXPECT_EQ(feed->pending_reports(), 0);
    EXPECT_EQ(logged, n);  // a closed feed no longer logs
}

TEST_F(output_fixture, engine_threads_feed_the_panel_while_it_drains_and_goes)
{
    // Two threads write as an engine's reader and writer would, at full speed, while the
    // main thread drains once a "frame"; then the panel is released with the threads
    // still going. (A panel of its own, outside the window, so that its release is
    // immediate.)
    engine_output_params p;
    p.config = config;
    p.board = board_widget.get();
    p.engine_index = 1;
    p.analysis = true;
    strong_ref<ui_engine_output> own = make_ref<ui_engine_output>(p);
    own->set_size(1200, 300);
    own->arrange();
    strong_ref<engine_player> engine = create_engine_player(protocol_bye, nullptr);
    own->attach_engine(engine.get());
    engine->begin_search();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sent{0};
    engine_info base = pv_report("e2e4 e7e5 g1f3", 10, 1);
    base.search_id = engine->search_id();
    base.flags |= info_nodes | info_nps;
    // The reader thread cycles depth from 1 to 40 and marks every eighth received line as an
    // error, (i & 7) == 0.
    std::thread reader([&] {
        engine_info r = base;
        for (int64_t i = 0; !stop.load(); ++i) {
            r.depth = int32_t(1 + i % 40);
            r.nodes = i;
            engine->info(r);
            engine->line_received(text_ref::literal("info depth 1 nodes 1"), (i & 7) == 0);
            sent.fetch_add(1);
        }
    });
    std::thread writer([&] {
        while (!stop.load())
            engine->line_sent(text_ref::literal("isready"));
    });
    // At least 30 frames run, and more until 1000 sends are made, up to 5000 frames; each frame
    // checks that pending reports stay within their bound.
    for (int frame = 0; frame < 5000 && (frame < 30 || sent.load() < 1000); ++frame) {
        own->flush_queue();
        EXPECT_LE(own->feed()->pending_reports(), engine_output_feed::max_pending_reports);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(own->list->record_count(), 0);
    EXPECT_GT(own->debug_edit->line_count(), 1);
    EXPECT_LE(own->debug_edit->line_count(), 4096);
    // The panel goes while lines keep coming: the handlers find its feed closed.
    strong_ref<engine_output_feed> feed = own->feed();
    // The test's own reference keeps the feed alive after the panel is released, so its closed
    // state and empty queues can still be checked.
    own.reset();
    EXPECT_TRUE(feed->is_closed());
    const int64_t at_release = sent.load();
    // Waiting for 100 more sends makes the threads call into the closed feed before they are
    // stopped.
    while (sent.load() < at_release + 100)
        std::this_thread::yield();
    stop.store(true);
    reader.join();
    writer.join();
    EXPECT_EQ(feed->pending_reports(), 0);
    EXPECT_EQ(feed->pending_lines(), 0);
}

}  // namespace
