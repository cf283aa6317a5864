#include "views/ui_engine_output.h"

#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "configuration/general_config.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "framework/core/clock.h"
#include "framework/core/json_value.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "views/ui_board.h"
#include "views/ui_engine_output_list.h"

#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

const char* const page_names[3] = {"Output", "Strings", "Debug"};

struct header_label {
    int32_t width;
    const char* tooltip;
};

// In the order of the header row: memory, depth, current move, nodes, speed, hash
// use, tablebase hits, decision time.
const header_label header_labels[8] = {
    {100, "actual process memory usage"}, {64, "search depth"}, {120, "current move"}, {120, "nodes"},
    {120, "nodes per second"},           {80, "hashfull"},     {120, "tbhits"},       {92, "decision time"},
};

strong_ref<multi_edit> make_page_edit(int32_t line_limit)
{
    multi_edit_params mp;
    mp.flags = flag_read_only;
    mp.follow_end = 0;  // the view follows the end until the user scrolls away
    mp.line_limit = line_limit;
    strong_ref<multi_edit> e = make_ref<multi_edit>(mp);
    mp.destroy();
    return e;
}

// True while the edit shows its last line, as the edit itself decides whether an
// appended line scrolls the view.
bool shows_end(const multi_edit& e)
{
    const int32_t n = e.line_count();
    if (n == 0)
        return true;
    const int32_t h = e.height(), step = e.line_height();
    const int32_t top = round_px(h - (n - 1 - e.scroll_position()) * step);
    return top > 0 && top - step < h;
}

// Appends lines as append_line would, one by one. Many lines at once while the view
// follows the end go in as one replacement of the newest `limit` lines, which lays
// the view out and scrolls it once instead of once a line.
void append_lines(multi_edit& e, std::vector<styled_line>& fresh, int32_t limit)
{
    if (fresh.empty())
        return;
    if (fresh.size() == 1 || !shows_end(e)) {
        for (const styled_line& l : fresh)
            e.append_line(l);
        fresh.clear();
        return;
    }
    const int32_t added = int32_t(fresh.size()) < limit ? int32_t(fresh.size()) : limit;
    int32_t have = e.line_count();
    // A console's last line may be the replaceable empty line it starts with.
    if (have > 0 && e.lines[have - 1].replaceable)
        --have;
    const int32_t keep = limit - added;
    array<styled_line> all;
    for (int32_t i = have > keep ? have - keep : 0; i < have; ++i)
        all.push(e.lines[i]);
    for (size_t i = fresh.size() - size_t(added); i < fresh.size(); ++i)
        all.push(fresh[i]);
    e.set_lines(all);
    fresh.clear();
}

}  // namespace

ui_engine_output::ui_engine_output(const engine_output_params& p)
{
    // Frames while the panel shows (its decision label follows the settings); a hidden
    // panel is woken by its feed when something arrives and drains until it is empty.
    set_wants_frames(true, false);
    flags |= flag_fill_window;
    config = p.config;
    if (config)
        config->add_ref();
    arrow_board = p.board;
    if (arrow_board)
        arrow_board->add_ref();
    engine_index = p.engine_index;
    fixed_side = p.side;
    side_is_fixed = p.side_is_fixed;
    analysis = p.analysis;
    has_name_colour = p.has_colour;
    if (has_name_colour)
        name_colour = uint32_t(p.colour[3]) << 24 | uint32_t(p.colour[0]) << 16 | uint32_t(p.colour[1]) << 8 |
                      uint32_t(p.colour[2]);
    m_feed = make_ref<engine_output_feed>();

    // The parts live as long as the panel, so their handlers may hold it plainly.
    debug_edit = make_page_edit(debug_line_limit);
    strings_edit = make_page_edit(strings_line_limit);
    engine_output_list_params lp;
    lp.board = arrow_board;
    lp.engine_index = engine_index;
    lp.fixed_side = fixed_side;
    lp.side_is_fixed = side_is_fixed;
    lp.config = config;
    list = make_ref<ui_engine_output_list>(lp);
    list->row_activated.bind_lambda([this](const engine_info& row) { pv_activated(row); });
    if (analysis)
        list->set_tooltip("double-click to open pv in a new pv tab");

    button_params bp;
    bp.flags = flag_text_center_x | flag_text_center_y;
    bp.checked = 1;  // always drawn pushed, in the engine's colour
    bp.on_click.bind_lambda([this] {
        name_button->set_checked(true);
        name_clicked(*this);
    });
    name_button = make_ref<button>(bp);
    bp.destroy();
    if (analysis) {
        button_params plus;
        plus.flags = flag_text_center_x | flag_text_center_y;
        plus.caption = "+";
        plus.on_click.bind_lambda([this] { multipv_changed(1); });
        plus_button = make_ref<button>(plus);
        plus.destroy();
        plus_button->set_tooltip("increase multipv");
        button_params minus;
        minus.flags = flag_text_center_x | flag_text_center_y;
        minus.caption = "-";
        minus.on_click.bind_lambda([this] { multipv_changed(-1); });
        minus_button = make_ref<button>(minus);
        minus.destroy();
        minus_button->set_tooltip("decrease multipv");
    }

    strong_ref<label>* labels[8] = {&memory_label, &depth_label,    &current_move_label, &nodes_label,
                                    &speed_label,  &hashfull_label, &tbhits_label,       &decision_label};
    for (int32_t i = 0; i < 8; ++i) {
        label_params lp8;
        lp8.flags = flag_text_center_x | flag_text_center_y;
        *labels[i] = make_ref<label>(lp8);
        lp8.destroy();
        (*labels[i])->set_tooltip(header_labels[i].tooltip);
    }

    combobox_params cp;
    page_combo = make_ref<combobox>(cp);
    for (const char* name : page_names) {
        listbox_row row;
        row.text = string(name);
        page_combo->list->add_row(row);
    }
    page_combo->on_change.bind_lambda([this](int32_t row) { show_page(row); });
    show_page(0);
}

ui_engine_output::~ui_engine_output()
{
    // Engine threads that still hold the feed drop what they bring from now on.
    m_feed->close();
    if (list)
        list->row_activated.reset();
    delete engine_copy;
    if (arrow_board)
        arrow_board->release();
    if (config)
        config_set::release(config);
}

void ui_engine_output::build()
{
    if (child_count() > 0)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    rp.r = rect{0, 0, 1, 1};
    strong_ref<layout> root = layout::horizontal(rp);
    add_child(root.get());
    // Stacked from the bottom: the pages below, the header row on top.
    layout_params vp;
    strong_ref<layout> column = layout::vertical(vp);
    root->add(column.get(), size_weight(1));
    column->add(debug_edit.get(), size_weight(1));
    column->add(strings_edit.get(), size_weight(1));
    column->add(list.get(), size_weight(1));
    layout_params hp;
    hp.spacing = 4;
    strong_ref<layout> header = layout::horizontal(hp);
    column->add(header.get(), size_px(20));

    layout_params np;
    strong_ref<layout> name_box = layout::horizontal(np);
    header->add(name_box.get(), size_px(250));
    name_box->add(name_button.get(), size_weight(1));
    if (plus_button)
        name_box->add(plus_button.get(), size_px(20));
    if (minus_button)
        name_box->add(minus_button.get(), size_px(20));
    label* labels[8] = {memory_label.get(), depth_label.get(),    current_move_label.get(), nodes_label.get(),
                        speed_label.get(),  hashfull_label.get(), tbhits_label.get(),       decision_label.get()};
    for (int32_t i = 0; i < 8; ++i)
        header->add(labels[i], size_px(float(header_labels[i].width)));
    header->add(make_ref<spacer>().get(), size_weight(1));
    header->add(page_combo.get(), size_px(100));
    show_page(m_page);
    apply_name_style();
    on_style_changed();
}

void ui_engine_output::show_page(int32_t page)
{
    if (page < 0 || page > 2)
        return;
    m_page = page;
    widget* pages[3] = {list.get(), strings_edit.get(), debug_edit.get()};
    for (int32_t i = 0; i < 3; ++i)
        pages[i]->set_visible(i == page);
    // A console page opens on its newest lines: while hidden it took lines without
    // moving its view.
    if (page > 0) {
        multi_edit* e = page == 1 ? strings_edit.get() : debug_edit.get();
        e->caret = text_pos{0, e->line_count() - 1};
        e->scroll_to_caret();
    }
    page_combo->set_text(string(page_names[page]));
    if (page_combo->list->selected_row() != page)
        page_combo->list->select_index(page, true);
}

void ui_engine_output::apply_name_style()
{
    widget_override_info o;
    if (widget_override_info* old = name_button->get_style_override())
        o = *old;
    if (has_name_colour) {
        o.pushed_color = name_colour;
        o.has_pushed_color = 1;
    }
    const bool bold = config && config->appearance && config->appearance->bold_engine_name_font;
    o.font = bold ? 1 : 0;
    o.has_font = 1;
    name_button->set_style_override(o);
}

void ui_engine_output::on_resize(const rect& r)
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
}

void ui_engine_output::arrange()
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
    apply_name_style();
}

void ui_engine_output::on_style_changed()
{
    theme* t = get_theme();
    if (!t)
        return;
    name_button->set_background_color(t->button_pushed);
    const uint32_t back = color_mix(t->edit, t->shade(t->edit), 128);
    label* labels[8] = {memory_label.get(), depth_label.get(),    current_move_label.get(), nodes_label.get(),
                        speed_label.get(),  hashfull_label.get(), tbhits_label.get(),       decision_label.get()};
    for (label* l : labels)
        l->set_background_color(back);
}

void ui_engine_output::update(const frame_time& t)
{
    const bool show_decision = config && config->general && config->general->enable_decision_time;
    if (decision_label->is_visible() != show_decision)
        decision_label->set_visible(show_decision);
    // An empty feed wakes the panel with its next arrival: until then a hidden panel
    // needs no frames (the wake is posted after the take that emptied the feed, so it
    // always comes after this).
    if (!drain() && m_frames_while_hidden) {
        m_frames_while_hidden = false;
        set_wants_frames(true, false);
    }
}

void ui_engine_output::on_first_update(const frame_time&)
{
    // The feed's wake runs on the adding thread: it only posts, holding the panel
    // weakly (made here: a panel under construction has no weak references yet).
    weak_ref self(this);
    m_feed->set_wake(delegate<void()>([self] {
        main_thread_post(main_thread_callable([self]() mutable {
            if (strong_ref<ui_engine_output> panel = self.lock_as<ui_engine_output>())
                panel->wake_from_feed();
        }));
    }));
    // What arrived before the wake was bound is drained like a wake's.
    wake_from_feed();
}

void ui_engine_output::wake_from_feed()
{
    if (m_frames_while_hidden)
        return;
    m_frames_while_hidden = true;
    set_wants_frames(true, true);
}

bool ui_engine_output::drain()
{
    engine_output_feed::batch b;
    m_feed->take(b);
    if (b.empty())
        return false;
    if (!b.reports.empty()) {
        strong_ref<engine_player> engine;
        if (m_engine_attached)
            engine = m_engine.lock_as<engine_player>();
        m_batching = true;
        for (const std::unique_ptr<engine_info>& r : b.reports)
            show_info(*r);
        end_batch();
        // The memory reading walks the engine's whole memory map (about 0.3 ms for an
        // engine with a large hash): one for a batch, and at most four a second.
        const uint32_t now = clock::elapsed_ms();
        if (engine && (!m_memory_read || now - m_memory_read_ms >= memory_read_interval_ms)) {
            show_memory(engine->process_memory());
            m_memory_read = true;
            m_memory_read_ms = now;
        }
    }
    if (!b.lines.empty()) {
        std::vector<styled_line> fresh(b.lines.size());
        for (size_t i = 0; i < b.lines.size(); ++i) {
            fresh[i].style = b.lines[i].style;
            fresh[i].text = static_cast<string&&>(b.lines[i].text);
        }
        append_lines(*debug_edit, fresh, debug_line_limit);
    }
    for (delegate<void()>& c : b.callables)
        c();
    m_feed->recycle(b);
    return true;
}

void ui_engine_output::end_batch()
{
    m_batching = false;
    append_lines(*strings_edit, m_pending_strings, strings_line_limit);
    if (m_currmove_report) {
        show_current_move(*m_currmove_report);
        m_currmove_report = nullptr;
    }
}

void ui_engine_output::show_current_move(const engine_info& info)
{
    // The move is shown on the searched board, after the ponder move when the engine
    // ponders; a move that is not legal there is not shown.
    board work = info.position;
    if (info.ponder_move && work.is_legal(move(info.ponder_move)))
        work.make_move(move(info.ponder_move));
    if (!work.is_legal(move(info.currmove)))
        return;
    char san[16];
    *work.move_to_san(san, move(info.currmove)) = 0;
    string_builder b;
    b.append_cstr(san).appendf(" (%d/%d)", info.currmovenumber, info.legal_moves);
    set_label(current_move_label.get(), b.c_str());
}

void ui_engine_output::flush_queue() { drain(); }

void ui_engine_output::post(const delegate<void()>& callable) { m_feed->post(callable); }

void ui_engine_output::protocol_line(char direction, text_ref line) { m_feed->add_line(direction, line); }

void ui_engine_output::set_io_line(const delegate<void(text_ref, bool)>& sink) { m_feed->set_io_line(sink); }

void ui_engine_output::set_engine_tag(const string& tag) { m_feed->set_engine_tag(tag); }

string ui_engine_output::debug_text()
{
    drain();
    return debug_edit->text();
}

void ui_engine_output::attach_engine(engine_player* engine)
{
    if (!engine)
        return;
    m_engine.from_object(engine);
    m_engine_attached = true;
    // The handlers hold the feed, never the panel: an engine thread can neither touch
    // nor release a widget. The engine raising the event is alive for the call.
    strong_ref<engine_output_feed> f = m_feed;
    const bool filter = analysis;
    engine->info.bind_lambda([f, engine, filter](const engine_info& info) {
        // An analysis panel shows a report of an earlier search only when it carries
        // text. The test is made as the report arrives: a report of the search that
        // ran then is shown even when the next search has begun before the drain (a
        // stop starts one, right after the stopped search's last lines).
        if (filter && info.search_id != engine->search_id() && !(info.flags & info_string))
            return;
        f->add_report(info);
    });
    engine->line_received.bind_lambda([f](text_ref line, bool from_stderr) {
        f->add_line(from_stderr ? '!' : '<', line);
    });
    engine->line_sent.bind_lambda([f](text_ref line) { f->add_line('>', line); });
}

void ui_engine_output::set_engine(const engine_entry& entry)
{
    if (analysis) {
        delete engine_copy;
        engine_copy = new engine_entry(entry);
    }
    engine_name = entry.name;
    name_button->set_text(engine_name);
    name_button->set_visible(true);
    name_button->set_tooltip_string(string());
    // threads() counts a missing or non-positive option as one thread; such an engine
    // gets no tooltip.
    const json_value* declared = entry.option_value(entry.protocol == protocol_xboard ? text_ref::literal("cores")
                                                                                         : text_ref::literal("Threads"));
    const bool has_threads = declared && declared->type == json_number && declared->number >= 0.5;
    const int32_t threads = has_threads ? entry.threads() : 0;
    const int32_t hash = entry.hash_mb();
    if (threads > 0 && hash > 0) {
        string_builder b;
        b.append_text_ref(translate(text_ref::literal("cores/hash:")));
        b.appendf(" %dT ", threads);
        if (hash < 1024)
            b.appendf("%dM", hash);
        else
            b.appendf("%0.1lfG", hash / 1024.0);
        name_button->set_tooltip_string(string::from_text_ref(b.view()));
    }
}

void ui_engine_output::set_board(ui_board* b)
{
    if (b != arrow_board) {
        if (b)
            b->add_ref();
        if (arrow_board)
            arrow_board->release();
        arrow_board = b;
    }
    list->set_board(b);
}

void ui_engine_output::clear()
{
    main_thread_flush();
    set_label(memory_label.get(), "");
    clear_search();
}

void ui_engine_output::clear_search()
{
    label* labels[7] = {depth_label.get(),    current_move_label.get(), nodes_label.get(),   speed_label.get(),
                        hashfull_label.get(), tbhits_label.get(),       decision_label.get()};
    for (label* l : labels)
        set_label(l, "");
    list->clear();
    decision_move = 0;
    decision_ms = 0;
    decision_valid = false;
}

void ui_engine_output::set_label(label* l, const char* text)
{
    if (std::strcmp(l->text.c_str(), text) != 0)
        l->set_text(string(text));
}

void ui_engine_output::show_info(const engine_info& info)
{
    if (info.flags & info_first) {
        // What the batch held back belongs to the search that ends here.
        m_currmove_report = nullptr;
        clear_search();
    }
    if (info.flags & info_string) {
        styled_line s;
        s.style = (info.flags & info_log) ? 1 : 0;
        s.text = info.text;
        if (m_batching)
            m_pending_strings.push_back(static_cast<styled_line&&>(s));
        else
            strings_edit->append_line(s);
    }
    list->add_info(info);
    string_builder b;
    if (info.currmove != 0 && info.currmovenumber > 0) {
        // Within a drain only the last current move is put into words.
        if (m_batching)
            m_currmove_report = &info;
        else
            show_current_move(info);
    }
    if (info.flags & info_depth) {
        b.clear();
        b.appendf("D%d", info.depth);
        set_label(depth_label.get(), b.c_str());
    }
    if (info.flags & info_hashfull) {
        b.clear();
        b.appendf("%d%%", info.hashfull / 10);
        set_label(hashfull_label.get(), b.c_str());
    }
    if (info.flags & info_tbhits) {
        b.clear();
        b.append_cstr("tb ").append_count(info.tbhits, 100000);
        set_label(tbhits_label.get(), b.c_str());
    }
    if (info.flags & info_nodes) {
        b.clear();
        b.append_count(info.nodes, 100000);
        set_label(nodes_label.get(), b.c_str());
    }
    if (info.flags & info_nps) {
        b.clear();
        b.append_count(info.nps, 100000).append_cstr("/s");
        set_label(speed_label.get(), b.c_str());
    }
    if ((info.flags & info_pv) && (info.flags & info_time) && info.pv_count > 0 && info.pv_moves[0] != 0 &&
        info.pv_moves[0] != decision_move) {
        b.clear();
        b.append_duration_ms(info.time);
        set_label(decision_label.get(), b.c_str());
        decision_ms = info.time;
        decision_valid = true;
        decision_move = info.pv_moves[0];
    }
}

void ui_engine_output::show_memory(int64_t bytes)
{
    string_builder b;
    if (bytes >= 0)
        b.append_count(bytes >> 20, 100000).append_cstr(" MB");
    set_label(memory_label.get(), b.c_str());
}

decision_reading ui_engine_output::decision_time() const
{
    decision_reading r;
    r.seconds = double(decision_ms) / 1000.0;
    r.valid = decision_valid;
    return r;
}

}  // namespace orvane
