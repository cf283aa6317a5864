#include "app_shell/question_window.h"

#include "framework/core/ref_counted.h"
#include "framework/ui/message_box.h"
#include "framework/ui/window.h"

using namespace tessel;

namespace orvane {

namespace {

// The answer, shared by the box and the close handler so it runs once.
struct pending_answer : ref_counted {
    delegate<void(int32_t)> answer;
    bool given = false;

    void give(int32_t n)
    {
        if (given)
            return;
        given = true;
        delegate<void(int32_t)> a = answer;
        answer.reset();
        a(n);
    }
};

}  // namespace

bool open_question_window(window* owner, const char* title, int32_t width, int32_t height, const string& text,
                          int32_t kind, const delegate<void(int32_t)>& answer)
{
    if (!owner)
        return false;
    messagebox* box = open_messagebox(owner, title, width, height, text, kind, false, title);
    window* w = box ? box->get_window() : nullptr;
    if (!w)
        return false;
    strong_ref<pending_answer> pending = make_ref<pending_answer>();
    pending->answer = answer;
    box->on_result = delegate<void(int32_t)>([pending](int32_t code) mutable { pending->give(code); });
    // The close box reports nothing through the message box.
    w->close_handler = delegate<bool()>([pending]() mutable {
        pending->give(0);
        return true;
    });
    box->set_focus();
    return true;
}

}  // namespace orvane
