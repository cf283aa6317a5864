// ui-snapshot scene types of the text widgets (edit, spinbox, multi_edit), their dump
// fields, `set` properties and the `append` script command, and the word-boundary
// command that answers find_word_boundary for a text.
#include "framework/core/json_value.h"
#include "framework/ui/edit.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/word_boundary.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tessel;

namespace check_ui_edit {

// The value is formatted with %.17g: seventeen significant digits, enough to read a double back
// unchanged. For example, 0.1 prints as 0.10000000000000001, so logs show exact spin box values.
std::string g17(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

using check::name_of;
using check::quoted;
using check::member;

// Only a JSON number counts. A missing key, or a string such as "3", gives the fallback.
double number_of(const json_value& desc, const char* key, double fallback)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_number ? v->number : fallback;
}

// True for a JSON true or a nonzero number. A missing key, a string or any other type reads as
// false.
bool flag_of(const json_value& desc, const char* key)
{
    const json_value* v = member(desc, key);
    return v && ((v->type == json_bool && v->boolean) || (v->type == json_number && v->number != 0));
}

// A missing key or a non-string value gives an empty string.
string text_of(const json_value& desc, const char* key)
{
    const json_value* v = member(desc, key);
    return v && v->type == json_string ? v->text : string();
}

// Only "read_only" and "no_border" become flags here. Other flag names in the node are applied
// later by snapshot_run::build from its "flags" list.
uint32_t edit_flags(const json_value& desc)
{
    return (flag_of(desc, "read_only") ? uint32_t(flag_read_only) : 0u) | (flag_of(desc, "no_border") ? uint32_t(flag_no_border) : 0u);
}

// A spin box keeps its own change and commit handling: only Escape and Tab are logged.
void log_edit(edit* e, check::scene_builder* b, bool spin)
{
    // For a spin box only the Escape and Tab handlers are set, since make_spinbox installs its own
    // on_change after this call.
    if (!spin) {
        e->on_change = delegate<void()>([e, b] { b->log_line(name_of(e) + " change"); });
        e->on_commit = delegate<void()>([e, b] { b->log_line(name_of(e) + " commit " + quoted(e->text)); });
    }
    // Escape and Tab are logged for every kind, as "NAME escape" and "NAME tab".
    e->on_escape = delegate<void()>([e, b] { b->log_line(name_of(e) + " escape"); });
    e->on_tab = delegate<void()>([e, b] { b->log_line(name_of(e) + " tab"); });
}

strong_ref<widget> make_edit(const json_value& desc, check::scene_builder& b)
{
    edit_params p;
    p.text = text_of(desc, "text");
    // The params take 0 or 1 rather than a bool.
    p.password = flag_of(desc, "password") ? 1 : 0;
    p.commit_on_focus_loss = flag_of(desc, "commit_on_focus_loss") ? 1 : 0;
    p.flags = edit_flags(desc);
    strong_ref<edit> e = make_ref<edit>(p);
    // log_edit gets the raw pointer, which its lambdas capture, so the handlers last as long as
    // the edit that owns them.
    log_edit(e.get(), &b, false);
    return strong_ref<widget>(e.get());
}

strong_ref<widget> make_spinbox(const json_value& desc, check::scene_builder& b)
{
    spinbox_params p;
    p.flags = edit_flags(desc);
    p.integer = flag_of(desc, "integer") ? 1 : 0;
    // The defaults are value 0, step 1, page_step 0 and unit_scale 1. min and max are the full
    // double range, so no bound applies unless the scene gives one.
    p.value = number_of(desc, "value", 0);
    p.step = number_of(desc, "step", 1);
    p.page_step = number_of(desc, "page_step", 0);
    p.min = number_of(desc, "min", -DBL_MAX);
    p.max = number_of(desc, "max", DBL_MAX);
    p.unit_scale = number_of(desc, "unit_scale", 1);
    p.suffix = text_of(desc, "suffix");
    string filter = text_of(desc, "filter");
    // "plus1" is the one filter known, a delegate returning v + 1 for any v. Any other non-empty
    // name refuses the scene, and an empty one sets no filter.
    if (filter.equals_cstr("plus1")) {
        p.filter = delegate<double(double)>([](double v) { return v + 1; });
    } else if (!filter.is_empty()) {
        b.refuse(std::string("unknown filter ") + filter.c_str());
        return {};
    }
    strong_ref<spinbox> s = make_ref<spinbox>(p);
    spinbox* raw = s.get();
    check::scene_builder* log = &b;
    log_edit(raw, log, true);
    // This replaces any change handler with one that logs the new number, for example "NAME change
    // 2.5". It is set after log_edit, which left on_change alone for spin boxes.
    raw->on_change = delegate<void(double)>([raw, log](double v) { log->log_line(name_of(raw) + " change " + g17(v)); });
    if (const json_value* sp = member(desc, "special")) {
        // "special" must be exactly [number, string]. Anything else refuses the scene and no spin
        // box is returned.
        if (sp->type != json_array || sp->items.count != 2 || sp->items[0].type != json_number ||
            sp->items[1].type != json_string) {
            b.refuse("special is [VALUE, \"TEXT\"]");
            return {};
        }
        raw->set_special_text(sp->items[0].number, sp->items[1].text);
    }
    return strong_ref<widget>(raw);
}

strong_ref<widget> make_multi_edit(const json_value& desc, check::scene_builder& b)
{
    multi_edit_params p;
    p.flags = edit_flags(desc);
    p.text = text_of(desc, "text");
    // default_style and line_limit are read as doubles and cut to int32. Both are 0 when absent.
    p.default_style = int32_t(number_of(desc, "default_style", 0));
    p.keep_empty_last_line = flag_of(desc, "keep_empty_last_line") ? 1 : 0;
    p.follow_end = flag_of(desc, "follow_end") ? 1 : 0;
    p.line_limit = int32_t(number_of(desc, "line_limit", 0));
    strong_ref<multi_edit> m = make_ref<multi_edit>(p);
    multi_edit* raw = m.get();
    check::scene_builder* log = &b;
    raw->on_change = delegate<void()>([raw, log] { log->log_line(name_of(raw) + " change"); });
    // Each entry of "lines" is [STYLE, REPLACEABLE, "TEXT"]. The whole list goes to set_lines once
    // every entry has passed its checks, so one bad entry refuses the scene before any line is
    // set.
    if (const json_value* ls = member(desc, "lines")) {
        array<styled_line> list;
        for (const json_value& item : ls->items) {
            // Only the style and the text are type-checked. The middle item may be any JSON value.
            if (item.type != json_array || item.items.count != 3 || item.items[0].type != json_number ||
                item.items[2].type != json_string) {
                b.refuse("a line is [STYLE, REPLACEABLE, \"TEXT\"]");
                return {};
            }
            styled_line l;
            l.style = int32_t(item.items[0].number);
            // Style is a font slot. prepare_app fills slots 0 to 7, so 8 and above are refused.
            if (l.style < 0 || l.style > 7) {
                b.refuse("a line's style is a font slot 0..7");
                return {};
            }
            const json_value& r = item.items[1];
            // A JSON true or a nonzero number makes the line replaceable. Anything else, strings
            // included, gives 0.
            l.replaceable = (r.type == json_bool && r.boolean) || (r.type == json_number && r.number != 0) ? 1 : 0;
            l.text = item.items[2].text;
            // The line is moved into the list rather than copied.
            list.push(static_cast<styled_line&&>(l));
        }
        // The lines are set after the widget is made from params that may already carry "text".
        raw->set_lines(list);
    }
    return strong_ref<widget>(raw);
}

// One registration per scene type. A name registered earlier elsewhere would keep its first
// factory.
check::scene_type_registrar edit_type("edit", make_edit);
check::scene_type_registrar spinbox_type("spinbox", make_spinbox);
check::scene_type_registrar multi_edit_type("multi_edit", make_multi_edit);

// --- dump, set, append ---------------------------------------------------------------------

void dump_fields(widget* w, std::string& out)
{
    // A spin box passes this cast too, since it is an edit (log_edit takes it as one). So it gets
    // the edit fields plus its value. sel is "-" without a selection, else "start,end".
    if (auto* e = dynamic_cast<edit*>(w)) {
        out += " text=" + quoted(e->text) + " caret=" + std::to_string(e->caret) + " sel=" +
               (e->has_selection() ? std::to_string(e->sel_start) + "," + std::to_string(e->sel_end) : std::string("-")) +
               " scroll_x=" + std::to_string(e->scroll_x) + " focus_text=" + quoted(e->focus_text);
        if (auto* s = dynamic_cast<spinbox*>(w))
            out += " value=" + g17(s->value);
    } else if (auto* m = dynamic_cast<multi_edit*>(w)) {
        std::string sel = "-";
        if (m->has_selection())
            sel = std::to_string(m->sel_start.col) + "," + std::to_string(m->sel_start.line) + "," +
                  std::to_string(m->sel_end.col) + "," + std::to_string(m->sel_end.line);
        out += " lines=" + std::to_string(m->line_count()) + " caret=" + std::to_string(m->caret.col) + "," +
               std::to_string(m->caret.line) + " sel=" + sel + " pos=" + g17(m->scroll_position()) +
               " scroll_x=" + std::to_string(m->scroll_x) + " text=" + quoted(m->text());
    }
}

// The whole word has to parse: "1.5" is accepted, while "1.5x" and the empty word are refused.
bool read_double(const std::string& t, double& out)
{
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return !t.empty() && !*end;
}

// Returns 1 when handled, 0 when the property is not one of these (so snapshot_run tries its own),
// and -1 after refusing a bad value.
int set_property(widget* w, const std::vector<std::string>& t, check::scene_builder& b)
{
    // Missing words read as empty. For example, "set NAME value" with no number reaches
    // read_double with "" and is refused.
    auto arg = [&t](size_t k) { return k < t.size() ? t[k] : std::string(); };
    std::string prop = arg(2);
    double x = 0;
    auto refused = [&b, &prop]() { return b.refuse("bad value for " + prop), -1; };
    if (auto* s = dynamic_cast<spinbox*>(w)) {
        // These three spin box properties share the number parse. A bad number refuses before any
        // setter runs.
        if (prop == "value" || prop == "value_silent" || prop == "unit_scale") {
            if (!read_double(arg(3), x))
                return refused();
            if (prop == "value")
                s->set_value(x);
            else if (prop == "value_silent")
                s->set_value_silent(x);
            else
                s->set_unit_scale(x);
            return 1;
        }
        if (prop == "suffix") {
            s->set_suffix(string(b.text_of(arg(3)).c_str()));
            return 1;
        }
        // "set NAME special VALUE \"TEXT\"" takes the number from the fourth word and the text
        // from the fifth.
        if (prop == "special") {
            if (!read_double(arg(3), x))
                return refused();
            s->set_special_text(x, string(b.text_of(arg(4)).c_str()));
            return 1;
        }
    }
    // Every property but "text" returns 0 here, which leaves background, visible, flags and the
    // rest to run_line. A spin box reaches this point too, so "text" sets its edit text.
    if (prop != "text")
        return 0;
    std::string text = b.text_of(arg(3));
    // The text_ref is made with the decoded text's byte length.
    text_ref tr = text_ref::from_chars(text.c_str(), int32_t(text.size()));
    if (auto* e = dynamic_cast<edit*>(w)) {
        e->set_text(tr);
        return 1;
    }
    if (auto* m = dynamic_cast<multi_edit*>(w)) {
        m->set_text(tr);
        return 1;
    }
    return 0;
}

int script_command(const std::vector<std::string>& t, check::scene_builder& b)
{
    // Any other command returns 0 and goes to the next extension.
    if (t[0] != "append")
        return 0;
    if (t.size() != 4)
        return b.refuse("append NAME STYLE \"TEXT\""), -1;
    // The name must belong to a multi_edit. Any other widget, or none, refuses.
    auto* m = dynamic_cast<multi_edit*>(b.widget_named(t[1]));
    if (!m)
        return b.refuse("no multi_edit named " + t[1]), -1;
    char* end = nullptr;
    // The style must be a whole number from 0 to 7, the same font slots as the "lines" entries.
    long style = std::strtol(t[2].c_str(), &end, 10);
    if (*end || style < 0 || style > 7)
        return b.refuse("a style is a font slot 0..7"), -1;
    styled_line l;
    l.style = int32_t(style);
    // The quoted text is decoded from its escapes before the line is appended.
    l.text = string(b.text_of(t[3]).c_str());
    m->append_line(l);
    return 1;
}

// dump_fields, set_property and script_command in this aggregate's order. The fourth hook is left
// null.
check::scene_extension_registrar edit_extension(check::scene_extension{dump_fields, set_property, script_command, nullptr});

// --- word-boundary --------------------------------------------------------------------------

int cmd_word_boundary(int argc, char** argv)
{
    // Exactly three arguments after the command name: the text, a character index and a direction.
    if (argc != 4)
        return check::fail("usage: word-boundary TEXT INDEX DIR");
    char* end = nullptr;
    long index = std::strtol(argv[2], &end, 10);
    // end == argv[2] catches an empty or non-numeric index, and *end catches trailing text such as
    // "3a".
    if (*end || end == argv[2])
        return check::fail("bad index %s", argv[2]);
    long dir = std::strtol(argv[3], &end, 10);
    // Any direction other than -1 or 1 fails, 0 included.
    if (*end || (dir != -1 && dir != 1))
        return check::fail("the direction is -1 or 1");
    string text(argv[1]);
    // The index may equal the character count, the position after the last character. For "ab cd",
    // with 5 characters, 0..5 are accepted.
    if (index < 0 || index > text.char_count())
        return check::fail("the index lies outside 0..%d", text.char_count());
    // Prints find_word_boundary's answer as a single number line.
    std::printf("%d\n", find_word_boundary(text, int32_t(index), int32_t(dir)));
    return 0;
}

CHECK_COMMAND("word-boundary", "TEXT INDEX DIR: the character index a word jump from INDEX (characters) in direction "
              "-1 or 1 lands on", cmd_word_boundary);

}  // namespace check_ui_edit
