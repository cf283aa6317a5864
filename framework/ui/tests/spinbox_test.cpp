/*
 * Tests the spinbox's numeric field: typed text committed with Enter, steps by keys and wheel, a
 * suffix, special text, a filter and a unit scale. The make helper fills spinbox_params and pushes
 * each value passed to on_change into changes. Tests can therefore check both how many
 * notifications came and with which values. The enter helper always works on the focused widget
 * through ctrl+A, typing and Enter; it ignores its spinbox argument.
 */
#include "framework/ui/spinbox.h"
#include "framework/ui/tests/edit_fixture.h"

#include <cmath>

using namespace tessel;

namespace {

class spinbox_test : public ui_test::text_fixture {
protected:
    strong_ref<spinbox> make(double value, double min, double max, uint8_t integer = 0, const char* suffix = "")
    {
        spinbox_params p;
        p.value = value;
        p.min = min;
        p.max = max;
        p.integer = integer;
        p.suffix = suffix;
        strong_ref<spinbox> s = make_ref<spinbox>(p);
        s->on_change = delegate<void(double)>([this](double v) { changes.push_back(v); });
        return s;
    }
    // Types a text over the whole field and commits it with Enter.
    void enter(spinbox* s, const char* typed)
    {
        ctrl('A');
        type(std::string(typed));
        type({13});
        (void)s;
    }
    // Every value reported by on_change, in order; cleared per case where counts are compared.
    std::vector<double> changes;
};

TEST_F(spinbox_test, typed_values_are_clamped_truncated_and_shown)
{
    struct typed_case {
        uint8_t integer;
        double min, max, start;
        const char* typed;
        double value;
        const char* shown;
        size_t calls;
    };
    // Each case lists the integer flag, min, max, start value, typed text, expected value, shown
    // text and on_change count. Typing the value already held gives no call. Integer mode
    // truncates toward zero, so "2.9" becomes 2 and "-2.9" becomes -2.
    for (typed_case c : {typed_case{0, 0, 100, 50, "150", 100, "100", 1}, typed_case{0, 0, 100, 100, "100", 100, "100", 0},
                         typed_case{1, -10, 10, 0, "2.9", 2, "2", 1}, typed_case{1, -10, 10, 0, "-2.9", -2, "-2", 1},
                         typed_case{0, 5, 1, 0, "-7.5", -7.5, "-7.5", 1},  // min > max: no clamping
                         typed_case{0, 0, 100, 50, "q", 50, "50", 0},  // no number: the shown value comes back
                         typed_case{0, 1, 0, 0, "1e21", 1e21, "1e+21", 1}, typed_case{0, 1, 0, 0, "0.1", 0.1, "0.1", 1},
                         typed_case{0, 1, 0, 0, "1'000", 1000, "1000", 1},
                         // Integer mode clamps into 32 bits before truncating.
                         typed_case{1, 1, 0, 0, "1e12", 2147483647, "2147483647", 1},
                         typed_case{1, -1e15, 1e15, 0, "-1e15", -2147483648.0, "-2147483648", 1}}) {
        changes.clear();
        strong_ref<spinbox> s = make(c.start, c.min, c.max, c.integer);
        window* w = open_focused(s.get());
        enter(s.get(), c.typed);
        EXPECT_EQ(s->value, c.value) << c.typed;
        EXPECT_STREQ(s->text.c_str(), c.shown) << c.typed;
        EXPECT_EQ(changes.size(), c.calls) << c.typed;
        // Each case closes its window and runs a frame before the next one opens.
        w->send_close();
        frame();
    }
}

TEST_F(spinbox_test, steps_pages_and_wheel)
{
    strong_ref<spinbox> s = make(5, 0, 20);
    // A range of 0 to 20 gives a page step of 10 here.
    EXPECT_EQ(s->page_step, 10);
    window* w = open_focused(s.get());
    key(key_up);
    EXPECT_EQ(s->value, 6);
    key(key_page_up);
    // Up gives 6, Page Up 16, and the next Page Up stops at the maximum of 20.
    EXPECT_EQ(s->value, 16);
    key(key_page_up);
    EXPECT_EQ(s->value, 20);
    changes.clear();
    key(key_up);  // at the maximum: nothing
    EXPECT_TRUE(changes.empty());
    key(key_down);
    // From 19, three Page Downs go 9, then 0, and then stay at the minimum 0.
    key(key_page_down, 0, 3);
    EXPECT_EQ(s->value, 0);
    move(w, 50, 10);
    backend.mouse_wheel(w, 3);
    // Three wheel notches raise the value from 0 to 3, one step each, and the last report is 3.
    EXPECT_EQ(s->value, 3);
    EXPECT_EQ(changes.back(), 3);
}

TEST_F(spinbox_test, suffix_special_text_and_filter)
{
    strong_ref<spinbox> s = make(30, 0, 100, 0, "s");
    // The suffix is shown after one space.
    EXPECT_STREQ(s->text.c_str(), "30 s");
    open_focused(s.get());
    // Text with or without the suffix parses the same way, and the field shows it again
    // afterwards.
    enter(s.get(), "45 s");
    EXPECT_EQ(s->value, 45);
    enter(s.get(), "46");
    EXPECT_EQ(s->value, 46);
    EXPECT_STREQ(s->text.c_str(), "46 s");
    // Stepping with the focus selects the number, not the suffix.
    key(key_up);
    // Up moves 46 to 47 and selects its two digits, 0 to 2, with the caret at 2 before the suffix.
    EXPECT_EQ(s->sel_start, 0);
    EXPECT_EQ(s->sel_end, 2);
    EXPECT_EQ(s->caret, 2);

    s->set_suffix(string());
    s->set_special_text(0, string("Auto"));
    s->set_value(0);
    // Once special text is set for 0, the value 0 shows as "Auto".
    EXPECT_STREQ(s->text.c_str(), "Auto");
    s->set_value(7);
    enter(s.get(), "aUtO");
    // The special text matches regardless of case and gives back its value 0.
    EXPECT_EQ(s->value, 0);
    enter(s.get(), "x");
    // Text that is no number restores the shown value, here "Auto".
    EXPECT_STREQ(s->text.c_str(), "Auto");
    changes.clear();
    // Updates value and text without calling on_change.
    s->set_value_silent(3);
    EXPECT_STREQ(s->text.c_str(), "3");
    EXPECT_TRUE(changes.empty());

    spinbox_params p;
    p.min = 0;
    p.max = 10;
    p.filter = delegate<double(double)>([](double v) { return v + 1; });
    strong_ref<spinbox> f = make_ref<spinbox>(p);
    f->set_value(10);
    // The filter turns 10 into 11, which is kept although it is above max 10.
    EXPECT_EQ(f->value, 11);
}

TEST_F(spinbox_test, unit_scale_converts_value_and_range_once)
{
    strong_ref<spinbox> s = make(300, 0, 3600, 0, "m");
    // Scaling by 60 divides value and range once: 300 becomes 5 and 3600 becomes 60.
    s->set_unit_scale(60);
    EXPECT_EQ(s->value, 5);
    EXPECT_EQ(s->min, 0);
    EXPECT_EQ(s->max, 60);
    EXPECT_STREQ(s->text.c_str(), "5 m");
    // Minutes back to seconds: the base value stays 300.
    s->set_unit_scale(1);
    // Going back to scale 1 multiplies again, giving 300 and 3600, and neither change calls
    // on_change.
    EXPECT_EQ(s->value, 300);
    EXPECT_EQ(s->max, 3600);
    EXPECT_TRUE(changes.empty());
}

}  // namespace
