// dialog_fixture: what the dialog tests on the null window backend share: the
// application on its backend with a fresh configuration set, a main window around
// the widget under test, closing every window, typing into an edit, engines added to
// the list, the messages posted to the user, and the widgets below a root.
//
// A test's destructor closes its windows and clears the records it made dirty; the
// fixture releases the configuration set after it.
#pragma once

#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "framework/ui/app_base.h"
#include "framework/ui/edit.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {

// Every widget below w and w itself, depth first.
inline void collect_widgets(tessel::widget* w, std::vector<tessel::widget*>& out)
{
    out.push_back(w);
    for (int32_t i = 0; i < w->child_count(); ++i)
        collect_widgets(w->child(i), out);
}

// The first widget of type T below root, depth first.
template <class T>
T* find_first(tessel::widget* root)
{
    std::vector<tessel::widget*> all;
    collect_widgets(root, all);
    for (tessel::widget* w : all)
        if (T* t = dynamic_cast<T*>(w))
            return t;
    return nullptr;
}

class dialog_fixture : public ::testing::Test {
protected:
    dialog_fixture() : app(nullptr, &backend)
    {
        config = orvane::config_set::construct();
        config->add_ref();
    }
    ~dialog_fixture() override { orvane::config_set::release(config); }

    // A main window around root (800 x 600 unless given), activated, after one frame.
    tessel::window* open_main_window(tessel::widget* root, bool back_buffer = false, int32_t width = 800,
                                     int32_t height = 600)
    {
        tessel::window_desc d;
        d.app = &app;
        d.width = width;
        d.height = height;
        d.default_position = 1;
        d.back_buffer = back_buffer ? 1 : 0;
        d.root = root;
        d.main_window = 1;
        tessel::window* w = tessel::window::create(d);
        backend.activate(w);
        app.frame(0.01f);
        return w;
    }

    // Closes every open window; `frames` frames run after.
    void close_windows(int frames = 1)
    {
        for (tessel::strong_ref<tessel::window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        for (int i = 0; i < frames; ++i)
            app.frame(0.01f);
    }

    // Typed into an edit or spin box and committed with Enter.
    void type_and_enter(tessel::edit* e, const char* text)
    {
        e->set_focus();
        e->select_all();
        e->delete_selection();
        for (const char* c = text; *c; ++c)
            backend.character(uint8_t(*c));
        backend.character(tessel::key_enter);
    }

    void add_engine(const char* name, int32_t elo, int32_t protocol, const char* command = nullptr)
    {
        orvane::engine_entry e;
        e.name = name;
        e.elo = elo;
        e.protocol = protocol;
        if (command)
            e.command = command;
        config->engines->add(e);
    }

    // From now on each message posted to the user is kept as "<level> <text>".
    void keep_user_messages()
    {
        using tessel::text_ref;
        app.user_message = tessel::delegate<void(int32_t, text_ref)>([this](int32_t level, text_ref text) {
            messages.push_back(std::to_string(level) + " " + std::string(text.text, text.length));
        });
    }

    std::vector<std::string> engine_names() const
    {
        std::vector<std::string> out;
        for (const orvane::engine_entry& e : config->engines->entries)
            out.push_back(e.name.c_str());
        return out;
    }

    tessel::null_window_backend backend;
    tessel::app_base app;
    orvane::config_set* config = nullptr;
    std::vector<std::string> messages;
};

}  // namespace orvane
