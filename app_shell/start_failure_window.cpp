// "Engine failed to start": why the engines of a game could not start (the reason each
// player gave and the last lines its program printed), in a window of its own beside
// the main window. It is not modal, so the menus and tabs keep working while it is
// open; a later failure adds its report to the window already on screen.
#include "app_shell/main_layout.h"

#include "engines/engine_player.h"
#include "framework/core/string_builder.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"

using namespace tessel;

namespace orvane {

namespace {

// The report of one game: a paragraph for each engine whose start failed.
array<string> start_failure_lines(game_controller& c)
{
    array<string> lines;
    for (int side = 0; side < 2; ++side) {
        engine_player* e = c.state.engines[side].get();
        if (!e || !c.state.settings.engine_player[side])
            continue;
        if (e->start_error().is_empty() && e->is_loaded())
            continue;
        const engine_entry entry = e->get_entry();
        string_builder head;
        head.appendf("failed to start engine %s", entry.name.c_str());
        if (!e->start_error().is_empty())
            head.appendf(": %s", e->start_error().c_str());
        lines.push(string::from_text_ref(head.view()));
        string_builder command;
        command.appendf("command: %s", entry.command.c_str());
        for (const string& a : entry.arguments)
            command.appendf(" %s", a.c_str());
        lines.push(string::from_text_ref(command.view()));
        array<string> said = e->start_lines();
        if (said.count == 0) {
            lines.push(string("the engine printed nothing"));
        } else {
            lines.push(string("the engine's last lines:"));
            for (const string& l : said) {
                string_builder indented;
                indented.appendf("    %s", l.c_str());
                lines.push(string::from_text_ref(indented.view()));
            }
        }
        lines.push(string());
    }
    if (lines.count == 0)
        lines.push(string("failed to start engine (new game/set_fen)"));
    return lines;
}

}  // namespace

void main_layout::show_start_failure(game_controller& c)
{
    array<string> lines = start_failure_lines(c);
    if (strong_ref<multi_edit> shown = start_failure_text.lock_as<multi_edit>()) {
        if (shown->get_window()) {
            for (const string& l : lines) {
                styled_line line;
                line.text = l;
                shown->append_line(line);
            }
            return;
        }
    }
    window* main = get_window();
    if (!main)
        return;
    dialog_desc d;
    d.title = string("Engine failed to start");
    d.width = 640;
    d.height = 320;
    d.centre_on_owner = 1;
    window* w = main->open_window(d);
    if (!w)
        return;
    w->set_name(string("Engine failed to start"));
    multi_edit_params mp;
    mp.flags = flag_read_only | flag_fill_window;
    strong_ref<multi_edit> text = make_ref<multi_edit>(mp);
    if (!text)
        return;
    text->set_name(string("Engine failed to start.text"));
    text->set_text_lines(lines);
    if (!w->add_child(text.get()))
        return;
    w->layout_children();
    start_failure_text = weak_ref(text.get());
}

}  // namespace orvane
