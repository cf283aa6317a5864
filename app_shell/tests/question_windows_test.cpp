// Every question and notice window of the program with its own text, long ones among
// them, opened the way the program opens it, on the null window backend with the Noto
// faces loaded: each shows its whole text, wrapped onto lines of the message box's one
// line height, none cut.
#include "dialogs/ui_engine_detail.h"
#include "fake_engine_setup.h"
#include "framework/ui/label.h"
#include "framework/ui/message_box.h"
#include "games/tournament.h"
#include "shell_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace orvane;
using namespace tessel;
using namespace shell_test;

namespace {

// The text without blanks and line ends: what wrapping must keep.
std::string printed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r')
            out += c;
    return out;
}

}  // namespace

TEST(question_windows, each_shows_its_whole_text_at_the_line_height)
{
    if (!std::filesystem::exists(fake_engine))
        GTEST_SKIP() << fake_engine << " is not built";
    shell_window s;
    if (!s.load_fonts())
        GTEST_SKIP() << "the Noto fonts are missing";
    set_clock(s, 2.0, 0.1);
    add_engine(s, "quitter", {"--exit-at-start", "1"});
    // A tournament to abort and edit, paused so that no game starts.
    tournament* t = s.start_paused({"a", "b"}, "questions");
    ASSERT_TRUE(t);
    s.frames(2);
    // A .tour file already there, with a long name.
    tournament_create_args existing;
    existing.config = s.config;
    existing.tour_file = string((s.folder.dir() + "/a-tournament-whose-name-is-long-enough-to-need-"
                                                  "more-than-one-line-of-the-question.tour")
                                    .c_str());
    const string existing_path = tournament::tour_path_for(existing);
    s.folder.put(std::filesystem::path(existing_path.c_str()).filename().string(), "old");
    strong_ref<ui_engine_detail> detail;

    struct question_case {
        const char* title;
        std::function<void()> open;
        std::string text;
    };
    const question_case cases[] = {
        {"Really quit?", [&] { s.layout->open_quit_question(); },
         "Some tournaments are still running. Really quit?"},
        {"Warning: already running", [&] { s.layout->show_second_instance_warning(); },
         "Application is already running!\nScheduler may not work properly!\n"
         "(also active tournaments won't load in this instance)"},
        {"Abort tournament", [&] { s.layout->abort_tournament(); }, "Really abort and close tournament?"},
        {"Cannot edit tournament:",
         [&] {
             t->paused = false;
             s.layout->tournaments_paused = false;
             s.layout->edit_tournament();
             t->paused = true;
         },
         "Pause tournament and wait for active games to finish"},
        {"Overwrite existing tournament?",
         [&] {
             tournament_setup r = s.request({"a", "b"}, existing.tour_file.c_str());
             r.settings.start_paused = true;
             s.layout->start_tournament(r);
         },
         std::string("Overwrite existing tournament '") + existing_path.c_str() + "'?"},
        // The engine details' warning after a protocol detection of a program that ends
        // with exit code 1 before either handshake.
        {"Warning",
         [&] {
             engine_detail_params p;
             p.config = s.config;
             p.entry = *s.config->engines->find(text_ref::literal("quitter"));
             detail = strong_ref<ui_engine_detail>(ui_engine_detail::open(s.main_window, p, "Engine details"));
             ASSERT_TRUE(detail);
             detail->start_detection(ui_engine_detail::detect_protocol);
             ASSERT_TRUE(frames_until(s, 30, [&] { return box_titled(s, "Warning") != nullptr; }));
         },
         "Engine failed to start:\nUCI: the program ended with exit code 1 before \"uciok\"; xboard: the program "
         "ended with exit code 1 before \"done=1\""},
    };
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        s.frames(2);
        messagebox* box = box_titled(s, c.title);
        ASSERT_TRUE(box);
        EXPECT_GE(box->lines.count, 1);
        const rect inside = box->rect_to_window(box->local_rect());
        std::string shown;
        for (label* l : box->lines) {
            SCOPED_TRACE(l->text.c_str());
            EXPECT_EQ(l->height(), 20);
            EXPECT_TRUE(l->shows_whole_text());
            const rect r = l->rect_to_window(l->local_rect());
            EXPECT_GE(r.x0, inside.x0);
            EXPECT_LE(r.x1, inside.x1);
            EXPECT_GE(r.y0, inside.y0);
            EXPECT_LE(r.y1, inside.y1);
            shown += std::string(l->text.c_str()) + " ";
        }
        EXPECT_EQ(printed(shown), printed(c.text));
        box->get_window()->send_close();
        s.frames(2);
    }
    if (detail && detail->get_window())
        detail->get_window()->send_close();
    detail.reset();
    s.frames(2);
}
