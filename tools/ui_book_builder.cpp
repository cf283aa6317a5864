/*
 * Builds a Polyglot opening book from a PGN file through a form: input and output paths, a maximum
 * ply count and a minimum game count. The constructor creates a book_builder that counts in time
 * slices, and routes its status, message and user messages to two labels and the window messages.
 * build lays out the rows once. update pumps the builder each frame, adds the number of counted
 * games to the status, and enables "Build!" only when both paths are filled and nothing is
 * running. File dialogs, the overwrite question and the focus call reach the view only through
 * weak references, so a view that has gone in between is skipped.
 */
#include "tools/ui_book_builder.h"

#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/message_box.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"
#include "tools/book_builder.h"
#include "tools/ui_tool_rows.h"

#include <cmath>

using namespace tessel;

namespace orvane {

namespace {

// Pixel width of every row caption, so that the edits and spinboxes in all rows start at the same
// x.
constexpr int32_t caption_width = 128;

void add_caption(layout& row, const char* text)
{
    label_params lp;
    lp.flags = flag_text_left | flag_text_center_y;
    lp.text = string(text);
    strong_ref<label> l = make_ref<label>(lp);
    lp.destroy();
    row.add(l.get(), size_px(caption_width));
}

// Adds an empty, centred label one tool row high; it serves as the status line and the message
// line.
label* add_line(layout& column)
{
    label_params lp;
    lp.flags = flag_text_center_x | flag_text_center_y;
    strong_ref<label> l = make_ref<label>(lp);
    lp.destroy();
    column.add(l.get(), size_px(tool_row_height));
    return l.get();
}

button* add_button(layout& row, const char* caption, int32_t width, delegate<void()> on_click)
{
    button_params bp;
    bp.caption = string(caption);
    bp.on_click = std::move(on_click);
    strong_ref<button> b = make_ref<button>(bp);
    bp.destroy();
    row.add(b.get(), size_px(float(width)));
    return b.get();
}

// Makes an integer spinbox from 0 to 1000, with a step of 1 and a page step of 10. The spacer
// after it keeps the spinbox at 64 px on the row's left.
spinbox* add_spin(layout& row, const char* tooltip)
{
    spinbox_params sp;
    sp.integer = 1;
    sp.min = 0;
    sp.max = 1000;
    sp.step = 1;
    sp.page_step = 10;
    strong_ref<spinbox> s = make_ref<spinbox>(sp);
    sp.destroy();
    s->set_tooltip(tooltip);
    row.add(s.get(), size_px(64));
    row.add(make_ref<spacer>().get(), size_weight(1));
    return s.get();
}

// Rounds the spinbox value to the nearest integer, half away from zero: 2.5 gives 3. A null
// spinbox reads as 0.
int32_t rounded(const spinbox* s) { return s ? int32_t(std::lround(s->value)) : 0; }

}  // namespace

ui_book_builder::ui_book_builder(tessel::scheduler* s) : scheduler(s)
{
    set_wants_frames(true);
    add_flags(flag_fill_window);
    builder = make_ref<book_builder>(s);
    // Games are counted on jobs, so no frame waits on the table's growth.
    builder->slice_seconds = count_slice_seconds;
    // The view owns the builder and unbinds these before it goes, so `this` is safe.
    builder->status_changed.bind_lambda([this](text_ref t) {
        if (status_label)
            status_label->set_text(string::from_text_ref(t));
    });
    builder->message_changed.bind_lambda([this](text_ref t) {
        if (message_label)
            message_label->set_text(string::from_text_ref(t));
    });
    builder->user_message.bind_lambda([this](int32_t level, text_ref t) { post_user_message(level, t); });
}

ui_book_builder::~ui_book_builder() { destroy(); }

void ui_book_builder::destroy()
{
    // Once the builder is gone this returns at once, so calling destroy before the destructor is
    // harmless.
    if (!builder)
        return;
    // Cancels while the delegates are still bound, then unbinds them before the builder is
    // released.
    builder->cancel();
    builder->status_changed.reset();
    builder->message_changed.reset();
    builder->user_message.reset();
    builder.reset();
}

void ui_book_builder::build()
{
    if (root)
        return;
    layout_params rp;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    // One edit_params serves both edits and is destroyed only after both are made.
    edit_params ep;
    layout& input_row = add_tool_row(*column);
    add_caption(input_row, "PGN input:");
    strong_ref<edit> input = make_ref<edit>(ep);
    input->set_name(string("input"));
    input_row.add(input.get(), size_weight(1));
    input_edit = input.get();
    add_button(input_row, "...", 64, delegate<void()>([this] { browse_input(); }));

    layout& output_row = add_tool_row(*column);
    add_caption(output_row, "Polyglot output:");
    strong_ref<edit> output = make_ref<edit>(ep);
    output->set_name(string("output"));
    output_row.add(output.get(), size_weight(1));
    output_edit = output.get();
    add_button(output_row, "...", 64, delegate<void()>([this] { browse_output(); }));
    ep.destroy();

    layout& plies_row = add_tool_row(*column);
    add_caption(plies_row, "Maximum plies:");
    max_plies_spin = add_spin(plies_row, "0 = no limit");
    layout& count_row = add_tool_row(*column);
    add_caption(count_row, "Minimum count:");
    min_count_spin = add_spin(count_row, "minimum number of games, 0 = no limit");

    status_label = add_line(*column);
    status_label->set_name(string("status"));
    message_label = add_line(*column);
    message_label->set_name(string("message"));
    // Only the message line gets this override: its text is drawn in message_colour.
    widget_override_info red;
    red.text_color = message_colour;
    red.has_text_color = 1;
    message_label->set_style_override(red);

    column->add(make_ref<spacer>().get(), size_weight(1));
    layout& buttons = add_tool_row(*column);
    build_button = add_button(buttons, "Build!", 80, delegate<void()>([this] { confirm_build(); }));
    buttons.add(make_ref<spacer>().get(), size_weight(1));
    add_button(buttons, "Cancel", 80, delegate<void()>([this] { close_window(); }));

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    if (builder) {
        status_label->set_text(builder->status());
        message_label->set_text(builder->message());
    }
    // The first update sets "Build!" for the empty edits, which leaves it disabled.
    update(frame_time());
}

void ui_book_builder::update(const frame_time&)
{
    if (builder) {
        builder->pump();
        if (builder->running())
            ask_frame();
        // Indexing runs ahead of the counting: while games are left to count, the
        // status says how far the counting is.
        const string& status = builder->status();
        // The counted number is appended only while running and while the status ends with "games
        // found". For example, "1200 games found" becomes "1200 games found, 300 counted".
        if (status_label && builder->running() && status.ends_with("games found")) {
            const string text = string::format("%s, %d counted", status.c_str(), builder->games_counted());
            // Compares first so the label is set only when the text changes, not on every frame.
            if (text.compare(status_label->text) != 0)
                status_label->set_text(text);
        }
    }
    if (!build_button || !input_edit || !output_edit)
        return;
    // Both paths must be non-empty, and a builder must exist and be idle.
    const bool ready = !input_edit->text.is_empty() && !output_edit->text.is_empty() && builder && !builder->running();
    if (build_button->is_enabled() != ready)
        build_button->set_enabled(ready);
}

void ui_book_builder::on_attached(widget*)
{
    // Focus is set on a later main-thread turn through a weak reference, so a view destroyed
    // before then is skipped.
    weak_ref self(this);
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        if (v && v->input_edit)
            v->input_edit->set_focus();
    });
    // Uses the app's queue when the view belongs to an app, and the global main-thread queue
    // otherwise.
    if (app_base* a = get_app())
        a->post_main_thread(std::move(focus));
    else
        main_thread_post(std::move(focus));
}

void ui_book_builder::on_resize(const rect&)
{
    build();
    if (root)
        root->set_size(width(), height());
}

void ui_book_builder::arrange()
{
    build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_book_builder::set_input(const string& input)
{
    // Builds first so the edits exist even before the first layout. The output field is
    // overwritten with the path that output_path_for derives from the input.
    build();
    if (!input_edit || !output_edit)
        return;
    input_edit->set_text(input.view());
    output_edit->set_text(book_builder::output_path_for(input).view());
    // Updates "Build!" at once for the new paths.
    update(frame_time());
}

void ui_book_builder::confirm_build()
{
    // Ignored without an output edit or a builder, and while a build is running.
    if (!output_edit || !builder || builder->running())
        return;
    const string output = output_edit->text;
    // A missing output file builds at once; an existing one is asked about first.
    if (!file_exists(output)) {
        start();
        return;
    }
    const string question = string::format("%s\n%s", string::from_text_ref(translate(text_ref::literal("Overwrite existing book?"))).c_str(),
                                           path(output).file_name().str().c_str());
    messagebox* box = open_messagebox(get_window(), "Overwrite existing book?", 450, 250, question,
                                      messagebox_kind_yes_no, false, "overwrite_book");
    // When no message box opens, nothing is built.
    if (!box)
        return;
    weak_ref self(this);
    // Only a "yes" starts the build, and only when the view still exists at the time of the
    // answer.
    box->on_result = delegate<void(int32_t)>([self](int32_t code) mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        if (v && code == messagebox_yes)
            v->start();
    });
}

void ui_book_builder::start()
{
    if (!builder || !input_edit || !output_edit)
        return;
    // Clears both lines so no text from a previous run stays up.
    if (status_label)
        status_label->set_text(string());
    if (message_label)
        message_label->set_text(string());
    // Passes the minimum count before the maximum plies, the reverse of the rows' order on screen.
    builder->start(input_edit->text, output_edit->text, rounded(min_count_spin), rounded(max_plies_spin));
    // Refreshes right away, so "Build!" is disabled once the builder runs.
    update(frame_time());
}

void ui_book_builder::browse_input()
{
    file_dialog* dialog = open_file_dialog(get_window(), "Open pgn file", file_dialog_open,
                                           string("pgn files|*.pgn"), string());
    if (!dialog)
        return;
    weak_ref self(this);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref]() mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        if (v && d)
            v->set_input(path(d->result_path()).str());
        return true;
    });
}

void ui_book_builder::browse_output()
{
    file_dialog* dialog = open_file_dialog(get_window(), "Save as polyglot file",
                                           file_dialog_save | file_dialog_confirm_overwrite,
                                           string("polyglot files|*.bin"), string());
    if (!dialog)
        return;
    weak_ref self(this);
    weak_ref dialog_ref(dialog);
    dialog->on_result = delegate<bool()>([self, dialog_ref]() mutable {
        strong_ref<ui_book_builder> v = self.lock_as<ui_book_builder>();
        strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>();
        if (v && d)
            v->choose_output(d->result_path());
        return true;
    });
}

void ui_book_builder::choose_output(const string& chosen)
{
    build();
    if (!output_edit)
        return;
    path p(chosen);
    // Only a name without an extension gets "bin": "book" becomes "book.bin", while "book.dat"
    // stays as it is.
    if (p.extension().is_empty())
        p.replace_extension("bin");
    output_edit->set_text(p.str().view());
}

}  // namespace orvane
