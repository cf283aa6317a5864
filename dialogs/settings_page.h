// settings_page: the base of the pages of the settings dialog (ui_settings). A page
// edits fields of one configuration record in place: every control starts from its
// field and, when the user changes it, stores the new value into the field, marks the
// record dirty (the record writes its file 10 seconds after the last change, or at
// exit) and, where the page says so, applies the change at once. A page never reads
// or writes a file itself, and building it writes nothing.
//
// Writing a page:
//   - derive from settings_page, take the references it needs in the constructor
//     (settings_page already holds one strong reference to the config_set) and
//     override mark_record_dirty() with the record's own mark_dirty();
//   - override build_rows() and add the rows top to bottom as the user sees them with
//     add_row() and the control helpers below; each helper creates its control with
//     the field's current value (clamped into the control's range, while the field
//     keeps its own value until the user edits it) before it binds the handler, so
//     building raises no change;
//   - the handlers store: a check box 1 when checked, else 0; an integral spin box
//     the value rounded half away from zero (the spin box has already clamped it and
//     cut any fraction off); a real spin box the value as it is; a combo box the index
//     of the chosen row. Each then calls mark_record_dirty() and the `after` delegate
//     it was given.
//
// Adding a page to the dialog: put its maker into the table of settings_dialog.cpp in
// the row of its name (the rows without a page show an empty settings_page); a page
// that reports changes to the main window gets the dialog's delegate moved into it in
// ui_settings::wire_pages().
//
// Main thread only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/layout.h"
#include "framework/ui/widget.h"

namespace tessel {
class checkbox;
class combobox;
class label;
class scheduler;
class spinbox;
struct sound_player;
}  // namespace tessel

namespace orvane {

struct config_set;

// What the settings dialog gives every page it makes. The page takes its own strong
// references; the scheduler is not owned.
struct settings_page_context {
    config_set* config = nullptr;
    tessel::sound_player* sound = nullptr;
    tessel::scheduler* scheduler = nullptr;
};

// The stored form of a spin box's value: rounded half away from zero, within int32.
int32_t settings_round(double value);

class settings_page : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("settings_page", 16);

    // Takes one strong reference to the set (null: a page without a record).
    explicit settings_page(config_set* config);
    ~settings_page() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("settings_page"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;

    // Builds the page once: a horizontal root (spacing 4, margin 5) holding a column
    // (spacing 4, margin 5) whose rows sit at the top; a second call does nothing.
    void build();
    bool is_built() const { return root != nullptr; }

    config_set* config = nullptr;  // one strong reference
    tessel::layout* root = nullptr;

protected:
    // The page's rows, top to bottom.
    virtual void build_rows() {}
    // The record's deferred save.
    virtual void mark_record_dirty() {}

    // A row of `height` pixels under the previous one (horizontal, margin 0).
    tessel::layout& add_row(int32_t spacing = 4, float height = 20);
    // A vertical gap under the previous row.
    void add_gap(float height);
    // The column the rows go in (for pages that lay out blocks of their own).
    tessel::layout& column() { return *m_column; }
    // False when the page places its own free space (build then adds none below the
    // rows).
    bool trailing_space = true;

    tessel::label* add_label(tessel::layout& row, const char* text, float width = 160);
    tessel::checkbox* add_check(tessel::layout& row, const char* text, bool& field, tessel::size_spec size,
                                const char* tooltip = nullptr, tessel::delegate<void()> after = {});
    tessel::spinbox* add_int_spin(tessel::layout& row, int32_t& field, double min, double max,
                                  const char* suffix = nullptr, tessel::delegate<void()> after = {});
    tessel::spinbox* add_real_spin(tessel::layout& row, double& field, double min, double max,
                                   const char* suffix = nullptr, tessel::delegate<void()> after = {});
    // A combo box of plain rows; the field is the chosen row's index.
    tessel::combobox* add_combo(tessel::layout& row, const char* const* texts, int32_t count, int32_t& field,
                                tessel::delegate<void()> after = {});
    // A spin box (step 1, page step 10, unit scale 1) with the value shown clamped into
    // its range; no handler bound.
    tessel::spinbox* make_spin(tessel::layout& row, bool integer, double value, double min, double max,
                               const char* suffix);

private:
    tessel::layout* m_column = nullptr;
};

}  // namespace orvane
