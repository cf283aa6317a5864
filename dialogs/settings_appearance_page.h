// ui_appearance: the "Appearance" page of the settings dialog. It edits
// appearance_config ("config/appearance.json"): UI scale and theme, board theme and
// texture, piece set and scale, the arrow, coordinate and board-drawing switches, the
// game overview's boards per row and the move list and engine-name styles; it shows
// the language without letting it change. Every change applies at once (a repaint, a
// relayout, a new theme or board colours, a reloaded piece set or texture) and marks
// the record dirty.
//
// The choices of the combo boxes are the names the record found installed. The piece
// set and UI scale combo boxes select the record's row after their handlers are bound,
// so building the page reloads the piece set once, stores the UI scale again and marks
// the record dirty; the other combo boxes select silently.
//
// Four notifications, empty until the dialog moves the main window's handlers in, run
// after the page stored players_above_board, white_engine_above, show_engine_logos and
// multipv_arrows. Main thread only.
#pragma once

#include "dialogs/settings_page.h"

namespace orvane {

struct appearance_config;

class ui_appearance : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_appearance", 4);

    explicit ui_appearance(const settings_page_context& c);
    ~ui_appearance() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_appearance"); }

    // The record's board colour set (made with the default colours when the name has
    // none) as the current theme's four board colours, then a style change.
    void apply_board_colors();

    tessel::delegate<void()> on_players_above_board;
    tessel::delegate<void()> on_white_engine_above;
    tessel::delegate<void()> on_show_engine_logos;
    tessel::delegate<void()> on_multipv_arrows;

    appearance_config* record = nullptr;  // one strong reference
    tessel::checkbox* secondary_arrows_box = nullptr;  // enabled while "Analysis arrows" is on
    tessel::combobox* scale_choice = nullptr;
    tessel::combobox* ui_theme_choice = nullptr;
    tessel::combobox* board_theme_choice = nullptr;
    tessel::combobox* texture_choice = nullptr;
    tessel::combobox* piece_set_choice = nullptr;
    tessel::combobox* language_choice = nullptr;

protected:
    void build_rows() override;
    void mark_record_dirty() override;

private:
    void repaint();
    void relayout();
    // A combo box of names with its label; the row whose text is `current` selected
    // (none when no row has it), silently unless `select_after_bind`.
    tessel::combobox* add_names(const char* label, const tessel::array<tessel::string>& names,
                                const tessel::string& current, bool select_after_bind,
                                tessel::delegate<void(const tessel::string&)> chosen);
};

}  // namespace orvane
