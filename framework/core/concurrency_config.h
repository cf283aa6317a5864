// concurrency_config: the record of the user's concurrency budget
// (config/concurrency.json). The scheduler holds one strong reference to it from its
// construction to its shutdown and reads its limits from it.
//
// Only what the scheduler needs lives here. The configuration layer adds the record's
// JSON reading and writing: it binds `write_file`, which the destructor calls when a
// deferred save is still pending, so a change made just before exit is not lost.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"

#include <atomic>

namespace tessel {

class concurrency_config : public ref_counted {
public:
    concurrency_config() = default;
    // Writes the file first when a save is pending.
    ~concurrency_config() override;

    // Drops one strong reference; the last one destroys the record. A null record is
    // ignored.
    static void release(concurrency_config* record);
    using ref_counted::release;

    // Asks for a deferred save: the configuration layer's save tick writes it when the
    // countdown has run out, the destructor when it is still pending at exit. Main
    // thread only, like the countdown.
    void mark_dirty()
    {
        save_countdown = 10.0f;
        save_pending.store(1);
    }

    std::atomic<int32_t> memory_budget{0};   // MB
    std::atomic<int32_t> core_budget{0};
    std::atomic<int32_t> io_core_budget{0};

    std::atomic<int32_t> save_pending{0};
    // Seconds until the deferred save; 0 or less once it is written (or never asked).
    float save_countdown = 0.0f;
    // Writes config/concurrency.json; bound by the configuration layer (unbound: the
    // empty function, which writes nothing).
    delegate<void(concurrency_config&)> write_file;
};

}  // namespace tessel
