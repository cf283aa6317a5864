// ui_scheduler: the "Scheduler info" window's view. Five lines show how much of the
// main window's resource budget is in use: the running task count, then cores, IO
// cores, memory (MB) and GPU as used/limit with the percentage. It reads the scheduler
// four times a second while it is open. An "Ok" button closes its window. Main thread.
#pragma once

#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class label;
class layout;
class scheduler;
}  // namespace tessel

namespace orvane {

class ui_scheduler : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_scheduler", 4);

    static constexpr double refresh_interval = 0.25;  // seconds

    // The scheduler must outlive the view (the main window's does).
    explicit ui_scheduler(tessel::scheduler* scheduler);
    ~ui_scheduler() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_scheduler"); }
    void update(const tessel::frame_time& t) override;
    void on_attached(tessel::widget* parent) override;
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();
    void refresh();

    // " 2/8 (25%)"; a limit of 0 gives " 0/0 (-)" rather than a division by zero.
    static tessel::string amount_text(int32_t used, int32_t limit);

    tessel::scheduler* scheduler;
    tessel::layout* root = nullptr;
    tessel::label* tasks_label = nullptr;
    tessel::label* cores_label = nullptr;
    tessel::label* io_label = nullptr;
    tessel::label* memory_label = nullptr;
    tessel::label* gpu_label = nullptr;
    double refresh_countdown = refresh_interval;
};

}  // namespace orvane
