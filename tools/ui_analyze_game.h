// ui_analyze_game: the "Analyze game" window's view. It shows "Run" and "Cancel", the
// progress line and "Time per move:" (written back to the analysis record at once),
// and drives a game_analysis with the first engine of the active analysis set: "Run"
// starts over from the last position, every frame ends a step once its time has
// passed, and when the first move has been judged the annotated game goes to
// `finished` as PGN text and the window closes itself. Closing the window at any time
// (or "Cancel") stops the analysis; the engine and its budget go to the unloader.
// Main thread only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class label;
class layout;
class scheduler;
class spinbox;
}  // namespace tessel

namespace orvane {

class engine_unloader;
class game_analysis;
struct config_set;

class ui_analyze_game : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_analyze_game", 2);

    // The scheduler and the unloader must outlive the view (the main window's do);
    // the view holds a reference to the configuration.
    ui_analyze_game(config_set* config, tessel::scheduler* scheduler, engine_unloader* unloader,
                    tessel::text_ref pgn_text);
    ~ui_analyze_game() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_analyze_game"); }
    void update(const tessel::frame_time& t) override;
    bool on_close() override;
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();

    // "Run": the first engine of the active analysis set analyses the game.
    void start();
    void cancel();
    // The first engine of the active analysis set; empty when the set is empty.
    static tessel::string first_engine(const config_set* config);

    // Fired with the annotated game when the analysis has judged every move.
    tessel::delegate<void(tessel::text_ref)> finished;

    config_set* config = nullptr;
    tessel::strong_ref<game_analysis> analysis;
    tessel::layout* root = nullptr;
    tessel::label* progress = nullptr;
    tessel::spinbox* time_per_move = nullptr;
};

}  // namespace orvane
