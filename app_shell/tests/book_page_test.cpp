// The main window's "Book/TB" page: the active book set's book is opened at the build
// and again when the book settings change; the page lists the current tab's book
// moves, follows a set position, and an activated row is played on the tab's board.
#include "configuration/book_config.h"
#include "chess/opening_source.h"
#include "games/game_controller.h"
#include "framework/core/thread.h"
#include "games/tournament.h"
#include "shell_window.h"
#include "views/ui_book.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;
using shell_test::shell_window;

TEST(book_page, follows_the_book_settings_and_the_current_position)
{
    shell_window s;
    ui_book* view = s.layout->book_view.get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->row_count(), 0);  // no book in the default set

    s.folder.put("two.pgn", "[Result \"*\"]\n\n1. e4 e5 *\n\n[Result \"*\"]\n\n1. d4 d5 *\n");
    book_config& books = *s.config->book;
    books.active_set = 0;
    books.sets[0].filename = string((s.folder.dir() + "/two.pgn").c_str());
    books.on_changed();
    ASSERT_NE(s.layout->own_book.get(), nullptr);
    // The book loads in the background and shows when it is loaded.
    for (int i = 0; i < 6000 && view->row_count() == 0; ++i) {  // a generous bound: 30 s and more
        s.frames(1);
        thread::sleep(5);
    }
    EXPECT_EQ(view->row_count(), 2);

    // A set position after 1. e4: the book knows one answer.
    ASSERT_TRUE(s.layout->paste_fen(string("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")));
    EXPECT_EQ(view->row_count(), 1);
    view->on_row_activated(0);
    s.frames(2);
    game_controller* tab = s.layout->current_tab.get();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->position.side, white);
    EXPECT_EQ(view->row_count(), 0);  // out of the book after 1... e5

    // A set without a file drops the book.
    books.sets[0].filename = string();
    books.on_changed();
    EXPECT_EQ(s.layout->own_book.get(), nullptr);
}
