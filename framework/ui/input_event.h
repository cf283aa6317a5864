// input_event: one mouse or keyboard event as a window backend makes it from the
// operating system's messages and hands it to window::dispatch_input.
#pragma once

#include "framework/core/base.h"

namespace tessel {

enum : int32_t { input_mouse = 2, input_keyboard = 3 };
enum : int32_t { mouse_move = 1, mouse_button = 3, mouse_wheel = 4 };
enum : int32_t { key_kind_key = 1, key_kind_char = 2 };

struct input_event {
    int32_t kind = 0;        // input_mouse or input_keyboard
    int32_t mouse_kind = 0;  // mouse events: move, button or wheel
    double x = 0;            // mouse position in window coordinates, y up
    double y = 0;
    float wheel = 0;          // notches (120 units of the OS), positive away from the user
    int32_t button = 0;       // 1 left, 2 right, 3 middle
    uint8_t button_state = 0;  // 0 released, 1 pressed, 2 double click
    int32_t key_kind = 0;     // keyboard events: key or character
    int32_t key = 0;          // key code, below 192
    int32_t code_point = -1;  // the character (a whole code point)
    int32_t virtual_key = -1; // the OS key code of a key event
    uint8_t pressed = 0;

    static input_event move(double x, double y)
    {
        input_event e;
        e.kind = input_mouse;
        e.mouse_kind = mouse_move;
        e.x = x;
        e.y = y;
        return e;
    }
    static input_event button_event(int32_t button, uint8_t state)
    {
        input_event e;
        e.kind = input_mouse;
        e.mouse_kind = mouse_button;
        e.button = button;
        e.button_state = state;
        return e;
    }
    static input_event wheel_event(float notches)
    {
        input_event e;
        e.kind = input_mouse;
        e.mouse_kind = mouse_wheel;
        e.wheel = notches;
        return e;
    }
    static input_event key_event(int32_t key, bool pressed, int32_t virtual_key)
    {
        input_event e;
        e.kind = input_keyboard;
        e.key_kind = key_kind_key;
        e.key = key;
        e.pressed = pressed ? 1 : 0;
        e.virtual_key = virtual_key;
        return e;
    }
    static input_event char_event(int32_t unit)
    {
        input_event e;
        e.kind = input_keyboard;
        e.key_kind = key_kind_char;
        e.code_point = unit;
        return e;
    }
};

// The x and y a backend sends when the mouse leaves the client area: hits nothing.
constexpr double mouse_outside = -2147483648.0;

}  // namespace tessel
