// ui_engine_output: the dock that shows what one engine does. A header row with the
// engine's name (a button; its tooltip gives threads and hash) and the live search
// values (process memory, depth, current move, nodes, speed, hash use, tablebase
// hits, decision time), and one of three pages chosen in a combo box: "Output" (the
// line list, ui_engine_output_list), "Strings" (the engine's info strings, its error
// stream and the engine host's log lines about it; 1024 lines) and "Debug" (every
// protocol line, time-stamped; 4096 lines).
//
// Two ways in:
// - An engine game's view feeds it on the main thread: show_info and show_memory
//   for each report the game controller passes on, protocol lines from the engine's
//   threads through the feed, clear when a new game starts.
// - attach_engine subscribes it to an engine's info, line_received and line_sent
//   events (the analysis board does this): the handlers run on the engine's threads
//   and only fill the panel's feed.
// Either way nothing on an engine thread touches a widget: the threads fill the
// feed (engine_output_feed.h, bounded), which the per-frame update drains.
//
// Use in a game tab, one panel per engine side:
//
//     engine_output_params p;
//     p.config = config; p.board = board; p.side = side; p.side_is_fixed = true;
//     p.has_colour = true; (p.colour white for side 0, black for side 1)
//     strong_ref<ui_engine_output> panel = make_ref<ui_engine_output>(p);
//     panel->set_engine_tag("first" or "second");
//     dock->add(panel.get(), ...);          // laid out on its first layout
//     panel->set_engine(entry);             // name and tooltip
//     // game_view::add_info:      panel->show_info(info); panel->show_memory(memory);
//     // game_view::protocol_line: feed->add_line(direction, line), the feed kept
//     //                           from panel->feed() (safe on any thread, also once
//     //                           the panel is gone)
//     // game_view::console_text:  panel->debug_text()
//     // game_view::decision_time: panel->decision_time()
//     // a new game:               panel->clear()
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"
#include "views/engine_output_feed.h"

#include <vector>

namespace tessel {
class button;
class combobox;
class label;
class multi_edit;
struct styled_line;
}  // namespace tessel

namespace orvane {

class engine_player;
class ui_board;
class ui_engine_output_list;
struct config_set;
struct engine_entry;
struct engine_info;

// The creation record; the panel takes its own references to the config and board.
struct engine_output_params {
    config_set* config = nullptr;
    ui_board* board = nullptr;     // receives the list's arrows; may be null
    int32_t engine_index = 0;      // 0 a game panel; 1, 2, ... the analysis engines
    uint8_t side = 0;              // 0 white engine, 1 black engine (game panels)
    bool side_is_fixed = false;
    uint8_t colour[4] = {0, 0, 0, 255};  // red, green, blue, alpha of the name button
    bool has_colour = false;
    bool analysis = false;
};

struct decision_reading {
    double seconds = 0;
    bool valid = false;
};

class ui_engine_output : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_engine_output", 16);

    static constexpr int32_t debug_line_limit = 4096;
    static constexpr int32_t strings_line_limit = 1024;
    // The shortest time between two readings of the attached engine's memory.
    static constexpr uint32_t memory_read_interval_ms = 250;

    explicit ui_engine_output(const engine_output_params& params);
    ~ui_engine_output() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_engine_output"); }
    void on_first_update(const tessel::frame_time& t) override;
    void update(const tessel::frame_time& t) override;
    void on_resize(const tessel::rect& r) override;
    void on_style_changed() override;
    void arrange() override;

    // Subscribes to the engine's info, line_received and line_sent events (replacing
    // earlier handlers of those events); call it before the engine starts. An
    // analysis panel shows only the reports of the search the engine runs when they
    // arrive, and text reports.
    void attach_engine(engine_player* engine);
    // Shows an engine: its name on the button, "cores/hash: 4T 2.0G" as its tooltip
    // when both are known. Analysis panels keep a copy of the entry (engine_copy).
    void set_engine(const engine_entry& entry);
    // The board for the list's arrows (the new board's arrows are cleared); may be null.
    void set_board(ui_board* board);
    // Runs the main-thread queue (reports the game controller posted), empties the
    // memory label, then clear_search.
    void clear();
    // Empties the labels from depth to decision time and the list; forgets the
    // decision time.
    void clear_search();
    // One report, main thread.
    void show_info(const engine_info& info);
    // The memory label: whole MB as a count text with " MB"; negative: empty.
    void show_memory(int64_t bytes);
    decision_reading decision_time() const;
    // Applies everything waiting in the feed now, as the per-frame update does.
    void flush_queue();
    // Any thread: a callable run on the main thread with the next drain.
    void post(const tessel::delegate<void()>& callable);
    // Any thread while the panel lives (else keep feed()): one protocol line,
    // direction '>' sent, '<' read, '!' read from the error stream.
    void protocol_line(char direction, tessel::text_ref line);
    // The feed the engine threads fill; it outlives the panel while referenced.
    engine_output_feed* feed() const { return m_feed.get(); }
    // The Debug page's text (the feed applied first), one LF after each line.
    tessel::string debug_text();

    // The log-line sink of protocol lines (see engine_output_feed::add_line) and the
    // engine's short name in them; both travel with the feed.
    void set_io_line(const tessel::delegate<void(tessel::text_ref, bool)>& sink);
    void set_engine_tag(const tessel::string& tag);

    // The analysis board opens the engine's options with it.
    tessel::delegate<void(ui_engine_output&)> name_clicked;
    // +1 from the "+" button, -1 from the "-" button (analysis panels).
    tessel::delegate<void(int32_t)> multipv_changed;
    // A copy of a double-clicked row's record.
    tessel::delegate<void(const engine_info&)> pv_activated;

    // Shows page 0 "Output", 1 "Strings" or 2 "Debug".
    void show_page(int32_t page);
    int32_t page() const { return m_page; }

    // Made by the constructor, so what is shown before the first layout is kept; the
    // first layout puts them into the panel's layouts.
    tessel::strong_ref<tessel::button> name_button;
    tessel::strong_ref<tessel::label> memory_label;
    tessel::strong_ref<tessel::label> depth_label;
    tessel::strong_ref<tessel::label> current_move_label;
    tessel::strong_ref<tessel::label> nodes_label;
    tessel::strong_ref<tessel::label> speed_label;
    tessel::strong_ref<tessel::label> hashfull_label;
    tessel::strong_ref<tessel::label> tbhits_label;
    tessel::strong_ref<tessel::label> decision_label;
    tessel::strong_ref<tessel::multi_edit> debug_edit;
    tessel::strong_ref<tessel::multi_edit> strings_edit;
    tessel::strong_ref<tessel::combobox> page_combo;
    tessel::strong_ref<tessel::button> plus_button;   // analysis panels only
    tessel::strong_ref<tessel::button> minus_button;  // analysis panels only
    tessel::strong_ref<ui_engine_output_list> list;

    config_set* config = nullptr;
    ui_board* arrow_board = nullptr;
    tessel::string engine_name;
    engine_entry* engine_copy = nullptr;  // analysis panels only
    uint32_t name_colour = 0;
    bool has_name_colour = false;
    int32_t engine_index = 0;
    uint8_t fixed_side = 0;
    bool side_is_fixed = false;
    bool analysis = false;
    int32_t decision_move = 0;
    int64_t decision_ms = 0;
    bool decision_valid = false;

private:
    void build();
    void apply_name_style();
    // Shows what the feed brought; false when it brought nothing.
    bool drain();
    // On the main thread, posted by the feed when something arrived while nothing
    // waited: frames also while hidden, until a drain finds the feed empty.
    void wake_from_feed();
    void end_batch();
    void show_current_move(const engine_info& info);
    void set_label(tessel::label* l, const char* text);

    tessel::strong_ref<engine_output_feed> m_feed;
    // The attached engine, for the memory reading.
    tessel::weak_ref m_engine;
    bool m_engine_attached = false;
    bool m_frames_while_hidden = false;
    int32_t m_page = 0;
    bool m_memory_read = false;
    uint32_t m_memory_read_ms = 0;
    // While a drain shows its reports: strings and the current move wait for its end,
    // so that a flood costs one page update and one move text per frame.
    bool m_batching = false;
    std::vector<tessel::styled_line> m_pending_strings;
    const engine_info* m_currmove_report = nullptr;
};

}  // namespace orvane
