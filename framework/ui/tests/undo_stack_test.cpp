/*
 * Tests undo_stack grouping and undo_history undo, redo and its limit of 100 steps, then
 * find_word_boundary. letter_action counts its live instances through a shared int, so the tests
 * can see when the history frees actions. The fixture's step performs a string of letters as one
 * group, which becomes one history step.
 */
#include "framework/ui/undo_stack.h"
#include "framework/ui/word_boundary.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

// Appends its letter on apply and removes it on revert.
struct letter_action : undo_action {
    // The constructor adds one and the destructor removes one, so alive equals the number of
    // actions not yet destroyed.
    letter_action(std::string* t, char c, int* live) : target(t), letter(c), alive(live) { ++*alive; }
    ~letter_action() override { --*alive; }
    void apply(undo_stack&) override { *target += letter; }
    // Popping the last character is only right because a step reverts its actions last first.
    void revert(undo_stack&) override { target->pop_back(); }
    std::string* target;
    char letter;
    int* alive;
};

struct undo_fixture : ::testing::Test {
    void step(const char* letters)
    {
        // perform applies each action at once, so text grows while the group is open.
        stack.begin_unnamed_group();
        for (const char* c = letters; *c; ++c)
            stack.perform(new letter_action(&text, *c, &alive));
        stack.end_group();
    }
    std::string text;
    int alive = 0;
    undo_stack stack;
};

TEST_F(undo_fixture, a_step_reverts_its_actions_last_first_and_redo_applies_them_again)
{
    step("ab");
    step("c");
    undo_history& h = *stack.history();
    EXPECT_TRUE(h.undo());
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(h.undo());
    EXPECT_EQ(text, "");
    // The third undo finds no step left and returns false.
    EXPECT_FALSE(h.undo());
    EXPECT_TRUE(h.redo());
    EXPECT_EQ(text, "ab");
    // A new step drops what could still be redone.
    step("x");
    EXPECT_EQ(text, "abx");
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.redo());
    // The step "c" that could be redone is destroyed by the new step; a, b and x remain, so 3.
    EXPECT_EQ(alive, 3);
}

TEST_F(undo_fixture, the_history_keeps_the_last_hundred_steps)
{
    for (int i = 0; i < 101; ++i)
        step("x");
    undo_history& h = *stack.history();
    // 101 steps were pushed and only 100 are kept; the oldest is dropped.
    EXPECT_EQ(h.size(), 100);
    int undone = 0;
    while (h.undo())
        ++undone;
    EXPECT_EQ(undone, 100);
    // The dropped first step can no longer be undone, so its "x" stays after the 100 undos.
    EXPECT_EQ(text, "x");  // the first step is gone
    // The dropped step's action was destroyed; the 100 undone ones are still held for redo.
    EXPECT_EQ(alive, 100);
    h.clear();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(h.can_redo());
}

TEST_F(undo_fixture, empty_groups_leave_no_step_and_an_open_group_is_pushed_by_the_next)
{
    stack.begin_unnamed_group();
    // Ending the open empty group returns true, and a second end with no group open returns false;
    // neither pushes a step.
    EXPECT_TRUE(stack.end_group());
    EXPECT_FALSE(stack.end_group());
    EXPECT_FALSE(stack.history()->can_undo());

    stack.begin_unnamed_group();
    stack.perform(new letter_action(&text, 'a', &alive));
    stack.begin_unnamed_group();  // pushes the first
    stack.perform(new letter_action(&text, 'b', &alive));
    stack.end_group();
    EXPECT_EQ(stack.history()->size(), 2);

    // Without a group the change happens but cannot be undone; add records nothing.
    EXPECT_FALSE(stack.perform(new letter_action(&text, 'c', &alive)));
    EXPECT_FALSE(stack.add(new letter_action(&text, 'd', &alive)));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(alive, 2);
}

TEST(find_word_boundary, jumps_over_runs_and_spaces)
{
    struct jump {
        const char* text;
        int32_t from, direction, to;
    };
    // Offsets count code points: "Grüße" is five, the space sits at 5, so a forward jump from 0
    // ends at 6. From 4 in "foo.bar baz", "bar" and the following space are skipped to give 8.
    // Offsets at either end stay where they are.
    for (jump j : {jump{"foo.bar baz", 0, 1, 3}, jump{"foo.bar baz", 3, 1, 4}, jump{"foo.bar baz", 4, 1, 8},
                   jump{"foo.bar baz", 11, -1, 8}, jump{"foo.bar baz", 8, -1, 4}, jump{"foo.bar baz", 11, 1, 11},
                   jump{"foo.bar baz", 0, -1, 0}, jump{"", 0, 1, 0}, jump{"", 0, -1, 0},
                   jump{"a  ..  b", 0, 1, 3}, jump{"a  ..  b", 8, -1, 7}, jump{"a  ..  b", 7, -1, 3},
                   // Every code point from 0x80 up is a word character.
                   jump{"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80x", 0, 1, 6},
                   jump{"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80x", 8, -1, 6}})
        EXPECT_EQ(find_word_boundary(string(j.text), j.from, j.direction), j.to) << j.text << " " << j.from;
}

}  // namespace
