// shell_window: a main window on the null window backend for in-process tests of the
// shell, with engines "a", "b" and "c" in its engine list (their commands are never
// run), a capture of the log and the user messages, and frames run on demand.
#pragma once

#include "app_shell/main_layout.h"
#include "app_shell/ui_user_message.h"
#include "chess/tables.h"
#include "chess/zobrist.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/tournament_settings.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/command.h"
#include "framework/ui/font.h"
#include "framework/ui/message_box.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shell_test {

using namespace orvane;
using namespace tessel;

class shell_window {
public:
    shell_window()
    {
        init_bit_tables();
        init_slider_tables();
        init_zobrist_keys();
        draw_init();
        app = std::make_unique<app_base>(nullptr, &backend);
        config = config_set::construct();
        config->add_ref();
        for (const char* name : {"a", "b", "c"}) {
            engine_entry e;
            e.name = string(name);
            e.command = string("/nonexistent/engine");
            e.protocol = protocol_uci;
            config->engines->add(e);
        }
        window_desc d;
        d.app = app.get();
        d.title = "orvane";
        d.width = 1280;
        d.height = 800;
        d.back_buffer = 1;
        d.main_window = 1;
        main_window = window::create(d);
        main_layout_params p;
        p.app = app.get();
        p.config = config;
        layout = make_ref<main_layout>(p);
        main_window->add_child(layout.get());
        app->frame(0.01f);
        sink = delegate<void(int, text_ref)>([this](int, text_ref t) {
            std::lock_guard<std::mutex> hold(log_lock);
            log.emplace_back(t.text ? t.text : "", t.text ? size_t(t.length) : 0);
        });
        logger::instance()->add_callback(sink);
    }

    ~shell_window()
    {
        logger::instance()->remove_callback(sink);
        layout->close_all_tabs();
        layout->tournaments.clear();
        layout->remove_from_parent();
        layout.reset();
        main_window->send_close();
        app->drain_queues();
        config_set::release(config);
        app.reset();
        draw_shutdown();
        free_slider_tables();
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            app->frame(0.01f);
    }

    int log_count(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(log_lock);
        int n = 0;
        for (const std::string& l : log)
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    // Noto Sans regular and bold in font slots 0 and 1, so that texts are drawn and
    // measured (the window loads no fonts of its own); false where they are missing.
    bool load_fonts()
    {
        const char* names[2] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"};
        for (int32_t slot = 0; slot < 2; ++slot) {
            const std::string name = std::string("/usr/share/fonts/truetype/noto/") + names[slot];
            strong_ref<file> in = make_ref<file>(string(name.c_str()), 1, 7);
            if ((in->caps() & stream_open) == 0)
                in = make_ref<file>(string(("Z:" + name).c_str()), 1, 7);
            strong_ref<font_face> face = make_ref<font_face>();
            if ((in->caps() & stream_open) == 0 || !face->load(*in))
                return false;
            app->set_font(slot, font::make(face, 0));
        }
        return true;
    }

    // The overlay keeps a posted level 2 as 5, 1 as 4.
    int message_count(int level, const std::string& text)
    {
        int n = 0;
        for (int32_t i = 0; i < layout->message_overlay->count(); ++i) {
            int32_t l = 0;
            string t;
            if (layout->message_overlay->entry(i, l, t) && l == level && text == t.c_str())
                ++n;
        }
        return n;
    }

    tournament_setup request(std::initializer_list<const char*> names, const char* file)
    {
        tournament_setup r;
        r.settings.cycles = 1;
        r.tour_file = string(file);
        for (const char* n : names)
            r.participants.push(string(n));
        return r;
    }

    // Starts a paused tournament of one cycle between the named engines; null when it
    // did not start.
    tournament* start_paused(std::initializer_list<const char*> names, const char* file)
    {
        tournament_setup r = request(names, file);
        r.settings.start_paused = true;
        return layout->start_tournament(r) ? layout->tournaments[layout->tournaments.count - 1].get() : nullptr;
    }

    temp_folder folder;
    null_window_backend backend;
    std::unique_ptr<app_base> app;
    config_set* config = nullptr;
    window* main_window = nullptr;
    strong_ref<main_layout> layout;
    delegate<void(int, text_ref)> sink;
    std::mutex log_lock;
    std::vector<std::string> log;
};

// The message box of the open window titled `title`, or null.
inline messagebox* box_titled(shell_window& s, const std::string& title)
{
    for (strong_ref<window>& w : s.app->windows_snapshot()) {
        if (!w->native_handle() || w->child_count() == 0 || std::string(w->title.c_str()) != title)
            continue;
        if (auto* box = dynamic_cast<messagebox*>(w->child(0)))
            return box;
    }
    return nullptr;
}

// Runs the application's command with the id, as its menu item or shortcut would.
inline void run_command(shell_window& s, const char* id)
{
    command* c = s.app->find_command(text_ref::from_chars(id, -1));
    ASSERT_NE(c, nullptr) << id;
    c->execute();
}

}  // namespace shell_test
