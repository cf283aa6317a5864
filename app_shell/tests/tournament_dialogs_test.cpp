// The tournament dialogs in the main window: cm_new_tournament opens "New tournament"
// and its Ok starts a swiss with the bye, refusing a second start on the same file;
// the schedule panel's "Edit tournament" opens the editor only on a paused tournament
// without running games, and the editor's Ok reaches the tournament.
#include "app_shell/main_layout.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/recent_config.h"
#include "configuration/tournament_settings.h"
#include "dialogs/ui_edit_tournament.h"
#include "dialogs/ui_new_tournament.h"
#include "framework/ui/button.h"
#include "framework/ui/command.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using namespace tessel;

using shell_test::shell_window;

namespace {

// Every engine of the shell's list made startable as far as the file system tells,
// and two more.
void make_engines_available(shell_window& s)
{
    s.folder.put("engine.exe", "x");
    const string command = string((s.folder.dir() + "/engine.exe").c_str());
    for (const char* name : {"d", "e"}) {
        engine_entry e;
        e.name = string(name);
        e.protocol = protocol_uci;
        s.config->engines->add(e);
    }
    for (engine_entry& e : s.config->engines->entries)
        e.command = command;
}

template <class view>
view* find_dialog(shell_window& s, const char* title, window** out = nullptr)
{
    for (strong_ref<window>& w : s.app->windows_snapshot()) {
        if (!w->native_handle() || std::string(w->get_name().c_str()) != title)
            continue;
        for (int32_t i = 0; i < w->child_count(); ++i) {
            if (view* d = dynamic_cast<view*>(w->child(i))) {
                if (out)
                    *out = w.get();
                return d;
            }
        }
    }
    return nullptr;
}

bool window_open(shell_window& s, const char* title)
{
    for (strong_ref<window>& w : s.app->windows_snapshot())
        if (w->native_handle() && std::string(w->get_name().c_str()) == title)
            return true;
    return false;
}

TEST(tournament_dialogs, new_tournament_starts_a_swiss_with_the_bye)
{
    shell_window s;
    make_engines_available(s);
    tournament_settings& n = s.config->recent->new_tour;
    n.type = tournament_swiss;
    n.rounds = 9;
    n.start_paused = true;
    n.file = string("swiss5");
    n.participants.clear();
    for (const char* name : {"a", "b", "c", "d", "e"})
        n.participants.push(string(name));
    command* c = s.app->find_command(text_ref::literal("cm_new_tournament"));
    ASSERT_TRUE(c);
    c->execute();
    s.frames(2);
    ui_new_tournament* d = find_dialog<ui_new_tournament>(s, "New tournament");
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->preview_label->text.c_str(), "(15 games, 5 rounds)");
    d->ok_button->click();
    s.frames(2);
    ASSERT_EQ(s.layout->tournaments.count, 1);
    tournament* t = s.layout->tournaments[0].get();
    ASSERT_EQ(t->participants.count, 6);
    EXPECT_STREQ(t->participants[5].c_str(), "_BYE_");
    EXPECT_EQ(t->settings.rounds, 5);
    EXPECT_EQ(n.rounds, 9);
    EXPECT_EQ(n.participants.count, 5);
    EXPECT_FALSE(window_open(s, "New tournament"));

    // The same file again: refused with the main window's message, the dialog stays.
    c->execute();
    s.frames(2);
    d = find_dialog<ui_new_tournament>(s, "New tournament");
    ASSERT_TRUE(d);
    d->ok_button->click();
    s.frames(2);
    EXPECT_EQ(s.layout->tournaments.count, 1);
    EXPECT_EQ(s.message_count(5, "a tournament with same tournament file already open: swiss5"), 1);
    EXPECT_TRUE(window_open(s, "New tournament"));
}

TEST(tournament_dialogs, edit_opens_only_on_a_paused_tournament)
{
    shell_window s;
    make_engines_available(s);
    tournament_setup r = s.request({"a", "b", "c", "d"}, "edited");
    r.settings.cycles = 2;
    r.settings.start_paused = true;
    ASSERT_TRUE(s.layout->start_tournament(r));
    s.frames(2);
    ASSERT_EQ(s.layout->tournaments.count, 1);
    tournament* t = s.layout->tournaments[0].get();
    ASSERT_EQ(s.layout->current_tournament(), t);

    // Running (no frame runs meanwhile, so no game starts).
    t->paused = false;
    s.layout->tournaments_paused = false;
    s.layout->edit_tournament();
    t->paused = true;
    s.frames(1);
    EXPECT_TRUE(window_open(s, "Cannot edit tournament:"));
    EXPECT_FALSE(window_open(s, "Edit tournament"));
    for (strong_ref<window>& each : s.app->windows_snapshot())
        if (std::string(each->get_name().c_str()) == "Cannot edit tournament:")
            each->send_close();
    s.frames(2);

    s.layout->edit_tournament();
    s.frames(2);
    window* w = nullptr;
    ui_edit_tournament* d = find_dialog<ui_edit_tournament>(s, "Edit tournament", &w);
    ASSERT_TRUE(d);
    d->lists.players->on_double_click(1);
    d->ok_button->click();
    s.frames(2);
    EXPECT_EQ(t->participants.count, 3);
    EXPECT_STREQ(t->participants[1].c_str(), "c");
    EXPECT_EQ(t->pairings.pairings.count, 6);
    EXPECT_FALSE(window_open(s, "Edit tournament"));
}

}  // namespace
