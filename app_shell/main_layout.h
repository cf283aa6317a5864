// main_layout: the root widget of the main window and the hub of the program. It owns
// the open tabs (a game_controller each), the resource scheduler, the engine unloader
// thread and the command table; it builds the window's widget tree on its first
// arrange or layout (status bar, welcome page, board area, tab bar, menu row), drives
// tabs and the scheduler once per frame, opens files as tabs and confirms quitting.
//
// Teardown order matters: the tournaments and the closed tabs' controllers go first
// (a tournament saves its file on its last release, a controller hands its engines to
// the unloader), then the tablebase job is waited for, then the unloader finishes its
// queue and stops, and only then is the scheduler shut down, so nothing the unloader
// still runs can release a budget into a scheduler that is gone.
//
// Main thread only.
#pragma once

#include "chess/eco_tree.h"
#include "framework/core/array.h"
#include "framework/core/job.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

#include <memory>

namespace tessel {
class app_base;
class button;
class label;
class layout;
class menubar;
class scheduler;
class tab_dock;
}  // namespace tessel

namespace orvane {

struct config_set;
struct window_layout;
class engine_unloader;
class game_controller;
class game_service;
class game_tab;
class tournament;
struct new_game_settings;
class ui_user_message;

enum tab_kind : int32_t {
    tab_ordinary = 0,
    tab_scratchpad = 1,
    tab_tournament_game = 2,
    tab_principal_variation = 3,
    tab_tournament = 4,
};

struct tab_record {
    uint64_t id = 0;
    int32_t kind = tab_ordinary;
    tessel::strong_ref<tessel::button> button;
    tessel::string title;
    tessel::strong_ref<game_controller> controller;
    tessel::strong_ref<tessel::widget> board_view;  // the tab's board in board_box
};

struct main_layout_params {
    tessel::app_base* app = nullptr;
    config_set* config = nullptr;
    eco_tree* eco = nullptr;
    void* sound = nullptr;  // the sound player, when there is one
    bool second_instance = false;
};

class main_layout : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("main_layout", 4);

    explicit main_layout(const main_layout_params& params);
    ~main_layout() override;

    // --- widget overrides ----------------------------------------------------------
    tessel::text_ref type_name() const override { return tessel::text_ref::literal("main_layout"); }
    void update(const tessel::frame_time& t) override;
    void on_resize(const tessel::rect& r) override;
    void on_style_changed() override;
    void arrange() override;

    // --- build ---------------------------------------------------------------------
    void build();
    void apply_window_layout(const window_layout& l);
    window_layout& active_layout();
    void update_tab_bar_visibility();

    // --- quitting ------------------------------------------------------------------
    bool confirm_quit();
    bool tournaments_running() const;
    // The "Really quit?" window; Yes closes every tab and then the main window.
    void open_quit_question();
    void quit_answer(bool yes);
    // "Warning: already running" over the main window of a second instance.
    void show_second_instance_warning();
    void close_all_tabs();
    void close_overviews() {}

    // --- tabs ----------------------------------------------------------------------
    tessel::strong_ref<game_controller> open_tab(const tessel::string& title, const tessel::string& tooltip,
                                                 int32_t kind, tournament* tour);
    // Puts a made controller into a new tab; page: the tab's widget in board_box (null:
    // a board of the controller's position).
    void add_tab(const tessel::strong_ref<game_controller>& c, const tessel::string& title,
                 const tessel::string& tooltip, int32_t kind, tournament* tour, tessel::widget* page);
    // Starts a single game (as the new-game dialog's Ok does) through the game service
    // and shows it in a new game tab. False when the service refused it (it has told
    // the user why).
    bool start_engine_game(const new_game_settings& settings);
    void close_tab(game_controller* controller, bool force);
    void select_tab(game_controller* controller);
    bool open_file(const tessel::string& path);
    bool load_tournament(const tessel::string& path);
    bool is_tournament_open(const tessel::string& name);
    // Rewrites the recent record's active_tours with the open, unfinished tournaments.
    void save_active_tours();
    // A failure the user must see: logged at level 5 and posted at level 2.
    void report_error(const tessel::string& text);
    void add_to_recent(const tessel::string& path);
    void show_scratchpad();
    tab_record* find_tab(const game_controller* controller);
    // The tabs in tab-bar order.
    tessel::array<tab_record*> tabs_in_bar_order();

    // --- commands ------------------------------------------------------------------
    void register_commands();
    void build_menus();
    // Logs "not available yet: %s" for a command whose action comes later.
    void not_available(const char* id);

    // --- fields --------------------------------------------------------------------
    tessel::app_base* app;
    eco_tree* eco;
    void* sound;
    std::unique_ptr<tessel::scheduler> scheduler;
    std::unique_ptr<engine_unloader> unloader;
    // Starts the single games; made on first use, gone before the unloader.
    std::unique_ptr<game_service> game_starter;
    // The tab view of the game the service is starting, taken by its game_created.
    tessel::strong_ref<game_tab> starting_view;
    int32_t starting_kind = 0;
    game_service& games_service();
    tessel::widget* root = nullptr;
    tessel::label* status_bar = nullptr;
    tessel::widget* welcome_page = nullptr;
    tessel::widget* content_area = nullptr;
    tessel::widget* game_area = nullptr;
    tessel::layout* board_box = nullptr;
    tessel::widget* top_row = nullptr;
    tessel::widget* board_column_box = nullptr;
    tessel::widget* info_column = nullptr;
    tessel::tab_dock* analysis_dock = nullptr;
    tessel::tab_dock* graph_dock = nullptr;
    tessel::tab_dock* results_dock = nullptr;
    tessel::tab_dock* moves_dock = nullptr;
    tessel::widget* nav_bar_box = nullptr;
    tessel::tab_dock* tab_bar = nullptr;
    tessel::widget* menu_row = nullptr;
    tessel::menubar* menu_bar = nullptr;
    config_set* config = nullptr;
    tessel::strong_ref<game_controller> current_tab;
    tessel::strong_ref<ui_user_message> message_overlay;
    tessel::weak_ref menu_tab;  // the tab that was current when a menu opened
    tessel::array<tab_record> tabs;
    tessel::array<tessel::strong_ref<game_controller>> closing_tabs;
    tessel::array<tessel::strong_ref<tournament>> tournaments;
    tessel::job_handle tablebase_job;
    tessel::array<tessel::string> command_ids;  // registration order
    bool analysing = false;
    bool tournaments_paused = false;
    bool auto_paste = false;
    bool second_instance;
    uint64_t tab_counter = 0;
    int32_t new_counter = 0;
    int32_t analysis_counter = 0;
};

}  // namespace orvane
