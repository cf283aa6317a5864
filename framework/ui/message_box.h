// messagebox: the content of the program's question and notice windows: centred lines
// of text, an optional one-line edit field under them and a centred row of buttons
// chosen by a kind. The system's own message box is never used for this.
//
// How a view asks a question (main thread):
//
//     messagebox* box = open_messagebox(get_window(), "Abort tournament", 450, 250,
//                                       string("Really abort and close tournament?"),
//                                       messagebox_kind_yes_no, false);
//     if (box) {
//         weak_ref self(this);
//         box->on_result = delegate<void(int32_t)>([self](int32_t code) mutable {
//             strong_ref<my_view> v = self.lock_as<my_view>();
//             if (v && code == messagebox_yes)
//                 v->abort_tournament();
//         });
//     }
//
// open_messagebox opens a modal window of that size over the given window (the main
// window, or a dialog's), puts the box into it and focuses it. Pressing a button calls
// on_result with the button's code and then closes the window; closing the window by
// its close box reports nothing. With an edit field the handler reads box->edit_field
// ->text (the box is alive while on_result runs). The result arrives later, from the
// frame loop: there is no blocking modal call.
//
// The box builds its widgets the first time it is sized or laid out; "\r" and "\n"
// each end a line, so "\r\n" leaves an empty line between two lines. A line wider
// than the box is wrapped at blanks onto further lines of the same height (again
// when the box's width changes), and open_messagebox makes the window taller than
// asked when the wrapped text needs it, so the whole text shows at the one size every
// box uses. The lines are bounded (messagebox_max_lines; the last then ends in "…").
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class button;
class edit;
class label;

// Kinds: which buttons, left to right.
enum : int32_t {
    messagebox_kind_ok = 1,             // Ok
    messagebox_kind_ok_cancel = 2,      // Ok, Cancel
    messagebox_kind_yes_no = 3,         // Yes, No
    messagebox_kind_yes_no_cancel = 4,  // Yes, No, Cancel
};

// Result codes of the buttons.
enum : int32_t {
    messagebox_ok = 1,
    messagebox_cancel = 2,
    messagebox_yes = 3,
    messagebox_no = 4,
};

// The most text lines a box shows.
constexpr int32_t messagebox_max_lines = 24;

struct messagebox_params {
    rect r = empty_rect;  // empty: the box fills its window
    string text;
    int32_t kind = messagebox_kind_ok;  // any other value: no buttons
    uint8_t with_edit = 0;
    void destroy() { text.clear(); }
};

class messagebox : public widget {
public:
    TESSEL_POOLED_CLASS("messagebox", 16);

    // Takes the text over.
    explicit messagebox(messagebox_params& p);
    ~messagebox() override;

    text_ref type_name() const override { return text_ref::literal("messagebox"); }
    void on_resize(const rect& r) override;
    void arrange() override;
    // Parts: "button0".. (left to right), "edit" when there is one, "line0".. (top
    // to bottom).
    int32_t part_count() const override;
    text_ref part_name(int32_t j) const override;
    rect part_rect(int32_t j) const override;

    // Makes the widgets once; later calls do nothing.
    void build();
    // A button was pressed: on_result(code), then the window closes.
    void on_button(int32_t code);

    delegate<void(int32_t)> on_result;
    widget* root = nullptr;  // the root layout, a child; null until built
    string text;
    int32_t kind;
    array<button*> buttons;  // left to right; children of the layouts
    edit* edit_field = nullptr;
    array<label*> lines;  // top to bottom, after wrapping
    uint8_t with_edit;

    // The text's lines as the box shows them at a content width of `width` pixels
    // (scaled), measured with the font and scale of `w`'s window.
    static array<string> wrap(const widget& w, const string& text, int32_t width);
    // The unscaled window height that shows `line_count` lines (and the edit field).
    static int32_t height_for_lines(int32_t line_count, bool with_edit);

private:
    // Puts the wrapped lines into the text block when the width changed.
    void wrap_lines();

    mutable string m_part_name;
    widget* m_block = nullptr;       // the layout of the lines (a child of root's column)
    widget* m_top_spacer = nullptr;  // the spacer above the first line
    int32_t m_wrapped_width = -1;
};

// Opens a modal window titled `title` (translated) of width x height unscaled pixels
// over `over`, holding a new message box; the box, or null when no window could be
// opened; the window is taller than asked when the wrapped text needs the room. Bind
// on_result on the box it gives. The window is named `name` when given
// (tests find it by that name; the box is then "NAME.msg").
messagebox* open_messagebox(window* over, const char* title, int32_t width, int32_t height, const string& text,
                            int32_t kind, bool with_edit, const char* name = nullptr);

}  // namespace tessel
