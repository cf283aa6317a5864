/*
 * Opens the two tournament dialogs as modal windows of the main window. The helper sizes the view
 * to fill the window, arranges it and gives it focus. Each opener binds the dialog's delegates to
 * the main window through a weak reference, so they do nothing once it is gone. The new-tournament
 * dialog asks can_start whether its tour file is already open and hands its request to
 * start_tournament. Applying the edit dialog refreshes the crosstables, redraws the schedule list
 * and saves the active-tournament list.
 */
#include "app_shell/tournament_dialogs.h"

#include "app_shell/main_layout.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/tournament_settings.h"
#include "dialogs/ui_edit_tournament.h"
#include "dialogs/ui_new_tournament.h"
#include "framework/ui/listbox.h"
#include "framework/ui/window.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

namespace {

window* open_dialog_window(main_layout& ml, const char* title, int32_t width, int32_t height, widget* view)
{
    window* main = ml.get_window();
    if (!main)
        return nullptr;
    dialog_desc d;
    d.title = string(title);
    d.width = width;
    d.height = height;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = main->open_window(d);
    if (!w)
        return nullptr;
    w->set_name(string(title));
    if (!w->add_child(view))
        return nullptr;
    // The view fills the whole window before arrange, then takes focus so keys reach the dialog at
    // once.
    view->set_size(w->width(), w->height());
    w->arrange();
    view->set_focus();
    return w;
}

}  // namespace

void open_new_tournament_dialog(main_layout& ml)
{
    // Both the config set and its recent record must exist, or nothing opens.
    if (!ml.config || !ml.config->recent)
        return;
    strong_ref<ui_new_tournament> dialog = make_ref<ui_new_tournament>(ml.config);
    if (!dialog)
        return;
    weak_ref self(&ml);
    dialog->on_start = delegate<void(const tournament_setup&)>([self](const tournament_setup& request) mutable {
        if (strong_ref<main_layout> m = self.lock_as<main_layout>())
            m->start_tournament(request);
    });
    // False once the main window is gone, as well as when the named file is already open in a
    // tournament.
    dialog->can_start = delegate<bool(text_ref)>([self](text_ref file) mutable {
        strong_ref<main_layout> m = self.lock_as<main_layout>();
        return m && !m->is_tournament_open(string::from_text_ref(file));
    });
    // The taller 760 height is used only when the appearance record exists and its ui_scale is
    // above 1.
    const bool large = ml.config->appearance && ml.config->appearance->ui_scale > 1.0f;
    open_dialog_window(ml, "New tournament", 1000, large ? 760 : 700, dialog.get());
}

void open_edit_tournament_dialog(main_layout& ml, tournament& t)
{
    if (!ml.config)
        return;
    strong_ref<ui_edit_tournament> dialog = make_ref<ui_edit_tournament>(ml.config, &t);
    if (!dialog)
        return;
    weak_ref self(&ml);
    // Runs after the dialog applies its edits; with the main window gone it does nothing.
    dialog->on_applied = delegate<void()>([self]() mutable {
        strong_ref<main_layout> m = self.lock_as<main_layout>();
        if (!m)
            return;
        m->refresh_crosstables();
        if (m->schedule_list)
            m->schedule_list->redraw();
        m->save_active_tours();
    });
    open_dialog_window(ml, "Edit tournament", 960, 600, dialog.get());
}

}  // namespace orvane
