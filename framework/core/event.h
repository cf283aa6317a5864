// event: a flag one thread sleeps on until another sets it. Auto-reset events let one
// waiter through per signal and clear themselves; manual-reset events stay set until
// reset. Setting an auto-reset event twice before anybody waits releases one wait.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Time-out value of event::wait that waits without limit.
constexpr uint32_t wait_forever = 0xFFFFFFFFu;

class event {
public:
    event() = default;
    ~event() { close(); }
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    // Makes the event, not signalled. False when the system refused; the event then
    // stays absent and every other call does nothing (wait returns false).
    bool create(bool auto_reset);
    void close();
    bool is_created() const { return m_handle != nullptr; }

    void reset();
    void signal();
    // True when the event was signalled within milliseconds (0 polls, wait_forever
    // waits without limit); false on time-out or when the event was never created.
    bool wait(uint32_t milliseconds);

private:
    void* m_handle = nullptr;
};

}  // namespace tessel
