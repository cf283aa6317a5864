// The help and about texts: line splitting, tab expansion, wrapping at 110 bytes, bold
// "@" lines, and a help window without its file.
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// "STYLE:TEXT" per line.
std::vector<std::string> shown(const array<styled_line>& lines)
{
    std::vector<std::string> out;
    for (const styled_line& l : lines)
        out.push_back(std::to_string(l.style) + ":" + l.text.c_str());
    return out;
}

std::vector<std::string> help_of(const std::string& text)
{
    return shown(ui_help::prepare(text_ref::from_chars(text.data(), int32_t(text.size()))));
}

}  // namespace

TEST(ui_help, wraps_at_the_last_space_before_110_bytes)
{
    std::string spaced;
    for (int i = 0; i < 25; ++i)
        spaced += "aaaaaaaaa ";  // 250 bytes, a space every 10
    std::vector<std::string> lines = help_of(spaced);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0:" + spaced.substr(0, 109));
    EXPECT_EQ(lines[1], "0:" + spaced.substr(110, 109));
    EXPECT_EQ(lines[2], "0:" + spaced.substr(220));
    // No space at all: the line stays whole, however long.
    const std::string solid(150, 'x');
    EXPECT_EQ(help_of(solid), std::vector<std::string>{"0:" + solid});
    // A remainder that starts with "@" is not a heading: wrapping comes first.
    const std::string heading_like = std::string(105, 'y') + " @not a heading " + std::string(20, 'z');
    lines = help_of("@" + heading_like);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 2), "1:");
    EXPECT_EQ(lines[1].substr(0, 3), "0:@");
}

TEST(ui_help, splits_lines_expands_tabs_and_bolds_headings)
{
    EXPECT_EQ(help_of("a\r\nb\r\n"), (std::vector<std::string>{"0:a", "0:", "0:b", "0:", "0:"}));
    EXPECT_EQ(help_of("@Moves\n@\n\tindented\n"), (std::vector<std::string>{"1:Moves", "1:", "0:    indented", "0:"}));
    EXPECT_TRUE(help_of("").empty());
    // The about text keeps its tabs.
    array<styled_line> about = style_text_lines(split_text_lines(text_ref::literal("x\ty")));
    EXPECT_EQ(shown(about), std::vector<std::string>{"0:x\ty"});
}

TEST(ui_help, missing_help_file_opens_an_empty_view)
{
    null_window_backend backend;
    app_base app(nullptr, &backend);
    strong_ref<ui_help> help = make_ref<ui_help>();
    window_desc d;
    d.app = &app;
    d.width = 800;
    d.height = 600;
    d.default_position = 1;
    d.back_buffer = 1;
    d.root = help.get();
    d.main_window = 1;
    window* w = window::create(d);
    app.frame(0.01f);
    app.frame(0.01f);
    ASSERT_NE(help->text_view, nullptr);
    EXPECT_TRUE(help->text_view->text().is_empty() || help->text_view->text().equals_cstr("\n"));
    EXPECT_TRUE(help->text_view->has_focus());
    w->close_window();
    app.frame(0.01f);
}
