/*
 * Runs a whole-game analysis behind a small window. The constructor makes a game_analysis from the
 * PGN text and binds three of its delegates: progress goes to the progress label, user messages go
 * to the window's messages, and the annotated result goes to this view's own finished delegate.
 * build lays out a time-per-move spinbox, the progress line and the Run and Cancel buttons once,
 * on the first resize or arrange. Run copies the time and the load timeout into the analysis and
 * starts it with the active set's first engine. update ticks the analysis each frame while it
 * runs.
 */
#include "tools/ui_analyze_game.h"

#include "configuration/analysis_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"
#include "tools/game_analysis.h"
#include "tools/ui_tool_rows.h"

using namespace tessel;

namespace orvane {

namespace {


// Adds a button 80 pixels wide to the row; the params are destroyed right after the button is made
// from them.
void add_button(layout& row, const char* caption, delegate<void()> on_click)
{
    button_params bp;
    bp.caption = string(caption);
    bp.on_click = std::move(on_click);
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    row.add(b.get(), size_px(80));
}

}  // namespace

ui_analyze_game::ui_analyze_game(config_set* c, tessel::scheduler* scheduler, engine_unloader* unloader,
                                 text_ref pgn_text)
    : config(c)
{
    set_wants_frames(true);
    add_flags(flag_fill_window);
    // The view holds a reference to the configuration from here on, and the destructor gives it
    // back with config_set::release.
    if (config)
        config->add_ref();
    analysis = make_ref<game_analysis>(scheduler, unloader);
    // A text without a game is reported by "Run" ("no moves to analyze").
    analysis->construct(pgn_text);
    // The view owns the analysis and unbinds these before it goes, so `this` is safe.
    analysis->progress_changed.bind_lambda([this](text_ref t) {
        if (progress)
            progress->set_text(string::from_text_ref(t));
    });
    analysis->user_message.bind_lambda([this](int32_t level, text_ref t) { post_user_message(level, t); });
    analysis->finished.bind_lambda([this](text_ref pgn) {
        // The reference keeps the view alive through finished and close_window, either of which
        // may drop the last outside reference to it.
        strong_ref<ui_analyze_game> keep(this);
        finished(pgn);
        close_window();
    });
}

ui_analyze_game::~ui_analyze_game()
{
    // The analysis is cancelled while its delegates are still bound, and only then are they reset
    // and the analysis dropped.
    cancel();
    if (analysis) {
        analysis->progress_changed.reset();
        analysis->user_message.reset();
        analysis->finished.reset();
        analysis.reset();
    }
    if (config)
        config_set::release(config);
    config = nullptr;
}

string ui_analyze_game::first_engine(const config_set* c)
{
    // Returns an empty name when there is no configuration or analysis record, when the active set
    // index is outside 0 to set_count-1, or when the set is empty; otherwise it returns the set's
    // first entry.
    if (!c || !c->analysis)
        return string();
    const analysis_config& a = *c->analysis;
    if (a.active_set < 0 || a.active_set >= analysis_config::set_count || a.sets[a.active_set].count == 0)
        return string();
    return a.sets[a.active_set][0];
}

void ui_analyze_game::build()
{
    // Builds only once; later resize and arrange calls only resize root.
    if (root)
        return;
    layout_params rp;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    layout& time_row = add_tool_row(*column);
    label_params lp;
    lp.flags = flag_text_left | flag_text_center_y;
    lp.text = string("Time per move:");
    strong_ref<label> caption = make_ref<label>(lp);
    lp.destroy();
    time_row.add(caption.get(), size_px(128));
    spinbox_params sp;
    // Starts at 1 s when there is no analysis record, and is limited to 0.01 through 60 s.
    sp.value = config && config->analysis ? config->analysis->game_analysis_time_per_move : 1.0;
    sp.step = 1.0;
    sp.min = 0.01;
    sp.max = 60;
    sp.suffix = string("s");
    strong_ref<spinbox> spin = make_ref<spinbox>(sp);
    sp.destroy();
    // Each change is written to the analysis record and marked dirty at once, not only when Run is
    // pressed.
    spin->on_change = delegate<void(double)>([this](double v) {
        if (config && config->analysis) {
            config->analysis->game_analysis_time_per_move = v;
            config->analysis->mark_dirty();
        }
    });
    time_row.add(spin.get(), size_px(96));
    time_row.add(make_ref<spacer>().get(), size_weight(1));
    time_per_move = spin.get();

    label_params pp;
    pp.flags = flag_text_left | flag_text_center_y;
    strong_ref<label> line = make_ref<label>(pp);
    pp.destroy();
    line->set_name(string("progress"));
    column->add(line.get(), size_px(tool_row_height));
    progress = line.get();

    column->add(make_ref<spacer>().get(), size_weight(1));
    layout& buttons = add_tool_row(*column);
    add_button(buttons, "Run", delegate<void()>([this] { start(); }));
    buttons.add(make_ref<spacer>().get(), size_weight(1));
    add_button(buttons, "Cancel", delegate<void()>([this] { close_window(); }));

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    // Shows the analysis's current progress text straight away, such as the text left by
    // construct.
    if (analysis)
        progress->set_text(analysis->progress_text());
}

void ui_analyze_game::start()
{
    if (!analysis)
        return;
    // The spinbox is read at Run time, so the value shown when Run is pressed is the one used.
    if (time_per_move)
        analysis->time_per_move = time_per_move->value;
    if (config && config->general)
        analysis->load_timeout_ms = config->general->engine_load_timeout_sec * 1000;
    const string name = first_engine(config);
    // Without an engine list or an entry of that name, entry is null and start receives the null
    // entry along with the name.
    const engine_entry* entry = config && config->engines ? config->engines->find(name.view()) : nullptr;
    analysis->start(entry, name.view());
}

void ui_analyze_game::cancel()
{
    if (analysis)
        analysis->cancel();
}

void ui_analyze_game::update(const frame_time&)
{
    if (analysis) {
        analysis->tick();
        // Frames are requested only while the analysis runs, so the view stops asking for frames
        // once it has stopped.
        if (analysis->running())
            ask_frame();
    }
}

bool ui_analyze_game::on_close()
{
    // Returning true lets the window close. Both the Cancel button and the window's own close come
    // here, so either way the analysis is cancelled.
    cancel();
    return true;
}

void ui_analyze_game::on_resize(const rect&)
{
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_analyze_game::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

}  // namespace orvane
