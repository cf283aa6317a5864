// ui_about and ui_help: the "About" and "Help" windows' views, a read-only scrolling
// text with an "Ok" button below it that closes the window. Lines split at every CR
// and every LF (so CR LF leaves an empty line between), and a line that starts with
// "@" is drawn bold without the "@". The help view reads "help/help.txt" through the
// virtual file system each time it is built, turns tabs into four spaces and wraps
// lines longer than 110 bytes at the last space or control byte at index 109 or
// lower; a wrapped remainder is never a heading, even when it starts with "@". A
// missing file gives an empty text. The about text is built into the program.
// The text takes the keyboard focus when the view is attached. Main thread only.
#pragma once

#include "framework/core/array.h"
#include "framework/core/string.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/widget.h"

namespace tessel {
class layout;
}

namespace orvane {

// Splits at every CR and LF, empty lines kept; an empty text gives no lines.
tessel::array<tessel::string> split_text_lines(tessel::text_ref text);
// Lines starting with "@" become bold (style 1) without it; others style 0.
tessel::array<tessel::styled_line> style_text_lines(const tessel::array<tessel::string>& lines);

// The common view; `make_lines` gives its text.
class ui_text_page : public tessel::widget {
public:
    ~ui_text_page() override;

    void on_resize(const tessel::rect& r) override;
    void on_attached(tessel::widget* parent) override;
    void arrange() override;
    void build();

    tessel::layout* root = nullptr;
    tessel::multi_edit* text_view = nullptr;

protected:
    explicit ui_text_page(const tessel::rect& r);
    virtual tessel::array<tessel::styled_line> make_lines() = 0;
};

class ui_about : public ui_text_page {
public:
    TESSEL_POOLED_CLASS("ui_about", 2);
    explicit ui_about(const tessel::rect& r = tessel::empty_rect) : ui_text_page(r) {}
    static const char* about_text();

protected:
    tessel::array<tessel::styled_line> make_lines() override;
};

class ui_help : public ui_text_page {
public:
    TESSEL_POOLED_CLASS("ui_help", 2);
    static constexpr int32_t wrap_bytes = 110;

    explicit ui_help(const tessel::rect& r = tessel::empty_rect) : ui_text_page(r) {}
    // continued, when given, gets one byte per line: 1 for a wrapped remainder.
    static void wrap_lines(tessel::array<tessel::string>& lines, tessel::array<uint8_t>* continued = nullptr);
    // The help text's lines, prepared: tabs expanded, split, wrapped, styled.
    static tessel::array<tessel::styled_line> prepare(tessel::text_ref text);

protected:
    tessel::array<tessel::styled_line> make_lines() override;
};

}  // namespace orvane
