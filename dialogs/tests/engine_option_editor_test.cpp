// The engine option editor on the null window backend: the control of every kind, the
// spin box's range and label, values shown from "value" or "default", the order of the
// rows, scrolling, and what reaches a running engine (every change also updates the
// engine's own entry copy).
#include "configuration/engine_entry.h"
#include "dialogs/engine_option_editor.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Records what the editor tells the engine.
class recording_player final : public engine_player {
public:
    // start only keeps the entry, so get_entry later returns the copy that the editor's changes
    // update.
    recording_player() : engine_player(nullptr) {}
    bool start(bool, const engine_entry& entry, int32_t) override
    {
        take_entry(entry);
        return true;
    }
    bool shutdown(int32_t) override { return true; }
    void quit() override {}
    bool new_game(bool) override { return true; }
    bool opponent_moved(const int32_t*, const move_score*, int32_t) override { return true; }
    // Records "name=value", or the bare name when the value is unset, as for a button press.
    bool set_option(text_ref name, const json_value& value) override
    {
        std::string line(name.text, size_t(name.length));
        if (!value.is_unset())
            line += "=" + std::string(value.to_display_string().c_str() ? value.to_display_string().c_str() : "");
        sent.push_back(line);
        return true;
    }
    std::vector<std::string> sent;
};

// The "type" member is set only for a non-null type, so option(nullptr) gives an object with no
// type at all.
json_value option(const char* type)
{
    json_value o = json_value::make_object();
    if (type)
        o.set(string("type"), json_value::from_cstr(type));
    return o;
}

json_value spin(double value, const double* min, const double* max, const double* def)
{
    json_value o = option("spin");
    o.set(string("value"), json_value::from_number(value));
    if (min)
        o.set(string("min"), json_value::from_number(*min));
    if (max)
        o.set(string("max"), json_value::from_number(*max));
    if (def)
        o.set(string("default"), json_value::from_number(*def));
    return o;
}

class option_editor_fixture : public ::testing::Test {
protected:
    option_editor_fixture() : app(nullptr, &backend) { entry.options = json_value::make_object(); }
    // The editor is dropped before its window is closed, and one frame then processes the close.
    ~option_editor_fixture() override
    {
        editor.reset();
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        app.frame(0.01f);
    }

    void add(const char* name, json_value o) { entry.options.set(string(name), std::move(o)); }

    // With running set, a recording player started on the entry becomes the editor's engine;
    // otherwise the editor edits the entry alone.
    void open(int32_t height = 400, bool running = false)
    {
        engine_options_params p;
        p.entry = &entry;
        if (running) {
            player = make_ref<recording_player>();
            player->start(true, entry, 0);
            p.engine = strong_ref<engine_player>(player.get());
        }
        editor = make_ref<ui_engine_options>(p);
        editor->on_option_changed = delegate<void(text_ref)>(
            [this](text_ref name) { changed.push_back(std::string(name.text, size_t(name.length))); });
        window_desc d;
        d.app = &app;
        d.width = 640;
        d.height = height;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = editor.get();
        d.main_window = 1;
        win = window::create(d);
        backend.activate(win);
        app.frame(0.01f);
    }

    // The rows top to bottom: name label and editor widget.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // The names column holds its rows from the last child down to child 1, so walking
        // backwards gives top-to-bottom order.
        for (int32_t i = editor->names->child_count() - 1; i >= 1; --i)
            out.push_back(static_cast<label*>(editor->names->child(i))->text.c_str());
        return out;
    }
    // The editor widget sits at the same child index in editors as its name label in names.
    widget* editor_of(const char* name) const
    {
        for (int32_t i = editor->names->child_count() - 1; i >= 1; --i)
            if (static_cast<label*>(editor->names->child(i))->text.equals_cstr(name))
                return editor->editors->child(i);
        return nullptr;
    }

    null_window_backend backend;
    app_base app;
    engine_entry entry;
    strong_ref<recording_player> player;
    strong_ref<ui_engine_options> editor;
    window* win = nullptr;
    std::vector<std::string> changed;
};

}  // namespace

// The match is exact: a different case, a trailing space, another name or the empty name all fail.
TEST(option_editor_paths, the_eight_tablebase_names_exactly)
{
    for (const char* n : {"SyzygyPath", "Bitbases Path", "NalimovPath", "GaviotaTbPath", "egtpath syzygy",
                          "egtpath scorpio", "egtpath nalimov", "egtpath gaviota"})
        EXPECT_TRUE(is_path_option(text_ref::from_chars(n, -1))) << n;
    for (const char* n : {"syzygypath", "SyzygyPath ", "Book File", ""})
        EXPECT_FALSE(is_path_option(text_ref::from_chars(n, -1))) << n;
}

TEST_F(option_editor_fixture, each_kind_gets_its_control_sorted_case_insensitively)
{
    enum kind { is_layout, is_button, is_check, is_combo, is_edit, is_spacer };
    struct row {
        const char* name;
        const char* type;
        kind widget_kind;
    };
    // Each row names the widget class its option must produce. A layout stands for a spin box with
    // its label, or a path edit with its "..." button, while an unknown or missing type gets a
    // spacer.
    const row rows[] = {
        {"Threads", "spin", is_layout},          {"Hash", "spin", is_layout},
        {"egtpath syzygy", "string", is_layout},  // a path option: edit and "..."
        {"Clear Hash", "button", is_button},      {"SyzygyPath", "string", is_layout},
        {"Ponder", "check", is_check},            {"Style", "combo", is_combo},
        {"Book File", "file", is_edit},           {"Notes", "text", is_edit},
        {"Dir", "folder", is_edit},               {"Where", "path", is_edit},
        {"Mystery", "colour", is_spacer},         {"No type", nullptr, is_spacer},
    };
    for (const row& r : rows)
        add(r.name, option(r.type));
    open();
    // The order ignores case, so "egtpath syzygy" falls between "Dir" and "Hash" although it
    // starts in lower case.
    EXPECT_EQ(names(), (std::vector<std::string>{"Book File", "Clear Hash", "Dir", "egtpath syzygy", "Hash",
                                                 "Mystery", "No type", "Notes", "Ponder", "Style", "SyzygyPath",
                                                 "Threads", "Where"}));
    for (const row& r : rows) {
        widget* w = editor_of(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        // The casts are tried in order, and kind(-1) marks a widget of none of these classes,
        // which fails the comparison.
        kind k = dynamic_cast<layout*>(w)     ? is_layout
                 : dynamic_cast<button*>(w)   ? is_button
                 : dynamic_cast<checkbox*>(w) ? is_check
                 : dynamic_cast<combobox*>(w) ? is_combo
                 : dynamic_cast<edit*>(w)     ? is_edit
                 : dynamic_cast<spacer*>(w)   ? is_spacer
                                              : kind(-1);
        EXPECT_EQ(k, r.widget_kind) << r.name;
        // Every editor widget carries flag_no_wheel.
        EXPECT_TRUE(w->has_flags(flag_no_wheel)) << r.name;
    }
    // Without an engine the button is disabled.
    EXPECT_FALSE(editor_of("Clear Hash")->is_enabled());
    // The path rows: edit and "..." for the known names only, whatever the kind.
    EXPECT_EQ(static_cast<layout*>(editor_of("SyzygyPath"))->child_count(), 2);
    // "Where" has type path but is not a known tablebase name, so it is a plain edit with no
    // button.
    EXPECT_NE(dynamic_cast<edit*>(editor_of("Where")), nullptr);
}

TEST_F(option_editor_fixture, spin_range_label_and_rounding)
{
    const double one = 1, max512 = 512, ten = 10, five = 5, seven = 7, minus = -2.5;
    add("A", spin(1, &one, &max512, &one));
    add("B", spin(3.6, nullptr, &max512, &one));
    add("C", spin(7, &ten, &five, &seven));
    json_value d = option("spin");
    d.set(string("default"), json_value::from_number(minus));
    add("D", std::move(d));
    open();
    struct expect {
        const char* name;
        double value, min, max;
        const char* label;
    };
    // A has a full range and a default, giving the label "1 .. 512 [1]". B lacks a min and gets
    // neither bounds nor label, and its 3.6 shows as 4. C's min 10 and max 5 reach the box as
    // 5..10, while its label shows them as given. D has only a default of -2.5, shown as -3.
    const expect rows[] = {
        {"A", 1, 1, 512, "1 .. 512 [1]"},
        {"B", 4, 1, 0, nullptr},  // no bounds: the box's minimum above its maximum
        {"C", 7, 5, 10, "10 .. 5 [7]"},
        {"D", -3, 1, 0, nullptr},
    };
    for (const expect& e : rows) {
        auto* row = static_cast<layout*>(editor_of(e.name));
        ASSERT_NE(row, nullptr);
        auto* box = static_cast<spinbox*>(row->child(0));
        EXPECT_EQ(box->value, e.value) << e.name;
        EXPECT_EQ(box->min, e.min) << e.name;
        EXPECT_EQ(box->max, e.max) << e.name;
        if (e.label) {
            ASSERT_EQ(row->child_count(), 2) << e.name;
            EXPECT_STREQ(static_cast<label*>(row->child(1))->text.c_str(), e.label);
        } else {
            EXPECT_EQ(row->child_count(), 1) << e.name;
        }
    }
}

TEST_F(option_editor_fixture, combo_lists_string_choices_and_selects_only_a_listed_value)
{
    // Both combos list "Solid", 3 and "Risky"; "In" holds a listed value and "Out" holds "Wild",
    // which is not listed.
    for (const char* name : {"In", "Out"}) {
        json_value c = option("combo");
        json_value choices = json_value::make_array();
        choices.append(json_value::from_cstr("Solid"));
        choices.append(json_value::from_number(3));
        choices.append(json_value::from_cstr("Risky"));
        c.set(string("choices"), std::move(choices));
        c.set(string("value"), json_value::from_cstr(name[0] == 'I' ? "Risky" : "Wild"));
        add(name, std::move(c));
    }
    open();
    auto* in = static_cast<combobox*>(editor_of("In"));
    auto* out = static_cast<combobox*>(editor_of("Out"));
    // The number 3 is dropped, which leaves two rows with "Risky" at row 1. "Wild" matches none,
    // so "Out" selects row -1.
    ASSERT_EQ(in->list->get_row_count(), 2);
    EXPECT_STREQ(in->list->row(1)->text.c_str(), "Risky");
    EXPECT_EQ(in->list->selected_row(), 1);
    EXPECT_EQ(out->list->selected_row(), -1);
    // Choosing stores the text in the entry only: no engine, no announcement.
    out->list->select(0);
    EXPECT_STREQ(entry.option_value(text_ref::literal("Out"))->text.c_str(), "Solid");
    EXPECT_TRUE(changed.empty());
}

// The actions run in a fixed order, and both the sent lines and the announced names must keep it.
TEST_F(option_editor_fixture, every_change_reaches_a_running_engine_and_its_entry_copy)
{
    const double one = 1, top = 1024, sixteen = 16;
    add("Hash", spin(16, &one, &top, &sixteen));
    json_value check = option("check");
    check.set(string("value"), json_value::from_bool(false));
    add("Ponder", std::move(check));
    json_value text = option("string");
    text.set(string("value"), json_value::from_cstr("old"));
    add("Book File", std::move(text));
    json_value combo = option("combo");
    json_value choices = json_value::make_array();
    choices.append(json_value::from_cstr("a"));
    choices.append(json_value::from_cstr("b"));
    combo.set(string("choices"), std::move(choices));
    combo.set(string("value"), json_value::from_cstr("a"));
    add("Style", std::move(combo));
    add("Clear Hash", option("button"));
    open(400, true);

    EXPECT_TRUE(editor_of("Clear Hash")->is_enabled());
    static_cast<spinbox*>(static_cast<layout*>(editor_of("Hash"))->child(0))->set_value(64);
    auto* box = static_cast<checkbox*>(editor_of("Ponder"));
    box->set_checked(true);
    // on_change is called by hand after set_checked, as the test drives the handler directly; the
    // edit likewise needs on_commit after set_text.
    box->on_change();
    static_cast<combobox*>(editor_of("Style"))->list->select(1);
    auto* e = static_cast<edit*>(editor_of("Book File"));
    e->set_text(text_ref::literal("new.bin"));
    e->on_commit();
    static_cast<button*>(editor_of("Clear Hash"))->on_click();

    EXPECT_EQ(player->sent, (std::vector<std::string>{"Hash=64", "Ponder=true", "Style=b", "Book File=new.bin",
                                                      "Clear Hash"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"Hash", "Ponder", "Style", "Book File", "Clear Hash"}));
    // get_entry returns the player's copy, which must hold each new value with its own type:
    // number, boolean and text.
    engine_entry told = player->get_entry();
    EXPECT_EQ(told.option_value(text_ref::literal("Hash"))->number, 64);
    EXPECT_TRUE(told.option_value(text_ref::literal("Ponder"))->boolean);
    EXPECT_STREQ(told.option_value(text_ref::literal("Style"))->text.c_str(), "b");
    EXPECT_STREQ(told.option_value(text_ref::literal("Book File"))->text.c_str(), "new.bin");
}

// Ponder has only a default, so its handler finds no boolean "value" to replace. Name's value is a
// number, so a string store is refused, as it is for the unknown "Gone". Nothing is sent,
// announced or added to the entry.
TEST_F(option_editor_fixture, a_handler_whose_value_has_another_type_changes_nothing)
{
    json_value check = option("check");
    check.set(string("default"), json_value::from_bool(true));  // no "value" member
    add("Ponder", std::move(check));
    json_value text = option("string");
    text.set(string("value"), json_value::from_number(3));
    add("Name", std::move(text));
    open(400, true);
    auto* box = static_cast<checkbox*>(editor_of("Ponder"));
    box->set_checked(false);
    box->on_change();
    EXPECT_FALSE(editor->set_string_value(text_ref::literal("Name"), text_ref::literal("x")));
    EXPECT_FALSE(editor->set_string_value(text_ref::literal("Gone"), text_ref::literal("x")));
    EXPECT_TRUE(player->sent.empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(entry.option_value(text_ref::literal("Ponder")), nullptr);
}

TEST_F(option_editor_fixture, scrolls_when_rows_do_not_fit)
{
    struct scroll_case {
        int32_t options;
        bool scrolls;
    };
    // 30 options overflow ten visible rows and 5 do not.
    for (scroll_case c : {scroll_case{30, true}, scroll_case{5, false}}) {
        entry.options = json_value::make_object();
        for (int32_t i = 0; i < c.options; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "opt%02d", i);
            add(name, option("check"));
        }
        // Room for ten rows: 10 pitches of 24 plus the 10 pixels of margin.
        open(10 * 24 + 10);
        scrollbar* bar = editor->scroll;
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(editor->visible_rows(), 10);
        EXPECT_EQ(bar->is_visible(), c.scrolls) << c.options;
        if (c.scrolls) {
            // 30 rows with 10 visible give a top position of 30 - 10 = 20.
            EXPECT_EQ(bar->range().max, 20);
            const int32_t top = editor->names->child(editor->names->child_count() - 1)->window_origin().y;
            // One wheel step moves three rows, and the topmost label shifts by three row pitches.
            editor->on_mouse_wheel(-1);
            EXPECT_EQ(bar->position(), 3);
            const int32_t moved = editor->names->child(editor->names->child_count() - 1)->window_origin().y;
            EXPECT_EQ(std::abs(moved - top), 3 * editor->row_pitch());
            // A large wheel value stops at the range's end, 20.
            editor->on_mouse_wheel(-100);
            EXPECT_EQ(bar->position(), 20);
        } else {
            // When all rows fit, the range is empty and the wheel leaves the position at 0.
            EXPECT_EQ(bar->range().max, 0);
            editor->on_mouse_wheel(-1);
            EXPECT_EQ(bar->position(), 0);
        }
        // Each round closes its window, and entry.options is remade at the loop top, so the next
        // open starts from an empty option set.
        editor.reset();
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        app.frame(0.01f);
    }
}
