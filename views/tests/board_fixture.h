// A board on a null-backend window with the default configuration, driven by mouse
// events as a user would drive it.
#pragma once

#include "chess/board.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class board_fixture : public ::testing::Test {
protected:
    // Builds the configuration, the start position and a board with input unlocked, then makes the
    // board the root of a 200 by 200 main window. Moves and user messages are recorded as strings
    // for the tests to compare.
    board_fixture() : app(nullptr, &backend)
    {
        config = orvane::config_set::construct();
        // The reference taken here is given back by config_set::release in the destructor.
        config->add_ref();
        position.set_start_position();
        orvane::ui_board_params p;
        p.position = &position;
        p.config = config;
        b = tessel::make_ref<orvane::ui_board>(p);
        b->set_input_locked(false);
        b->move_made = tessel::delegate<void(orvane::move, int32_t, void*)>(
            [this](orvane::move m, int32_t flags, void*) { made.push_back(coord(m) + " " + std::to_string(flags)); });
        app.user_message = tessel::delegate<void(int32_t, tessel::text_ref)>(
            [this](int32_t level, tessel::text_ref t) { messages.push_back(std::to_string(level) + " " + std::string(t.text, t.length)); });
        tessel::window_desc d;
        d.app = &app;
        d.width = 200;
        d.height = 200;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = b.get();
        d.main_window = 1;
        win = tessel::window::create(d);
    }
    ~board_fixture() override
    {
        // The board reference is dropped before the window closes, and the configuration is
        // released last.
        b.reset();
        if (win)
            win->close_window();
        orvane::config_set::release(config);
    }

    void set_fen(const char* fen)
    {
        ASSERT_TRUE(position.set_fen(fen)) << fen;
        b->redraw();
    }

    std::string coord(orvane::move m) const
    {
        char text[16];
        *position.move_to_coord(text, m) = 0;
        return text;
    }

    // "e2" gives square_at(4, 2): the file comes from the letter, the rank from the digit
    // character minus '0'.
    static int sq(const char* name) { return orvane::square_at(name[0] - 'a', name[1] - '0'); }

    // The centre of a square in window coordinates (y down), plus an offset in pixels.
    void point_of(int square, double& x, double& y_down, double dx = 0, double dy = 0)
    {
        // square_rect is in y-up coordinates, as the geometry test shows.
        tessel::rect r = b->square_rect(square, false);
        x = (r.x0 + r.x1) / 2 + dx;
        double y_up = (r.y0 + r.y1) / 2 + dy;
        // Mouse events take y down, flipped about the last pixel row: in the 200-high window, a
        // y_up of 19.5 becomes 199 - 19.5 = 179.5.
        y_down = (win->height() - 1) - y_up;
    }
    void move_to(int square, double dx = 0, double dy = 0)
    {
        double x, y;
        point_of(square, x, y, dx, dy);
        backend.mouse_move(win, x, y);
    }
    void press() { backend.mouse_button(win, 1, 1); }
    void release() { backend.mouse_button(win, 1, 0); }
    void click(const char* square)
    {
        move_to(sq(square));
        press();
        release();
    }

    tessel::null_window_backend backend;
    tessel::app_base app;
    orvane::config_set* config = nullptr;
    orvane::board position;
    tessel::strong_ref<orvane::ui_board> b;
    tessel::window* win = nullptr;
    std::vector<std::string> made;
    std::vector<std::string> messages;
};
