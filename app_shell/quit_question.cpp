// The main window's two questions. The quit confirmation, asked while tournaments
// run: a modal "Really quit?" window on the main window with Yes and No. Yes closes
// every tab (the tournaments among them are saved as they go) and then closes the main
// window, whose close request finds nothing running any more and ends the program with
// exit code 0. And the warning a second instance shows over its working main window.
#include "app_shell/main_layout.h"

#include "app_shell/question_window.h"
#include "framework/ui/app_base.h"
#include "framework/ui/message_box.h"

using namespace tessel;

namespace orvane {

void main_layout::open_quit_question()
{
    strong_ref<main_layout> self(this);
    open_question_window(get_window(), "Really quit?", 450, 250,
                         string("Some tournaments are still running. Really quit?"), messagebox_kind_yes_no,
                         delegate<void(int32_t)>([self](int32_t answer) { self->quit_answer(answer == messagebox_yes); }));
}

void main_layout::show_second_instance_warning()
{
    open_question_window(get_window(), "Warning: already running", 480, 240,
                         string("Application is already running!\nScheduler may not work properly!\n"
                                "(also active tournaments won't load in this instance)"),
                         messagebox_kind_ok, delegate<void(int32_t)>([](int32_t) {}));
}

void main_layout::quit_answer(bool yes)
{
    if (!yes)
        return;
    close_all_tabs();
    strong_ref<main_layout> self(this);
    app->post_after_frame(main_thread_callable([self] { self->close_window(); }));
}

}  // namespace orvane
