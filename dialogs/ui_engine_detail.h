// ui_engine_detail: the dialog in which one installed engine is added, cloned or
// edited. It works on its own copy of the engine_entry; the engine list changes only
// when the user confirms (Ok, or closing the window by its frame) and the entry passes
// validate_and_save's checks. Saving the list file is the opener's business, which
// on_applied tells.
//
// Four pages behind tab buttons: "Basic" (the entry's fields), "Info" (the comment),
// "Options" (the option editor with "Detect" and "Reset to default") and "Debug" (a
// live console: "Load" starts the engine as a game would and shows every line that
// goes to it and comes from it, typed lines are sent to it, "Unload" ends it).
//
// The "?" buttons and "Detect" probe the engine on background jobs (engine_probe.h):
// its name, its protocol (UCI, then xboard) with name and options, or its options.
// Results come back through the main-thread queue to a weak reference of the dialog.
// Picking an executable with the command picker sets the command and working folder
// and starts protocol detection.
//
// How an opener shows it:
//
//     engine_detail_params p;
//     p.config = config; p.entry = copy_of_entry; p.clone = 0;
//     window* w = ui_engine_detail::open(owner_window, p, "Engine details");
//     // w's only child is the dialog; bind its on_applied.
//
// The destructor waits for the console's load job and the detection jobs (each bounded
// by its engine start time-outs). Main thread only.
#pragma once

#include "configuration/engine_entry.h"
#include "engines/engine_player.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/ui/widget.h"

#include <memory>
#include <vector>

namespace tessel {
class button;
class checkbox;
class combobox;
class edit;
class layout;
class multi_edit;
class spinbox;
class window;
}  // namespace tessel

namespace orvane {

struct config_set;
class ui_engine_options;

struct engine_detail_params {
    config_set* config = nullptr;  // the dialog takes its own reference
    engine_entry entry;            // moved into the dialog
    uint8_t clone = 0;             // the entry becomes a new engine named "<name> (clone)"
    uint8_t name_locked = 0;       // the name cannot change
};

// The filter of the command picker on this platform.
const char* engine_command_filter();

class ui_engine_detail : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_engine_detail", 4);

    enum : int32_t { page_basic, page_info, page_options, page_debug, page_count };
    enum : int32_t { detect_name, detect_protocol, detect_options, detect_count };

    explicit ui_engine_detail(engine_detail_params& p);
    ~ui_engine_detail() override;

    // Opens an owned window of 640 x 520 titled `title` over `owner` holding a new
    // dialog; null when no window could be opened.
    static ui_engine_detail* open(tessel::window* owner, engine_detail_params& p, const char* title);

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_engine_detail"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    bool on_close() override;

    void build();
    void select_page(int32_t page);
    void gather();
    bool validate_and_save();
    void ok();
    void cancel();
    void reset_to_default();

    // Detection (a job per kind; the newest job of a kind wins).
    void start_detection(int32_t kind);
    void detection_done(int32_t kind);
    // The command picker's choice, as if the user had picked it.
    void command_chosen(const tessel::string& chosen);

    // The Debug page.
    void start_console_engine();
    void unload_console_engine();
    void send_console_line();
    void append_console(int32_t font_slot, const tessel::string& text);

    // Test hook: the time-out of each probe start (10 s normally).
    int32_t probe_timeout_ms;

    tessel::delegate<void()> on_applied;

    config_set* config = nullptr;  // one strong reference
    engine_entry entry;             // the working entry
    tessel::string opening_name;
    uint8_t clone = 0;
    uint8_t name_locked = 0;
    uint8_t closing = 0;

    tessel::widget* root = nullptr;
    tessel::button* tabs[page_count] = {};
    tessel::widget* pages[page_count] = {};
    tessel::widget* bottom_bar = nullptr;
    tessel::button* ok_button = nullptr;
    tessel::button* cancel_button = nullptr;

    tessel::edit* name_edit = nullptr;
    tessel::button* name_detect = nullptr;
    tessel::edit* command_edit = nullptr;
    tessel::edit* folder_edit = nullptr;
    tessel::edit* logo_edit = nullptr;
    tessel::combobox* protocol_choice = nullptr;
    tessel::button* protocol_detect = nullptr;
    tessel::checkbox* old_protocol_box = nullptr;
    tessel::checkbox* white_pov_box = nullptr;
    tessel::checkbox* gpu_box = nullptr;
    tessel::checkbox* white_pov_analysis_box = nullptr;
    tessel::spinbox* elo_spin = nullptr;
    tessel::multi_edit* arguments_edit = nullptr;
    tessel::multi_edit* init_strings_edit = nullptr;
    tessel::spinbox* time_odds_spin = nullptr;
    tessel::combobox* ponder_choice = nullptr;
    tessel::edit* own_book_edit = nullptr;
    tessel::spinbox* randomness_spin = nullptr;
    tessel::multi_edit* comment_edit = nullptr;
    ui_engine_options* option_editor = nullptr;
    tessel::button* detect_button = nullptr;

    tessel::multi_edit* console = nullptr;
    tessel::edit* command_line = nullptr;
    tessel::strong_ref<engine_player> console_engine;

    // What a detection job hands back.
    struct probe_result : tessel::ref_counted {
        TESSEL_POOLED_CLASS("engine_probe_result", 8);
        engine_entry entry;
        tessel::string name;
        tessel::string error;  // why the protocol detection found no protocol
    };

private:
    struct detection_slot {
        std::unique_ptr<tessel::job_handle> job;
        tessel::strong_ref<probe_result> result;
    };

    void build_basic(tessel::layout& page);
    void build_info(tessel::layout& page);
    void build_options(tessel::layout& page);
    void build_debug(tessel::layout& page);
    void update_protocol_boxes();
    void warn(const tessel::string& text);
    void open_picker(int32_t which);
    void bind_console_events(engine_player& player);

    detection_slot m_detect[detect_count];
    // Jobs of a kind that a newer one replaced: they run to their end on their own and
    // are joined at the latest by the destructor.
    std::vector<std::unique_ptr<tessel::job_handle>> m_retired;
    tessel::job_handle m_load_job;
};

}  // namespace orvane
