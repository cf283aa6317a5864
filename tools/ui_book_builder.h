// ui_book_builder: the "Polyglot book builder" window's view. The user names a PGN
// input and a ".bin" output (typed, chosen in a file dialog or dropped on the window),
// sets the maximum plies and the minimum count and presses "Build!"; the book_builder
// does the work (indexing as a scheduler task, counting on a job as the index grows,
// writing the book in one piece on a job) and the view shows its status line and,
// in red, its failures.
//
// "Build!" is enabled while both paths are set and no build runs. An existing output
// is put to the user ("Overwrite existing book?") first. Nothing is saved: the paths
// start empty and both spin boxes at 0. Closing the window stops a running build.
// Main thread only.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class button;
class edit;
class label;
class layout;
class scheduler;
class spinbox;
}  // namespace tessel

namespace orvane {

class book_builder;

class ui_book_builder : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_book_builder", 2);

    static constexpr uint32_t message_colour = 0xFFFF4040;  // alpha, red, green, blue
    static constexpr double count_slice_seconds = 0.1;     // one counting job's time

    // The scheduler must outlive the view (the main window's does).
    explicit ui_book_builder(tessel::scheduler* scheduler);
    ~ui_book_builder() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_book_builder"); }
    void update(const tessel::frame_time& t) override;
    void on_attached(tessel::widget* parent) override;
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();
    // Stops a running build and waits for its indexing to end.
    void destroy();

    // The input path and its ".bin" sibling as the output (dropped files, the open
    // dialog).
    void set_input(const tessel::string& input);
    // "Build!": asks before replacing an existing book, then starts.
    void confirm_build();
    // Starts a build with the fields' values (a running one is stopped first).
    void start();
    void browse_input();
    void browse_output();
    // The save dialog's choice: ".bin" added when the name has no extension.
    void choose_output(const tessel::string& chosen);

    tessel::scheduler* scheduler;
    tessel::strong_ref<book_builder> builder;
    tessel::layout* root = nullptr;
    tessel::edit* input_edit = nullptr;
    tessel::edit* output_edit = nullptr;
    tessel::button* build_button = nullptr;
    tessel::label* status_label = nullptr;
    tessel::label* message_label = nullptr;
    tessel::spinbox* max_plies_spin = nullptr;
    tessel::spinbox* min_count_spin = nullptr;
};

}  // namespace orvane
