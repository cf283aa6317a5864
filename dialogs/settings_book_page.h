// ui_book_settings: the "Book" page of the settings dialog. It edits the twenty
// opening-book sets of book_config ("config/book.json"): the book file (a polyglot
// ".bin" book, a PGN or an EPD file), the deepest ply taken from it, the randomness
// of a polyglot book's choice and whether tournaments take a PGN's or EPD's openings
// in order. The set buttons at the bottom choose the set shown and make it active.
//
// Which controls apply follows the file name: a name ending in ".bin" (any case)
// enables "Randomness:" and disables "Sequential", any other name the reverse.
// Picking a file with "..." sets a disabled control back to 0 (randomness 40 of a
// ".bin" book becomes 0 when a PGN is chosen), so a set never keeps a setting that its
// file cannot use. Every edit stores the shown set and marks the record dirty; the
// file, plies and randomness edits and a set change also call the record's on_changed,
// by which the main window reopens its book. "Sequential" does not.
// Main thread only.
#pragma once

#include "dialogs/settings_page.h"
#include "dialogs/settings_set_buttons.h"

namespace tessel {
class button;
class edit;
}  // namespace tessel

namespace orvane {

struct book_config;

class ui_book_settings : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_book_settings", 4);

    explicit ui_book_settings(const settings_page_context& c);
    ~ui_book_settings() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_book_settings"); }

    // Set `selected` := the controls; marks dirty. The active set stays.
    void store();
    // Enables the controls the file name allows.
    void update_enabling();
    // A set button: press it, make set i active, show it, notify.
    void select_set(int32_t i);
    // "...": the file dialog.
    void browse();
    // What accepting a path in the file dialog does: the text (relative to the
    // current folder when that is shorter), stored, the disabled values zeroed.
    void choose_file(const tessel::string& chosen);

    book_config* record = nullptr;  // one strong reference
    int32_t selected = 0;
    tessel::edit* file_edit = nullptr;
    tessel::button* browse_button = nullptr;
    tessel::spinbox* max_plies_spin = nullptr;
    tessel::spinbox* randomness_spin = nullptr;
    tessel::checkbox* sequential_check = nullptr;
    settings_set_buttons set_buttons;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    void load();
    void notify();
};

}  // namespace orvane
