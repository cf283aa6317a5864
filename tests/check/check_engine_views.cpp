// orvane-check commands of the engine views: the number texts of the engine output,
// the player bar's clock text, and the ui-snapshot scene types of the player bar.
#include "tests/check/check.h"
#include "tests/check/check_ui.h"

#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "engines/logo_cache.h"
#include "framework/core/json_value.h"
#include "framework/core/string_builder.h"
#include "views/ui_graph.h"
#include "views/ui_players.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace check_engine_views {

using tessel::string_builder;

// Takes the whole text as one base-10 number. errno is cleared first because strtoll only sets it
// on overflow, so "99999999999999999999" fails. Empty text fails because end stays at text, and
// "12x" fails on the trailing character. On failure out keeps its old value.
bool parse_int64(const char* text, int64_t& out)
{
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0)
        return false;
    out = int64_t(v);
    return true;
}

// Writes the builder's bytes by its length rather than as a C string, then ends the line.
void print_line(string_builder& b)
{
    std::fwrite(b.view().text, 1, size_t(b.length()), stdout);
    std::fputc('\n', stdout);
}

// The value in argv[2] is parsed before the mode is checked, so a bad number is reported even with
// an unknown mode. Each mode checks its own argument count: grouped and duration need exactly 3,
// count needs 4.
int cmd_numtext(int argc, char** argv)
{
    if (argc < 3)
        return check::fail("usage: numtext grouped V | count V BASE | duration MS");
    string_builder b;
    int64_t v = 0, base = 0;
    if (!parse_int64(argv[2], v))
        return check::fail("\"%s\" is not a signed 64-bit number", argv[2]);
    if (std::strcmp(argv[1], "grouped") == 0 && argc == 3) {
        b.append_grouped_int(v);
    } else if (std::strcmp(argv[1], "count") == 0 && argc == 4) {
        if (!parse_int64(argv[3], base))
            return check::fail("\"%s\" is not a signed 64-bit number", argv[3]);
        b.append_count(v, base);
    } else if (std::strcmp(argv[1], "duration") == 0 && argc == 3) {
        b.append_duration_ms(v);
    } else {
        return check::fail("usage: numtext grouped V | count V BASE | duration MS");
    }
    print_line(b);
    return 0;
}

int cmd_clock_text(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: clock-text SECONDS");
    double seconds = 0;
    // The spelled-out infinities and nan are mapped directly before any parsing.
    if (std::strcmp(argv[1], "inf") == 0 || std::strcmp(argv[1], "+inf") == 0) {
        seconds = INFINITY;
    } else if (std::strcmp(argv[1], "-inf") == 0) {
        seconds = -INFINITY;
    } else if (std::strcmp(argv[1], "nan") == 0) {
        seconds = NAN;
    } else {
        char* end = nullptr;
        seconds = std::strtod(argv[1], &end);
        // Rejects empty text and trailing characters, so "1.5s" fails. errno is not checked, so an
        // out-of-range value such as "1e999" passes through as whatever strtod returns.
        if (end == argv[1] || *end != 0)
            return check::fail("\"%s\" is not a number of seconds", argv[1]);
    }
    string_builder b;
    orvane::append_clock_text(b, seconds);
    print_line(b);
    return 0;
}

// --- ui-snapshot scene types --------------------------------------------------------

using namespace tessel;
using namespace orvane;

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

// A number, or the strings "inf", "-inf" and "nan".
double seconds_of(const json_value& v)
{
    // A number is used as given. Other strings are parsed without an end check, so "abc" gives 0.
    // Any other type (null, bool, array or object) gives INFINITY, the same as the default clock.
    if (v.type == json_number)
        return v.number;
    if (v.type == json_string) {
        const char* t = v.text.c_str();
        if (std::strcmp(t, "inf") == 0)
            return INFINITY;
        if (std::strcmp(t, "-inf") == 0)
            return -INFINITY;
        if (std::strcmp(t, "nan") == 0)
            return NAN;
        return std::strtod(t, nullptr);
    }
    return INFINITY;
}

const json_value* side_item(const json_value* list, int32_t side)
{
    // Returns the element at index side of an array, or null when the list is absent, not an array
    // or too short. With ["A"], side 1 gets null and keeps its default.
    if (!list || list->type != json_array || list->items.count <= side)
        return nullptr;
    return &list->items.data[side];
}

// Eight uppercase hex digits, zero padded, so 0xFF303030 prints as "FF303030".
std::string hex8(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

using check::quoted;

// Each side starts as "Human" with an infinite clock. The names and clocks arrays override these
// by index, so a one-item list changes only side 0.
strong_ref<widget> make_players(const json_value& desc, check::scene_builder& b)
{
    config_set* config = b.scene_config();
    strong_ref<logo_cache> cache = make_ref<logo_cache>();
    players_params p;
    for (int32_t side = 0; side < 2; ++side) {
        p.names[side] = "Human";
        p.clocks[side] = INFINITY;
        if (const json_value* n = side_item(member(desc, "names"), side))
            if (n->type == json_string)
                p.names[side] = n->text;
        if (const json_value* c = side_item(member(desc, "clocks"), side))
            p.clocks[side] = seconds_of(*c);
    }
    p.cache = cache.get();
    p.appearance = config ? config->appearance : nullptr;
    strong_ref<ui_players> bar = make_ref<ui_players>(p);
    bar->arrange();  // builds the labels so that they can be named
    std::string name;
    if (const json_value* n = member(desc, "name"))
        if (n->type == json_string)
            name = n->text.c_str();
    // Labels are named NAME.name0, NAME.clock1 and so on, so a script can address them. A logo is
    // named only when that side has one.
    if (!name.empty())
        for (int32_t side = 0; side < 2; ++side) {
            std::string k = std::to_string(side);
            bar->name_labels[side]->set_name(string((name + ".name" + k).c_str()));
            bar->clock_labels[side]->set_name(string((name + ".clock" + k).c_str()));
            bar->eval_labels[side]->set_name(string((name + ".eval" + k).c_str()));
            if (bar->logos[side].get())
                bar->logos[side]->set_name(string((name + ".logo" + k).c_str()));
        }
    for (int32_t side = 0; side < 2; ++side) {
        if (flag_of(side_item(member(desc, "running"), side), false))
            bar->start_clock(side);
        if (const json_value* e = side_item(member(desc, "evals"), side)) {
            player_eval ev;
            // An eval entry is [centipawns, valid]. With [35] the score is 35 and valid defaults
            // to true. A bare 35 is not an array, so valid is false and the score is left at its
            // default.
            if (e->type == json_array && e->items.count >= 1 && e->items.data[0].type == json_number)
                ev.centipawns = int32_t(e->items.data[0].number);
            ev.valid = e->type == json_array && flag_of(e->items.count >= 2 ? &e->items.data[1] : nullptr, true);
            bar->set_eval(side, ev);
        }
        if (const json_value* l = side_item(member(desc, "logos"), side))
            if (l->type == json_string)
                bar->set_logo(side, l->text);
    }
    if (const json_value* s = member(desc, "side_to_move"))
        if (s->type == json_number)
            bar->set_side_to_move(s->number != 0 ? 1 : 0);
    // Eval labels are hidden unless show_evals is given.
    bar->update_eval_labels(flag_of(member(desc, "show_evals"), false));
    // The mere presence of the logos key turns logos on, even if every item was skipped.
    if (member(desc, "logos")) {
        if (config)
            config->appearance->show_engine_logos = true;
        if (config) {
            bar->update_logos();
        } else {
            // Without a configuration the logos are shown as the setting on would.
            for (int32_t side = 0; side < 2; ++side)
                if (ui_logo* g = bar->logos[side].get()) {
                    g->set_logo(bar->logo_names[side]);
                    // Passes the negated current hide count, which is meant to undo every earlier
                    // hide request.
                    g->change_hide_count(-g->hide_count);
                }
        }
    }
    return strong_ref<widget>(bar.get());
}

void dump_players(widget* w, std::string& out)
{
    // Widgets that are not a player bar add nothing. A missing label prints as "".
    auto* bar = dynamic_cast<ui_players*>(w);
    if (!bar)
        return;
    for (int32_t side = 0; side < 2; ++side) {
        label* l = bar->clock_labels[side].get();
        out += " clock" + std::to_string(side) + "=" + (l ? quoted(l->text) : std::string("\"\""));
    }
    for (int32_t side = 0; side < 2; ++side) {
        label* l = bar->eval_labels[side].get();
        out += " eval" + std::to_string(side) + "=" + (l ? quoted(l->text) : std::string("\"\""));
    }
    for (int32_t side = 0; side < 2; ++side) {
        theme* t = bar->get_theme();
        // The colour is worked out against the theme's listbox colour, or a fixed dark grey when
        // the bar has no theme.
        uint32_t c = ui_players::eval_colour(bar->evals[side], t ? t->listbox : 0xFF303030u);
        out += " eval" + std::to_string(side) + "_colour=" + hex8(c);
    }
    out += " side_to_move=" + std::to_string(bar->side_to_move);
}

strong_ref<widget> make_graph(const json_value& desc, check::scene_builder& b)
{
    // The format must outlive the graph: formats are kept for the whole run.
    static std::vector<std::string>* formats = new std::vector<std::string>();
    graph_params p;
    p.draw_when_empty = flag_of(member(desc, "draw_when_empty"), false);
    if (const json_value* f = member(desc, "format"))
        if (f->type == json_string) {
            // The format string is copied into the run-long list, and the graph keeps a pointer
            // into that copy.
            formats->push_back(f->text.c_str());
            p.format = formats->back().c_str();
        }
    if (const json_value* c = member(desc, "clamp"))
        if (c->type == json_array && c->items.count == 2) {
            p.clamp_low = seconds_of(c->items.data[0]);
            p.clamp_high = seconds_of(c->items.data[1]);
        }
    if (const json_value* f = member(desc, "floor"))
        if (f->type == json_number) {
            p.range_floor = f->number;
            p.use_range_floor = true;
        }
    strong_ref<ui_graph> g = make_ref<ui_graph>(p);
    if (const json_value* pts = member(desc, "points")) {
        if (pts->type != json_array) {
            b.refuse("ui_graph points must be a list");
            return {};
        }
        for (const json_value& q : pts->items) {
            // A bad point refuses the scene and returns an empty widget, so no partly built graph
            // is shown. The margin, the fourth item, defaults to 0.
            if (q.type != json_array || q.items.count < 3) {
                b.refuse("a ui_graph point is [series, ply, value, margin]");
                return {};
            }
            double margin = q.items.count >= 4 ? seconds_of(q.items.data[3]) : 0;
            g->add_point(int32_t(q.items.data[0].number),
                         graph_point{int32_t(q.items.data[1].number), seconds_of(q.items.data[2])}, margin);
        }
    }
    if (const json_value* m = member(desc, "marker"))
        if (m->type == json_number)
            g->set_marker(int32_t(m->number));
    return strong_ref<widget>(g.get());
}

void dump_graph(ui_graph* g, std::string& out)
{
    char text[256];
    // The %.17g format prints each double with enough digits to be read back exactly.
    std::snprintf(text, sizeof text, " min_ply=%d max_ply=%d min_value=%.17g max_value=%.17g marker=%d points0=%d points1=%d",
                  g->min_ply, g->max_ply, g->min_value, g->max_value, g->marker_ply, int(g->series[0].size()),
                  int(g->series[1].size()));
    out += text;
    // Top and bottom labels are printed only when both ranges are in order. Otherwise they are
    // printed as empty quotes.
    bool ranged = g->min_ply <= g->max_ply && g->min_value <= g->max_value;
    out += " top=\"" + (ranged ? check::c_escape(g->label_text(g->max_value)) : std::string()) + "\"";
    out += " bottom=\"" + (ranged ? check::c_escape(g->label_text(g->min_value)) : std::string()) + "\"";
}

void dump_fields(widget* w, std::string& out)
{
    // Anything that is not a graph is passed to dump_players, which ignores widgets that are not
    // player bars.
    if (auto* g = dynamic_cast<ui_graph*>(w))
        dump_graph(g, out);
    else
        dump_players(w, out);
}

// These objects are built at program start and register the scene types under these names.
check::scene_type_registrar players_type("ui_players", make_players);
check::scene_type_registrar graph_type("ui_graph", make_graph);

check::scene_extension engine_views_extension()
{
    // Only a dump hook is set. These types take no "set" properties.
    check::scene_extension e;
    e.dump_fields = dump_fields;
    return e;
}
check::scene_extension_registrar engine_views_registrar(engine_views_extension());

// Registers the command-line commands, each with its usage text.
CHECK_COMMAND("numtext", "grouped V | count V BASE | duration MS", cmd_numtext);
CHECK_COMMAND("clock-text", "SECONDS (a number, inf or nan)", cmd_clock_text);

}  // namespace check_engine_views
