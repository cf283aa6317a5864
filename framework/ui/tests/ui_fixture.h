// A test application on its own null window backend, with a recording widget.
#pragma once

#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {

// Records what it receives as short texts.
class recorder : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("test_recorder", 16);
    // The log vector is only pointed to and must outlive the recorder, since every event appends
    // to it.
    explicit recorder(std::vector<std::string>* out, const char* n) : log(out), name(n) {}

    void on_mouse_enter() override { add("enter"); }
    void on_mouse_leave() override { add("leave"); }
    void on_mouse_move(tessel::dpoint p, tessel::dpoint) override
    {
        // Coordinates are truncated to int, so a move to (10.0, 89.0) logs as "move 10 89".
        add("move " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)));
    }
    // Button and state are logged as numbers, for example "button 1 2" for a double click of
    // button 1.
    void on_mouse_button(int32_t b, uint8_t s) override { add("button " + std::to_string(b) + " " + std::to_string(s)); }
    void on_mouse_wheel(double) override { add("wheel"); }
    void on_wheel_steps(int32_t n) override { add("steps " + std::to_string(n)); }
    void on_key(int32_t k, uint8_t p) override { add("key " + std::to_string(k) + " " + std::to_string(p)); }
    void on_char(int32_t c) override { add("char " + std::to_string(c)); }
    void on_focus_gained() override { add("focus"); }
    void on_focus_lost() override { add("unfocus"); }
    void on_first_update(const tessel::frame_time&) override { add("first_update"); }
    void draw(tessel::paint_context&) override { add("draw"); }
    void on_detached(tessel::widget*) override { add("detached"); }

    std::vector<std::string>* log;
    std::string name;

private:
    // Every line starts with the recorder's name, so several recorders can share one log and keep
    // their order.
    void add(const std::string& what) { log->push_back(name + " " + what); }
};

class app_fixture : public ::testing::Test {
protected:
    // The app is given the address of backend, which is declared before app, so the backend is
    // built first and destroyed last.
    app_fixture() : app(nullptr, &backend) {}

    // A main window of w x h with the root as its content.
    tessel::window* open(tessel::widget* root, int32_t w = 200, int32_t h = 100)
    {
        tessel::window_desc d;
        d.app = &app;
        d.width = w;
        d.height = h;
        d.default_position = 1;
        d.back_buffer = 1;
        d.background = 0xffffffffu;
        d.root = root;
        d.main_window = 1;
        // The result can be null; the tests check it before using the window.
        return tessel::window::create(d);
    }

    tessel::null_window_backend backend;
    tessel::app_base app;
    // Shared by every recorder of a test; tests clear it after setup so that only the events under
    // test remain.
    std::vector<std::string> log;
};

}  // namespace ui_test
