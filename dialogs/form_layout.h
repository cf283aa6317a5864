// form_layout: the small builders the dialogs lay their forms out with: rows,
// columns and the root, labels, labelled 20-pixel rows, buttons, spaces, child names,
// the grey and bold label looks, and a list with a filter line and a count.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"
#include "framework/ui/layout.h"

namespace tessel {
class button;
class edit;
class label;
class listbox;
struct listbox_params;
class widget;
}  // namespace tessel

namespace orvane {

tessel::strong_ref<tessel::layout> form_row(int32_t spacing = 4, int32_t margin = 0);
// The form's root: a vertical layout with a 5-pixel margin (its first child lowest).
tessel::strong_ref<tessel::layout> form_root();
// A column whose children stack from the top, 4 pixels apart.
tessel::strong_ref<tessel::layout> form_column();
// A page's root: a row with a 5-pixel margin holding one column (set in `column`) with
// a 5-pixel margin of its own, whose children stack from the top, 4 pixels apart.
tessel::strong_ref<tessel::layout> form_page_root(tessel::layout*& column);
// A child's name: the form's own name, or `fallback` while it has none, then `suffix`.
tessel::string form_child_name(const tessel::widget& form, const char* fallback, const char* suffix);
tessel::strong_ref<tessel::label> form_label(const char* text);
// A row of 20 pixels: a 56-pixel label, then the control over the rest.
void add_labelled_row(tessel::layout& column, const char* text, tessel::widget* control);
tessel::button* add_form_button(tessel::layout& row, const char* caption, tessel::size_spec size,
                                const tessel::string& name, tessel::delegate<void()> action);
void add_form_space(tessel::layout& column, tessel::size_spec size);
// The preview's grey text.
void make_grey(tessel::widget& w);
// Slot 1 (bold) or the regular font.
void set_bold(tessel::widget& w, bool bold);

// A list under a "Filter:" line, its count ("<listed>/<rows>") under it. Typing in the
// filter line filters the list and updates the count.
struct filtered_list {
    tessel::edit* filter = nullptr;
    tessel::listbox* list = nullptr;
    tessel::label* count = nullptr;
};
// Adds the three rows to the column; the list takes the params' handlers. With a name, the parts are named NAME.filter,
// NAME.list and NAME.count.
filtered_list add_filtered_list(tessel::layout& column, tessel::listbox_params& params, const char* tooltip,
                                const tessel::string& name = tessel::string());
void show_listed_count(const tessel::listbox& list, tessel::label& count);

}  // namespace orvane
