// The "Book/TB" page of the main window: the shared opening book of the active book
// set (reopened whenever the book settings change) and the book view that lists the
// current tab's book moves or tablebase verdicts. Activating a row plays its move on
// the current tab's board as a user's move (a book move when it came from the book).
#include "app_shell/main_layout.h"

#include "chess/opening_source.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "framework/core/main_thread_queue.h"
#include "framework/ui/layout.h"
#include "framework/ui/tab_dock.h"
#include "games/game_controller.h"
#include "views/ui_board.h"
#include "views/ui_book.h"

using namespace tessel;

namespace orvane {

void main_layout::build_book_view()
{
    if (book_view || !results_dock || results_dock->tabs.count == 0 || !results_dock->get_page_area())
        return;
    book_view = make_ref<ui_book>(&own_book);
    if (!book_view)
        return;
    if (!results_dock->get_page_area()->add(book_view.get(), size_weight(1.0f))) {
        book_view.reset();
        return;
    }
    results_dock->add_page_widget(book_view.get(), results_dock->tabs.data[0]);
    book_view->row_activated.bind_lambda([this](int32_t m, bool from_book) {
        game_controller* tab = current_tab.get();
        ui_board* b = current_board();
        if (tab && b && tab->position.is_legal(move(m)))
            b->play_move(move(m), from_book ? 1 : 0, nullptr);
    });
    if (config && config->book)
        config->book->on_changed.bind_lambda([this] { reload_book(); });
    reload_book();
}

void main_layout::reload_book()
{
    own_book.reset();
    if (config && config->book) {
        const book_config& books = *config->book;
        const int32_t active = books.active_set >= 0 && books.active_set < book_config::set_count ? books.active_set : 0;
        const book_set& set = books.sets[active];
        if (!set.filename.is_empty()) {
            if (!book_cache)
                book_cache = std::make_unique<opening_source_cache>();
            own_book = book_cache->get(set.filename.c_str(), set.max_plies, set.randomness);
        }
    }
    if (own_book) {
        // A book that loads in the background shows its moves once it is loaded (the
        // event comes from the loading thread).
        weak_ref self(this);
        own_book->on_loaded.bind_lambda([self](void*) mutable {
            main_thread_post(main_thread_callable([self]() mutable {
                if (strong_ref<main_layout> ml = self.lock_as<main_layout>())
                    ml->show_book_position();
            }));
        });
    }
    show_book_position();
}

void main_layout::show_book_position()
{
    if (book_view && current_tab)
        book_view->set_position(current_tab->position);
}

}  // namespace orvane
