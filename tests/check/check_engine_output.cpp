// ui-snapshot scene type of the engine output panel: a panel on an engine of the
// configuration's engine list, started in a job as the analysis board starts one
// (start, MultiPV option, position, analysis). Its dump gives the header labels, the
// name button and the line counts of the pages; its list NAME.list dumps every record
// in display order. Script: `set NAME analysis 0` stops the analysis, 1 starts it again.
#include "tests/check/check_ui.h"
#include "tests/check/chess_tables_once.h"

#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "engines/engine_player.h"
#include "framework/core/job.h"
#include "framework/core/json_value.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/multi_edit.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_engine_output_list.h"

#include <cstring>
#include <string>
#include <vector>

namespace check_engine_output {

using namespace tessel;
using namespace orvane;

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

using check::member;

bool flag_of(const json_value* v, bool fallback)
{
    if (!v)
        return fallback;
    if (v->type == json_bool)
        return v->boolean;
    if (v->type == json_number)
        return v->number != 0;
    return fallback;
}

std::string text_of(const json_value* v, const char* fallback)
{
    return v && v->type == json_string ? std::string(v->text.c_str()) : std::string(fallback);
}

// The panel of a scene: it owns its engine, which it stops and shuts down when the
// scene ends.
class scene_output : public ui_engine_output {
public:
    explicit scene_output(const engine_output_params& p) : ui_engine_output(p) {}
    ~scene_output() override
    {
        start_job.join();
        if (engine) {
            engine->stop_analysis();
            engine->shutdown(10000);
        }
    }

    // The scene's board is found by name on the first frame: the scene's widgets are
    // not reachable by name while they are being made.
    void update(const frame_time& t) override
    {
        if (!board_name.empty() && builder) {
            ui_board* found = dynamic_cast<ui_board*>(builder->widget_named(board_name));
            if (!found)
                builder->refuse("ui_engine_output: no ui_board named " + board_name);
            else
                set_board(found);
            board_name.clear();
        }
        ui_engine_output::update(t);
    }

    // Waits for the start; true when the engine is ready.
    bool wait_started()
    {
        start_job.join();
        return started;
    }

    std::string board_name;
    check::scene_builder* builder = nullptr;
    strong_ref<engine_player> engine;
    job_handle start_job;
    bool started = false;  // written by the job, read after joining it
};

strong_ref<widget> make_output(const json_value& desc, check::scene_builder& b)
{
    init_tables_once();
    config_set* config = b.scene_config();
    if (!config || !config->engines) {
        b.refuse("ui_engine_output needs a configuration");
        return {};
    }
    const std::string engine_name = text_of(member(desc, "engine"), "");
    if (engine_name.empty()) {
        b.refuse("ui_engine_output needs an \"engine\" of the engine list");
        return {};
    }
    text_ref key = text_ref::from_chars(engine_name.c_str(), int32_t(engine_name.size()));
    // The scene may name the engine list file when the configuration has none.
    if (!config->engines->find(key))
        if (const json_value* file = member(desc, "engines"))
            if (file->type == json_string && !config->engines->load(file->text)) {
                b.refuse(std::string("cannot read the engine list ") + file->text.c_str());
                return {};
            }
    const engine_entry* found = config->engines->find(key);
    if (!found) {
        b.refuse("no engine \"" + engine_name + "\" in the engine list");
        return {};
    }
    engine_entry entry = *found;

    engine_output_params p;
    p.config = config;
    p.analysis = flag_of(member(desc, "analysis"), true);
    if (p.analysis) {
        p.engine_index = 1;
    } else {
        const json_value* side = member(desc, "side");
        p.side = side && side->type == json_number && side->number != 0 ? 1 : 0;
        p.side_is_fixed = flag_of(member(desc, "side_is_fixed"), true);
        p.has_colour = true;
        const uint8_t shade = p.side == 0 ? 255 : 0;
        p.colour[0] = p.colour[1] = p.colour[2] = shade;
        p.colour[3] = 255;
    }
    strong_ref<scene_output> panel = make_ref<scene_output>(p);
    panel->builder = &b;
    panel->board_name = text_of(member(desc, "board"), "");
    const std::string name = text_of(member(desc, "name"), "");
    if (!name.empty())
        panel->list->set_name(string((name + ".list").c_str()));
    panel->set_engine(entry);
    if (!p.analysis)
        panel->set_engine_tag(string(p.side == 0 ? "first" : "second"));

    panel->engine = create_engine_player(entry.protocol, nullptr);
    if (!panel->engine) {
        b.refuse("engine \"" + engine_name + "\" has no protocol to start it with");
        return {};
    }
    panel->attach_engine(panel->engine.get());
    int32_t multipv = 0;
    if (const json_value* m = member(desc, "multipv"))
        if (m->type == json_number && m->number >= 1 && m->number <= 256)
            multipv = int32_t(m->number);
    const std::string fen = text_of(member(desc, "fen"), start_fen);
    const int32_t timeout_ms = config->general ? config->general->engine_load_timeout_sec * 1000 : 20000;
    // The job holds the panel only by its engine and plain values: the panel joins it
    // before it goes.
    scene_output* self = panel.get();
    engine_player* engine = panel->engine.get();
    future_job::start(panel->start_job, delegate<void(job&)>([self, engine, entry, multipv, fen, timeout_ms](job&) {
        if (!engine->start(false, entry, timeout_ms))
            return;
        if (multipv > 0) {
            // Only an engine that declares the option gets it.
            engine_entry declared = engine->get_entry();
            tessel::string option = engine->resolve_option_alias(text_ref::literal("MultiPV"));
            if (declared.find_option(option.view()))
                engine->set_option(option.view(), json_value::from_number(multipv));
        }
        if (!engine->new_game(false) || !engine->set_fen(fen.c_str()))
            return;
        engine->start_analysis();
        self->started = true;
    }));
    return strong_ref<widget>(panel.get());
}

using check::quoted;

// An edit that never got a line holds one empty line.
int32_t page_lines(multi_edit& e)
{
    return e.line_count() == 1 && e.lines[0].text.is_empty() ? 0 : e.line_count();
}

void dump_output(ui_engine_output* o, std::string& out)
{
    const char* keys[8] = {"memory", "depth", "currmove", "nodes", "speed", "hashfull", "tbhits", "decision"};
    label* labels[8] = {o->memory_label.get(), o->depth_label.get(),    o->current_move_label.get(),
                        o->nodes_label.get(),  o->speed_label.get(),    o->hashfull_label.get(),
                        o->tbhits_label.get(), o->decision_label.get()};
    for (int32_t i = 0; i < 8; ++i)
        out += std::string(" ") + keys[i] + "=" + quoted(labels[i]->text);
    out += " name=" + quoted(o->name_button->caption) + " name_tooltip=" + quoted(o->name_button->get_tooltip());
    out += " strings_lines=" + std::to_string(page_lines(*o->strings_edit));
    out += " debug_lines=" + std::to_string(page_lines(*o->debug_edit));
}

void dump_list(ui_engine_output_list* l, std::string& out)
{
    out += " records=" + std::to_string(l->record_count());
    const int32_t sign = l->score_sign();
    int32_t pos = 0;
    for (int32_t p : l->line_order) {
        ui_engine_output_list::row_texts t = l->texts_of(p, sign);
        out += "\nline " + std::to_string(pos++);
        if (t.text_record)
            out += " text " + quoted(t.depth);
        else
            out += " " + quoted(t.depth) + " " + quoted(t.time) + " " + quoted(t.score) + " " + quoted(t.nodes) + " " +
                   quoted(t.pv);
    }
}

void dump_fields(widget* w, std::string& out)
{
    if (auto* o = dynamic_cast<ui_engine_output*>(w))
        dump_output(o, out);
    else if (auto* l = dynamic_cast<ui_engine_output_list*>(w))
        dump_list(l, out);
}

int set_property(widget* w, const std::vector<std::string>& words, check::scene_builder& b)
{
    auto* o = dynamic_cast<scene_output*>(w);
    if (!o || words.size() < 3 || words[2] != "analysis")
        return 0;
    if (words.size() != 4 || (words[3] != "0" && words[3] != "1")) {
        b.refuse("usage: set NAME analysis 0|1");
        return -1;
    }
    if (!o->wait_started()) {
        b.refuse("the engine of " + words[1] + " did not start");
        return -1;
    }
    // What arrived before is shown first: the stop starts a new search id, and reports
    // of the stopped search drained later would no longer pass the filter.
    o->flush_queue();
    if (words[3] == "0")
        o->engine->stop_analysis();
    else
        o->engine->start_analysis();
    return 1;
}

check::scene_type_registrar output_type("ui_engine_output", make_output);

check::scene_extension engine_output_extension()
{
    check::scene_extension e;
    e.dump_fields = dump_fields;
    e.set_property = set_property;
    return e;
}
check::scene_extension_registrar engine_output_registrar(engine_output_extension());

}  // namespace check_engine_output
