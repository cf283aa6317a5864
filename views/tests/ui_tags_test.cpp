// The tag list: rows in the tag table's order, the editor's Ok, Escape and Cancel, and
// what a "Result" value does to the result code.
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "framework/ui/edit.h"
#include "framework/ui/listbox.h"
#include "framework/ui/window_backend.h"
#include "framework/ui/tests/widget_set_fixture.h"
#include "views/ui_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

class tags_fixture : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        // The chess tables are set up before anything is parsed, and again for every test.
        init_chess_tables();
        game = pgn_game::create();
        // The game has four tags and one move. Extra is not a standard tag, so the tag table puts
        // it after Result.
        std::string text = "[Event \"e\"]\n[White \"w\"]\n[Result \"1-0\"]\n[Extra \"x\"]\n\n1. e4 1-0\n";
        ASSERT_TRUE(game->parse(text.data(), text.data() + text.size(), nullptr));
        view = make_ref<ui_tags>(game);
        // Each change the view reports is kept as "name=value", so the tests can compare the whole
        // sequence of changes at once.
        view->tag_changed = delegate<void(const string&, const string&)>(
            [this](const string& n, const string& v) { changes.push_back(std::string(n.c_str()) + "=" + v.c_str()); });
        win = open(view.get(), 300, 200);
        view->set_size(300, 200);
        app.run_frame_now();
    }
    // The view is dropped and the window closed, then one frame runs before the game is released,
    // because the view was built from the game.
    void TearDown() override
    {
        view.reset();
        if (win)
            win->close_window();
        app.run_frame_now();
        game->release();
    }
    // Only a window named edit-tag that still has a platform handle counts, so an editor window
    // that was closed but not yet destroyed reads as none.
    edit* editor()
    {
        for (const strong_ref<window>& w : app.windows_snapshot())
            if (w->get_name().equals(string("edit-tag")) && w->platform && w->platform->handle())
                return find(w.get());
        return nullptr;
    }
    // Searches the widget tree depth-first for the edit field and returns the first match, or
    // null.
    static edit* find(widget* w)
    {
        if (w->get_name().equals(string("edit-tag.edit")))
            return static_cast<edit*>(w);
        for (int32_t i = 0; i < w->child_count(); ++i)
            if (edit* e = find(w->child(i)))
                return e;
        return nullptr;
    }
    // Returns the tag's index in the game's tag table, or -1 if the game has no such tag.
    int32_t row_of(const char* name)
    {
        for (int32_t i = 0; i < game->tags.count(); ++i)
            if (game->tags[i].key.equals(string(name)))
                return i;
        return -1;
    }
    // Opens the editor on a tag, types the value and answers (1 Ok by commit, 0 Escape).
    void edit_to(const char* name, const char* value, int answer)
    {
        view->edit_tag(row_of(name));
        edit* e = editor();
        ASSERT_NE(e, nullptr);
        e->text = string(value);
        if (answer == 1)
            e->on_commit();
        else
            e->on_escape();
        // Whether the answer was Ok or Escape, the editor must be gone after one frame.
        frame();
        EXPECT_EQ(editor(), nullptr);
    }

    pgn_game* game = nullptr;
    strong_ref<ui_tags> view;
    window* win = nullptr;
    std::vector<std::string> changes;
};

TEST_F(tags_fixture, rows_follow_the_tag_table)
{
    EXPECT_EQ(view->list->get_row_count(), game->tags.count());
    EXPECT_LT(row_of("Result"), row_of("Extra"));
    game->set_tag(text_ref::literal("Annotator"), text_ref::literal("me"));
    app.run_frame_now();
    EXPECT_EQ(view->list->get_row_count(), game->tags.count());
    // An index one past the last row must not open an editor.
    view->edit_tag(game->tags.count());
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(tags_fixture, result_values_set_the_code_and_cancel_changes_nothing)
{
    struct {
        const char* value;
        int answer;
        const char* tag_after;
        uint8_t code_after;
    } cases[] = {
        {"1/2-1/2", 1, "1/2-1/2", 3},
        {"draw", 1, "draw", 3},
        {"0-1", 0, "draw", 3},
        {"*", 1, "*", 0},
    };
    for (const auto& c : cases) {
        edit_to("Result", c.value, c.answer);
        EXPECT_STREQ(game->tag("Result")->c_str(), c.tag_after) << c.value;
        EXPECT_EQ(game->result, c.code_after) << c.value;
    }
    // The cancelled edit leaves no entry in the change list.
    EXPECT_EQ(changes, (std::vector<std::string>{"Result=1/2-1/2", "Result=draw", "Result=*"}));
    edit_to("White", "Somebody", 1);
    EXPECT_STREQ(game->white_name().c_str(), "Somebody");
}

}  // namespace
