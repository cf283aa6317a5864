// orvane-check with the text widgets: word jumps, and a scene of single-line edits,
// spin boxes and multi-line edits driven by a script (typing with characters above
// U+FFFF, undo, commit, Escape, units, special texts, console appends and a paste of
// several lines with its undo and redo).
#include "tests/check/tests/output_lines.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string dump_line(const std::string& text, const std::string& name)
{
    for (const std::string& l : lines_of(text)) {
        size_t start = l.find_first_not_of(' ');
        if (start != std::string::npos && start > 0 && l.compare(start, name.size() + 1, name + " ") == 0)
            return l.substr(start);
    }
    return std::string();
}

TEST(check_ui_edit, word_boundary_answers_the_jumps_and_refuses_bad_arguments)
{
    struct jump {
        const char* args;
        const char* answer;
    };
    for (jump j : {jump{"\"foo.bar baz\" 0 1", "3"}, jump{"\"foo.bar baz\" 3 1", "4"}, jump{"\"foo.bar baz\" 4 1", "8"},
                   jump{"\"foo.bar baz\" 11 -1", "8"}, jump{"\"foo.bar baz\" 8 -1", "4"}, jump{"\"foo.bar baz\" 11 1", "11"},
                   jump{"\"foo.bar baz\" 0 -1", "0"}}) {
        check_result r = run_check(std::string("word-boundary ") + j.args);
        EXPECT_EQ(r.exit_code, 0) << j.args;
        EXPECT_EQ(r.out, std::string(j.answer) + "\n") << j.args;
    }
    for (const char* bad : {"abc 4 1", "abc 1 0", "abc x 1", "abc 1"})
        EXPECT_EQ(run_check(std::string("word-boundary ") + bad + " 2>&1").exit_code, 1) << bad;
}

TEST(check_ui_edit, a_script_drives_edits_spin_boxes_and_consoles)
{
    check_result r = run_check("ui-snapshot data/ui/edits.json _edits.pam --events data/ui/edits_actions.txt --verify-repaint");
    std::remove("_edits.pam");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> events;
    for (const std::string& l : lines_of(r.out))
        if (l.rfind("name ", 0) == 0 || l.rfind("secs ", 0) == 0 || l.rfind("threads ", 0) == 0 ||
            l.rfind("real ", 0) == 0 || l.rfind("console ", 0) == 0 || l.rfind("notes ", 0) == 0)
            events.push_back(l);
    std::vector<std::string> want = {
        // x, the four-byte character, two Backspaces, "!" and its undo: six changes.
        "name change", "name change", "name change", "name change", "name change", "name change",
        "name commit \"Gr\xC3\xBC\xC3\x9F" "e\"", "name tab",
        // Typing over the selection Enter left: the deletion and three characters, then
        // Escape's restore.
        "name change", "name change", "name change", "name change", "name change", "name escape",
        // "ok" over the selection Escape left, committed on leaving the field.
        "name change", "name change", "name change", "name commit \"ok\"",
        "secs change 45", "secs change 3600",  // "1e12" clamped to the maximum
        "threads change 11",  // the filter adds 1 after clamping
        "real change 1e+21"};
    EXPECT_EQ(events, want) << r.out;
    EXPECT_NE(dump_line(r.out, "name").find(" text=\"ok\" caret=2 sel=- scroll_x=0 focus_text=\"ok\""), std::string::npos)
        << r.out;
    EXPECT_NE(dump_line(r.out, "fixed").find(" text=\"fixed\" caret=5 sel=- "), std::string::npos) << r.out;
    EXPECT_NE(dump_line(r.out, "secs").find(" text=\"3600 s\" "), std::string::npos) << r.out;
    EXPECT_NE(dump_line(r.out, "secs").find(" value=3600"), std::string::npos) << r.out;
    EXPECT_NE(dump_line(r.out, "real").find(" text=\"1e+21\" "), std::string::npos) << r.out;
    // Three lines at most: the two last appended and the empty input line.
    EXPECT_NE(dump_line(r.out, "console").find(" lines=3 caret=0,2 sel=- "), std::string::npos) << r.out;
    EXPECT_NE(dump_line(r.out, "console").find(" text=\"line 2\\nline 3\\n\\n\""), std::string::npos) << r.out;
    // The paste of two pieces at column 2, undone and redone after the caret moved.
    EXPECT_NE(dump_line(r.out, "notes").find(" lines=3 caret=2,1 sel=- pos=0 scroll_x=0 text=\"abP1\\nP2cd\\nsecond\\n\""),
              std::string::npos)
        << r.out;
    // A password edit copies nothing: the clipboard holds what the script put there last.
    EXPECT_NE(r.out.find("clipboard \"P1\\r\\nP2\""), std::string::npos) << r.out;
}

}  // namespace
