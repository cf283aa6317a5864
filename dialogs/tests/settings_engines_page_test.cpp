// The Engines page of the settings dialog on the null window backend: rows and their
// right-hand texts, the filter and count, the buttons following the selection, removal
// through the question, clone and edit through the details dialog, and a details
// dialog that outlives the page.
#include "dialogs/settings_engines_page.h"
#include "dialogs/tests/dialog_fixture.h"
#include "dialogs/ui_engine_detail.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/message_box.h"
#include "framework/ui/spinbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Builds a settings Engines page over a config that holds three engines, opens it in a main window
// on the null backend, and counts every on_changed notice in changes. The helpers rows,
// open_content and select read the list and drive the page; each of them except rows runs one
// frame so that queued work such as opening a dialog or handling a selection takes effect. The
// destructor drops the page before closing the windows and then clears the engines' save countdown
// so the test writes nothing.
class engines_page_fixture : public dialog_fixture {
protected:
    engines_page_fixture()
    {
        add_engine("B", 3500, protocol_uci);
        add_engine("a", 0, protocol_uci);
        add_engine("C", 2000, protocol_xboard);
        settings_page_context c;
        c.config = config;
        page = make_ref<ui_engines>(c);
        page->on_changed = delegate<void()>([this] { ++changes; });
        win = open_main_window(page.get());
    }
    ~engines_page_fixture() override
    {
        page.reset();
        close_windows();
        config->engines->save_countdown = 0;
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->list->get_row_count(); ++i)
            out.push_back(std::string(page->list->row(i)->text.c_str()) + "|" + page->list->row(i)->detail.c_str());
        return out;
    }

    template <class T>
    T* open_content()
    {
        app.frame(0.01f);
        // Skips the main window and any window without a native handle or children, then returns
        // the first window whose top child has the asked type.
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w.get() != win && w->native_handle() && w->child_count() > 0)
                if (T* t = dynamic_cast<T*>(w->child(0)))
                    return t;
        return nullptr;
    }

    void select(const char* name)
    {
        page->list->select(page->list->find_row(text_ref::from_chars(name, -1)));
        app.frame(0.01f);
    }

    strong_ref<ui_engines> page;
    window* win = nullptr;
    int changes = 0;
};

}  // namespace

TEST_F(engines_page_fixture, rows_sorted_with_elo_and_protocol_letter_and_filtered)
{
    // Sorting ignores case, so "a" comes before "B"; an Elo of 0 leaves only the protocol letter
    // in the detail.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|u", "B|3500 u", "C|2000 x"}));
    EXPECT_STREQ(page->count_label->text.c_str(), "3/3");
    EXPECT_TRUE(page->filter_edit->has_focus());
    page->filter_edit->set_text(text_ref::literal("B"));
    // The change handler is called by hand after set_text; "B" leaves one of the three rows
    // listed.
    page->filter_edit->on_change();
    EXPECT_STREQ(page->count_label->text.c_str(), "1/3");
    page->filter_edit->set_text(text_ref());
    page->filter_edit->on_change();
    EXPECT_STREQ(page->count_label->text.c_str(), "3/3");
}

TEST_F(engines_page_fixture, buttons_follow_the_selection)
{
    EXPECT_FALSE(page->remove_button->is_enabled());
    EXPECT_FALSE(page->clone_button->is_enabled());
    select("C");
    EXPECT_TRUE(page->remove_button->is_enabled());
    EXPECT_TRUE(page->clone_button->is_enabled());
    // Refilling the list drops the selection, so Remove is disabled again.
    page->fill();
    EXPECT_FALSE(page->remove_button->is_enabled());
}

TEST_F(engines_page_fixture, removal_asks_and_yes_removes_exactly_that_engine)
{
    // The first pass answers No and must change nothing; the second pass selects B again and
    // answers Yes.
    for (int32_t answer : {int32_t(messagebox_no), int32_t(messagebox_yes)}) {
        select("B");
        page->remove_button->on_click();
        messagebox* box = open_content<messagebox>();
        ASSERT_NE(box, nullptr);
        EXPECT_STREQ(box->text.c_str(), "Really remove B?");
        box->on_button(answer);
        app.frame(0.01f);
        if (answer == messagebox_no) {
            EXPECT_EQ(engine_names(), (std::vector<std::string>{"B", "a", "C"}));
            EXPECT_EQ(changes, 0);
        }
    }
    EXPECT_EQ(engine_names(), (std::vector<std::string>{"a", "C"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|u", "C|2000 x"}));
    EXPECT_EQ(changes, 1);
    // A positive countdown means a save of the engine list has been scheduled.
    EXPECT_GT(config->engines->save_countdown, 0);
}

TEST_F(engines_page_fixture, clone_and_edit_go_through_the_details_dialog)
{
    select("C");
    page->clone_button->on_click();
    ui_engine_detail* d = open_content<ui_engine_detail>();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name_edit->text.c_str(), "C (clone)");
    d->ok();
    app.frame(0.01f);
    // The clone takes the source's Elo and protocol and sorts in right after C.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|u", "B|3500 u", "C|2000 x", "C (clone)|2000 x"}));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(config->engines->save_countdown, 0);

    // Activating a row opens the details dialog on that engine for editing rather than cloning.
    page->on_activate_row(page->list->find_row(text_ref::literal("a")));
    d = open_content<ui_engine_detail>();
    ASSERT_NE(d, nullptr);
    d->elo_spin->set_value(1234);
    d->ok();
    app.frame(0.01f);
    EXPECT_EQ(rows()[0], "a|1234 u");
}

TEST_F(engines_page_fixture, a_details_dialog_outliving_the_page_reaches_nothing)
{
    page->add_button->on_click();
    // The strong reference keeps the details dialog alive after the page that opened it is
    // released.
    strong_ref<ui_engine_detail> d(open_content<ui_engine_detail>());
    ASSERT_TRUE(d);
    // The page goes first.
    weak_ref gone(page.get());
    win->remove_child(page.get());
    page.reset();
    for (int i = 0; i < 3; ++i)
        app.frame(0.01f);
    ASSERT_FALSE(gone.lock_as<ui_engines>());
    d->name_edit->set_text(text_ref::literal("Late"));
    d->ok();
    app.frame(0.01f);
    // The new engine still reaches the config, but no change notice is counted because the page
    // that would send it no longer exists.
    EXPECT_NE(config->engines->find(text_ref::literal("Late")), nullptr);
    EXPECT_EQ(changes, 0);
}
