// ui_user_message: the overlay over the bottom quarter of the main window that lists
// the last 100 messages meant for the user, coloured by level, shown for 10 seconds
// after each new message and fading out during the last second. add() may be called
// from any thread; the ring sits under a reader/writer lock and a counter tells the
// main thread's per-frame update that something arrived.
#pragma once

#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

#include <atomic>

namespace tessel {
class listbox;
}

namespace orvane {

class ui_user_message : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_user_message", 4);
    static constexpr int32_t kept = 100;
    static constexpr double show_seconds = 10.0;

    ui_user_message();
    ~ui_user_message() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_user_message"); }
    void update(const tessel::frame_time& t) override;
    void arrange() override;

    // Level 0 information (stored 0), 1 warning (stored 4), anything else an error
    // (stored 5). Any thread.
    void add(int32_t level, tessel::text_ref text);
    // The ring, oldest first: (stored level, text).
    int32_t count();
    bool entry(int32_t index, int32_t& level, tessel::string& text);
    // Text colour of a stored level, before the fade.
    static uint32_t level_colour(int32_t stored_level);

    double countdown = 0;
    uint32_t colour = 0xff202040;

private:
    void build();
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r);

    struct message {
        int32_t level = 0;
        tessel::string text;
    };
    tessel::widget* root = nullptr;
    tessel::listbox* list = nullptr;
    tessel::rw_mutex lock;
    message ring[kept];
    int32_t head = 0;
    int32_t stored = 0;
    std::atomic<int32_t> message_counter{0};
    int32_t seen_counter = 0;
};

}  // namespace orvane
