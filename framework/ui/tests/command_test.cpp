/*
 * Tests of key-name lookup and of the command registry: how shortcut texts become key bindings and
 * display texts, how a duplicate id is refused, and how disabled commands stop matching.
 * log_recorder hooks the logger for the length of a test so logged messages can be checked as
 * text, and bindings_of flattens a registry's bindings into one string for comparison.
 */
#include "framework/ui/command.h"

#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/ui/key_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessel;

namespace {

// It must be created before, and destroyed after, any registry in the test, because it brackets
// the logger with core_init and core_shutdown. Each line is stored as the level, a space and the
// message.
struct log_recorder {
    std::vector<std::string> lines;
    log_callback cb;
    log_recorder()
    {
        core_init();
        cb.bind_method<&log_recorder::receive>(this);
        logger::instance()->add_callback(cb);
    }
    ~log_recorder()
    {
        logger::instance()->remove_callback(cb);
        core_shutdown();
    }
    void receive(int level, text_ref m) { lines.push_back(std::to_string(level) + " " + std::string(m.text, size_t(m.length))); }
};

// Each binding becomes "modifiers:key,key,;" so "Ctrl-Shift-F" reads "3:70,;".
std::string bindings_of(const command_info& r)
{
    std::string out;
    for (const key_binding& b : r.bindings) {
        out += std::to_string(b.modifiers) + ":";
        for (int32_t k : b.keys)
            out += std::to_string(k) + ",";
        out += ";";
    }
    return out;
}

}  // namespace

TEST(key_codes, names_ignore_case_and_alternatives)
{
    EXPECT_EQ(key_code_from_name(text_ref::literal("esc")), 27);
    EXPECT_EQ(key_code_from_name(text_ref::literal("Escape")), 27);
    EXPECT_EQ(key_code_from_name(text_ref::literal("ESCAPE")), 27);
    EXPECT_EQ(key_code_from_name(text_ref::literal("")), 0);
    EXPECT_EQ(key_code_from_name(text_ref::literal("None")), 0);
    EXPECT_EQ(key_code_from_name(text_ref::literal("NumDot")), 140);
    EXPECT_EQ(key_code_from_name(text_ref::literal("x")), 88);
    EXPECT_EQ(key_modifier_bit(3), 4);
    EXPECT_EQ(key_modifier_bit(5), 0);
}

TEST(command_info, shortcut_texts_become_bindings)
{
    log_recorder log;
    // \x01 separates alternative shortcuts, shown joined by " , ". A part with an unknown key,
    // such as "Ctrl-Foo", is dropped and logged while the others stay. "Ctrl--" gives modifier 2
    // with no key, "Ctrl-Minus" gives key 45, and "B+A" is stored as 65,66.
    struct row {
        const char* shortcut;
        const char* bindings;
        const char* display;
    } rows[] = {
        {"Ctrl-Shift-F", "3:70,;", "Ctrl-Shift-F"},
        {"Alt-1", "4:49,;", "Alt-1"},
        {"F12\x01" "Alt-Enter", "0:123,;4:13,;", "F12 , Alt-Enter"},
        {"ctrl+X", "2:88,;", "ctrl+X"},
        {"CONTROL+x", "2:88,;", "CONTROL+x"},
        {"Ctrl--", "2:;", "Ctrl--"},
        {"Ctrl-Minus", "2:45,;", "Ctrl-Minus"},
        {"F1\x01" "Ctrl-Foo\x01" "F2", "0:112,;", "F1 , Ctrl-Foo , F2"},
        {"B+A", "0:65,66,;", "B+A"},
    };
    for (const row& r : rows) {
        // A fresh registry per row keeps bindings from piling up across rows.
        command_info registry;
        command c;
        c.id = "cm_x";
        c.shortcut = r.shortcut;
        EXPECT_TRUE(registry.add(c));
        EXPECT_EQ(bindings_of(registry), r.bindings) << r.shortcut;
        EXPECT_STREQ(registry.find(text_ref::literal("cm_x"))->shortcut_display.c_str(), r.display);
    }
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "0 couldn't find key code for Foo"), log.lines.end());
}

TEST(command_info, duplicates_are_refused_and_disabled_commands_do_not_match)
{
    log_recorder log;
    command_info registry;
    command c;
    c.id = "cm_quit";
    c.shortcut = "Ctrl-Q";
    EXPECT_TRUE(registry.add(c));
    c.shortcut = "Ctrl-W";
    // The same id is refused even with a different shortcut; the first binding stays the only one,
    // and a level-4 message is logged.
    EXPECT_FALSE(registry.add(c));
    EXPECT_EQ(registry.bindings.count, 1);
    EXPECT_EQ(log.lines.back(), "4 command cm_quit already present => ignoring");

    int32_t q[] = {81};
    // The modifiers must match exactly: Ctrl (2) finds Ctrl-Q, but Ctrl-Shift (3) does not.
    EXPECT_NE(registry.match(2, q, 1), nullptr);
    EXPECT_EQ(registry.match(3, q, 1), nullptr);
    bool enabled = false;
    registry.find(text_ref::literal("cm_quit"))->is_enabled = delegate<bool()>([&enabled] { return enabled; });
    // match follows is_enabled as of the last update_states call.
    registry.update_states();
    EXPECT_EQ(registry.match(2, q, 1), nullptr);
    enabled = true;
    registry.update_states();
    EXPECT_NE(registry.match(2, q, 1), nullptr);

    // The stored command is a copy: later changes to the caller's record do not reach it.
    c.caption = "changed";
    EXPECT_TRUE(registry.find(text_ref::literal("cm_quit"))->caption.is_empty());
}
