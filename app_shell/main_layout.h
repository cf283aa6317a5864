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

#include <atomic>
#include <memory>

namespace tessel {
class app_base;
class button;
class checkbox;
class combobox;
class label;
class layout;
class listbox;
class menubar;
class multi_edit;
class scheduler;
class file_dialog;
class tab_dock;
class window;
}  // namespace tessel

namespace orvane {

struct board;
struct config_set;
struct opening_line;
struct sprt_set;
struct tournament_setup;
struct window_layout;
class engine_unloader;
class game_controller;
class game_service;
class game_tab;
class opening_source;
class opening_source_cache;
class tournament;
struct new_game_settings;
class ui_analysis;
class ui_epd;
class ui_pgn;
class ui_board;
class ui_book;
class ui_console;
class ui_record_list;
class ui_setup_board;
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
    // A game tab's views (board, players bar, material line and the dock views).
    tessel::strong_ref<game_tab> game;
    // The tab's document lists, pages of the bottom dock's "PGN" and "EPD" tabs.
    tessel::strong_ref<ui_pgn> pgn_list;
    tessel::strong_ref<ui_epd> epd_list;
};

// Adds a view to the dock's page area as the page of the dock's tab `index` and of a
// tab of the main tab bar (when both are given), so it shows exactly while both are
// selected; false when it could not be added (game_docks.cpp).
bool place_dock_page(tessel::tab_dock* dock, int32_t index, tessel::widget* view, tessel::tab_dock* tab_bar,
                     tessel::button* tab_button);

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
    // The navigation bar's "<<", "<", ">", ">>": the current tab's game to its start,
    // one move back, one move on, to its end.
    void build_nav_bar(tessel::layout* nav);
    // The current tab's move list takes the key (Home, Left, Right or End).
    void step_current_game(int32_t key);
    window_layout& active_layout();
    void update_tab_bar_visibility();
    // Games, tournaments, analysis or the scheduler's queue are under way: the frames
    // drive them, so the loop keeps its full rate.
    bool needs_frames() const;

    // --- quitting ------------------------------------------------------------------
    bool confirm_quit();
    bool tournaments_running() const;
    // The "Really quit?" window; Yes closes every tab and then the main window.
    void open_quit_question();
    void quit_answer(bool yes);
    // "Warning: already running" over the main window of a second instance.
    void show_second_instance_warning();
    void close_all_tabs();
    void close_overviews();

    // --- tabs ----------------------------------------------------------------------
    tessel::strong_ref<game_controller> open_tab(const tessel::string& title, const tessel::string& tooltip,
                                                 int32_t kind, tournament* tour);
    // Puts a made controller into a new tab; game: the tab's views, whose board goes to
    // board_box, players bar to the chosen players holder and material line to
    // material_box (null: a board of the controller's position alone).
    void add_tab(const tessel::strong_ref<game_controller>& c, const tessel::string& title,
                 const tessel::string& tooltip, int32_t kind, tournament* tour, game_tab* game);
    // Starts a single game (as the new-game dialog's Ok does) through the game service
    // and shows it in a new game tab. False when the service refused it (it has told
    // the user why).
    // start: the position and moves to start from (the dialog's "start from the actual
    // position"), or null.
    bool start_engine_game(const new_game_settings& settings, const opening_line* start = nullptr);
    // "New game": the modal dialog whose Ok starts the game (new_game_start.cpp).
    void open_new_game_dialog();
    // A game tab's move list, tags, graphs and engine panels into the docks, as pages
    // of the game's tab button too (game_docks.cpp).
    void place_game_views(game_tab& view, tessel::button* game_tab_button);
    // The game service's pause of all tournaments becomes the main window's.
    void take_service_pause();
    // The tournaments' game-start pass (each frame, and as soon as a finished game's
    // budget is back).
    void start_tournament_games();
    // After a tournament game ended: a start pass once the unloader has taken the
    // game's engines and returned its budget, without waiting for the next frame.
    void start_games_after_release();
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

    // --- files, clipboard and document lists ------------------------------------------
    // "Save pgn as" (pgn_save.cpp): the current tab's game, or every finished game of a
    // tournament tab, written to the file (appended with a line feed before it); an
    // ordinary tab takes the file's name as caption, the path goes to the recent files.
    // False (the user told why) when nothing was written.
    bool save_pgn(const tessel::string& path, bool append);
    void show_save_dialog();
    // The save dialog's Ok: a new file is written at once; for an existing one the
    // "Overwrite existing pgn?" question decides. True closes the dialog.
    bool save_dialog_chosen(tessel::file_dialog& dialog, const tessel::string& path);
    void show_open_dialog();      // open_file_dialog.cpp
    void show_recent_dialog();    // recent_files_view.cpp
    // Clipboard (clipboard_paste.cpp). paste: the clipboard into the current tab, as
    // paste_text decides; a hand paste switches automatic pasting off.
    void paste();
    void paste_text(const tessel::string& text);
    // The current tab's position from the text's first line; false when it is no FEN.
    bool paste_fen(const tessel::string& text);
    void copy_fen();
    void copy_pgn();
    // While auto_paste is on: the clipboard twice a second, a new text pasted once.
    void auto_paste_tick(double dt);
    // Engine list imports (engine_imports.cpp): the file dialog, then the import.
    void import_engines(bool banksia);
    bool import_engine_file(const tessel::string& path, bool banksia);
    // Each tab's PGN and EPD lists (document_lists.cpp).
    void add_document_lists(tab_record& record);
    void remove_document_lists(tab_record& record);
    // A ".pgn" or ".epd" file into the tab's list (by its extension), its page shown.
    bool load_document(tab_record& record, const tessel::string& path);
    // Clicks the bottom dock's tab: 1 "PGN", 2 "EPD".
    void show_document_page(int32_t index);
    tab_record* find_list_tab(const ui_record_list* list);
    void load_pgn_game(ui_record_list* list, int32_t index);
    void load_epd_position(ui_record_list* list, int32_t index);
    void show_loaded_game(tab_record& record);
    // "Setup board" (setup_board_command.cpp): the modal set-up window over the current
    // tab; Apply pastes the position into the scratchpad.
    void open_setup_board();
    // A "pv%u" tab showing an engine's principal variation from `start` (pv_tab.cpp).
    void open_pv_tab(const board& start, const move* moves, int32_t count);

    // --- game commands (game_commands.cpp) -------------------------------------------
    // The current tab's engine moves now / the game ends by the user's adjudication
    // (only while the tab is the one that was current when the menu opened) / the human
    // resigns.
    void move_now();
    void adjudicate(uint8_t code, uint8_t reason);
    void resign();

    // --- starting tournaments (tournament_start.cpp) ---------------------------------
    // What the new-tournament dialog's Ok hands over: settings, name, ".tour" file and
    // participants. False when nothing was started (an open file, a refused SPRT set, a
    // tournament that cannot be made); true also while the overwrite question is open.
    bool start_tournament(const tournament_setup& request);
    // A new tournament joins the list and gets its tab.
    void add_tournament(const tessel::strong_ref<tournament>& t);
    // The ".tour" file's crosstable description line of a request.
    tessel::string tournament_description(const tournament_setup& request) const;
    // "Active tournament overview": opens it, or closes it when open.
    void show_tournament_overview();

    // --- the schedule panel (schedule_panel.cpp) ---------------------------------------
    void build_schedule_panel(tessel::layout* parent);
    // The tournament of the current tab, or null.
    tournament* current_tournament() const;
    // The schedule panel follows a newly selected tab.
    void show_tab_panel(game_controller* tab);
    void update_active_games();
    void set_schedule_filter(int32_t index);
    void refresh_crosstables();
    void show_tab_crosstable(game_controller* tab);
    // The schedule's text, one "Game %d round %d: A - B" line per pairing.
    tessel::string schedule_text(const tournament& t) const;
    void activate_schedule_row(int32_t row);
    void replay_selected_game();
    void edit_tournament();
    void hard_stop();
    void abort_tournament();
    // The "Pause" box follows the current tournament's paused flag.
    void sync_pause_check();

    // --- settings and the reactions to them (settings_command.cpp) ------------------------
    // "Settings": the modal settings dialog, its six change delegates bound below.
    void open_settings();
    // Binds the path record's Syzygy notification to reload_tablebases (once).
    void bind_settings_reactions();
    // render_quality and font_subpixel_aa to every window, then a repaint.
    void apply_render_settings();
    // Waits for a running tablebase job, frees the tablebases and, for a non-empty
    // syzygy_path, loads them again on a job.
    void reload_tablebases();
    // players_above_board changed: every players bar goes to the holder it selects
    // (players_box_top above the board, else players_box_side at the top of the right
    // column), which is shown while the other is hidden.
    void apply_players_position();
    // Shows the players holder players_above_board selects and hides the other.
    void show_players_holder();
    // The players holder players_above_board selects.
    tessel::layout* players_holder() const;
    // white_engine_above changed: every game tab's two engine panels in side order.
    void arrange_all_engine_panels();
    // show_engine_logos changed: the current tab's players bar shows or hides logos.
    void refresh_engine_logos();
    // multipv_arrows changed: the current tab's board loses its arrows.
    void multipv_arrows_changed();

    // --- the analysis board (analysis_board.cpp) ---------------------------------------
    // The analysis view on the bottom dock's "Analysis" page.
    void build_analysis_view();
    // "Analyze": starts the analysis at the current tab's move, or stops it.
    void analyze();
    void stop_analysis();
    void unload_analysis_engines();
    // Per frame: the refresh countdown of the current (non-tournament) tab.
    void analysis_tick(double dt);
    // A tab's board moves, node selections and game end reach the analysis board.
    void bind_analysis_events(game_controller& c);
    // The board of the current tab, or null.
    ui_board* current_board();

    // --- windows of the view and help commands (info_windows.cpp) ----------------------
    void open_scheduler_info();
    void open_about();
    void open_help();
    void open_donate();
    // --- the "Book/TB" page (book_dock.cpp) ---------------------------------------------
    void build_book_view();
    // The active book set's book into own_book (none for a set without a file).
    void reload_book();
    // The book view lists the current tab's position.
    void show_book_position();

    // "Debug console": the console view in a modal window of its own, unless it is
    // shown already; closing the window only hides the view, which keeps its lines.
    void show_debug_console();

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
    tessel::layout* material_box = nullptr;  // shown while "Material info" is on
    // The players bar's two holders, 64 px each: above the board, and at the top of
    // the right column; players_above_board chooses.
    tessel::layout* players_box_top = nullptr;
    tessel::layout* players_box_side = nullptr;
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
    // 1 once the tablebase job loaded the tables; written by that job.
    std::atomic<int32_t> tablebase_state{0};
    // The damaged-table messages the user was last shown, one per line: a reload that
    // finds the same files (the Settings window commits its path again when it closes)
    // does not tell them twice.
    tessel::string tablebase_refusals_told;
    tessel::array<tessel::string> command_ids;  // registration order
    // The schedule panel, shown in place of game_area while a tournament tab is current.
    tessel::widget* schedule_box = nullptr;
    // The schedule's and the crosstable's halves of the panel, split by the user.
    tessel::widget* schedule_part = nullptr;
    tessel::widget* crosstable_part = nullptr;
    // What update last compared the split weights with: the layouts' weight
    // generation, the active layout, the nine boxes and their stored proportions.
    struct weights_seen {
        bool valid = false;
        uint32_t generation = 0;
        const void* layout = nullptr;
        const tessel::widget* boxes[9] = {};
        double stored[9] = {};
    } split_weights_seen;
    tessel::listbox* schedule_list = nullptr;
    tessel::combobox* schedule_filter = nullptr;
    tessel::label* active_games_label = nullptr;
    tessel::button* replay_button = nullptr;
    tessel::button* edit_button = nullptr;
    tessel::multi_edit* crosstable_text = nullptr;
    tessel::multi_edit* results_text = nullptr;  // the Results page, when built
    tessel::checkbox* quiet_check = nullptr;
    tessel::checkbox* pause_check = nullptr;
    tessel::button* hard_stop_button = nullptr;
    tessel::button* save_button = nullptr;
    tessel::button* abort_button = nullptr;
    // The current tab's tournament's counts when its texts were last shown.
    int32_t shown_finished_count = -1;
    int32_t shown_running_count = -1;
    tessel::strong_ref<tessel::window> tournament_overview;
    bool analysing = false;
    tessel::strong_ref<ui_analysis> analysis_view;
    tessel::button* analysis_button = nullptr;  // the bottom dock's "Analysis" tab
    tessel::strong_ref<ui_console> console;     // made once, lives as long as the window
    // The shared opening book (null without one); the book view reads this slot.
    tessel::strong_ref<opening_source> own_book;
    std::unique_ptr<opening_source_cache> book_cache;
    tessel::strong_ref<ui_book> book_view;
    bool tournaments_paused = false;
    bool in_start_pass = false;  // start_tournament_games is running
    bool auto_paste = false;
    tessel::string last_paste;   // the text automatic pasting took last
    double paste_countdown = 0;  // seconds to the next look at the clipboard
    // The set-up view, made on first use and kept with its state for later uses.
    tessel::strong_ref<ui_setup_board> setup_view;
    bool second_instance;
    uint64_t tab_counter = 0;
    int32_t new_counter = 0;
    int32_t analysis_counter = 0;
};

// Whether an SPRT set can decide a match: alpha and beta inside (0, 1), their sum below
// 1 and Elo0 below Elo1.
bool sprt_set_is_usable(const sprt_set& set);

// The schedule's tint of a text colour: a half-and-half mix in linear light with the
// fixed colour, or the text colour itself when the mix comes within 32 of the
// background's brightness.
uint32_t schedule_tint(uint32_t fixed, uint32_t text, uint32_t background);

}  // namespace orvane
