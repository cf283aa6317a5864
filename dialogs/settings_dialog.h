// ui_settings: the content of the "Settings" window. A list of the twelve page names
// on the left (shown through the UI translation) and the chosen page on the right.
// All pages are made when the dialog is built and stay alive while it is open; only
// the chosen one is visible. The dialog has no buttons: every control stores its
// setting at once (see settings_page.h), and the user closes the window when done.
//
// The name of the page shown goes to the recent record's last_settings_page (which is
// marked dirty), and the dialog opens on that page next time; a name no page has opens
// "Adjudication", the first row.
//
// The main window reaches into the dialog only through the six delegates of
// ui_settings_params; the dialog moves them into the pages that report changes: four
// into the Appearance page, one each into the Tournament and Rendering pages.
//
// How the shell opens it:
//
//     ui_settings_params p;
//     p.config = config; p.sound = sound; p.scheduler = scheduler;
//     p.on_render_settings_changed = delegate<void()>([this] { apply_render_settings(); });
//     ...
//     strong_ref<ui_settings> view = make_ref<ui_settings>(p);
//     dialog_desc d;  // "Settings", 800 x 600, modal, no minimise box, centred
//     window* w = main_window->open_window(d);
//     w->add_child(view.get());  // fills the window; built on its first layout
//
// Adding a page: see settings_page.h and the page table in settings_dialog.cpp.
//
// Main thread only.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class layout;
class listbox;
class scheduler;
struct sound_player;
}  // namespace tessel

namespace orvane {

struct config_set;

struct ui_settings_params {
    config_set* config = nullptr;          // the dialog takes its own reference
    tessel::sound_player* sound = nullptr;  // likewise; may be null (no sound)
    tessel::scheduler* scheduler = nullptr;  // not owned; may be null
    // Called by the pages, each without an argument.
    tessel::delegate<void()> on_players_position_changed;    // Appearance: players_above_board
    tessel::delegate<void()> on_engine_panel_order_changed;  // Appearance: white_engine_above
    tessel::delegate<void()> on_tournament_settings_changed; // Tournament: crosstable settings
    tessel::delegate<void()> on_render_settings_changed;     // Rendering
    tessel::delegate<void()> on_engine_logos_changed;        // Appearance: show_engine_logos
    tessel::delegate<void()> on_multipv_arrows_changed;      // Appearance: multipv_arrows
};

struct settings_page_entry {
    tessel::string name;
    tessel::widget* page = nullptr;  // owned by the widget tree
};

// The page names in list order.
enum : int32_t { settings_page_count = 12 };
const char* settings_page_name(int32_t index);

class ui_settings : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_settings", 4);

    explicit ui_settings(const ui_settings_params& p);
    ~ui_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_settings"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    // Gives the page list the focus once the window is set up (through the main-thread
    // queue; nothing when the dialog is gone by then).
    void on_attached(tessel::widget* parent) override;

    void build();
    void on_page_selected();
    // The engine list changed (an engine added, removed or renamed): the Analysis
    // page's list of installed engines is refilled, its filter kept. The Engines page
    // calls it through its change delegate.
    void engine_list_changed();
    // The page of that name (null for none or before build).
    tessel::widget* page(const char* name) const;
    // The visible page's index, -1 for none.
    int32_t shown_page() const;

    tessel::widget* root = nullptr;
    config_set* config = nullptr;          // one strong reference
    tessel::sound_player* sound = nullptr;  // one strong reference, or null
    tessel::scheduler* scheduler = nullptr;
    tessel::delegate<void()> on_players_position_changed;
    tessel::delegate<void()> on_engine_panel_order_changed;
    tessel::delegate<void()> on_tournament_settings_changed;
    tessel::delegate<void()> on_render_settings_changed;
    tessel::delegate<void()> on_engine_logos_changed;
    tessel::delegate<void()> on_multipv_arrows_changed;
    tessel::listbox* page_list = nullptr;
    tessel::array<settings_page_entry> pages;

private:
    void wire_pages();
};

}  // namespace orvane
