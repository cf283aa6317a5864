// ui_engine_options: the list of one engine's options, a row each: the name on the left
// and a control that suits the option's kind on the right (button, combo box, check
// box, spin box, text edit, text edit with a folder button for the known tablebase
// path options). Names are listed case-insensitively sorted (sort_strings_nocase).
//
// Two uses:
//   - the engine details dialog edits its working entry: no engine, buttons disabled,
//     edits change only the entry's "value" members;
//   - the analysis board's "Engine options" window edits the entry copy of a running
//     engine: every change is also sent to the engine (engine_player::set_option), the
//     engine's own entry copy takes the edited option list (set_entry_options) and
//     on_option_changed is called with the option's name.
//
// The entry is not owned: the caller keeps it alive as long as the editor. After
// replacing the entry's options (detection, reset to defaults) the caller calls
// rebuild(). Main thread only.
#pragma once

#include "engines/engine_player.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class edit;
class layout;
class scrollbar;
}  // namespace tessel

namespace orvane {

struct engine_entry;

struct engine_options_params {
    engine_entry* entry = nullptr;                  // not owned
    tessel::strong_ref<engine_player> engine;       // running engine, or null
};

// The options whose text is a folder of tablebases; their rows get a "..." button.
bool is_path_option(tessel::text_ref name);

class ui_engine_options : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_engine_options", 8);

    explicit ui_engine_options(engine_options_params& p);
    ~ui_engine_options() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_engine_options"); }
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void on_mouse_wheel(double notches) override;

    void build();
    // Builds the rows again from the entry (after its options were replaced).
    void rebuild();
    // Stores a text into an option whose "value" is a string, and sends it to a running
    // engine. False, with nothing changed, when there is no such option or value.
    bool set_string_value(tessel::text_ref name, tessel::text_ref text);

    // The rows' pitch in pixels and the rows that fit into the editor's height.
    int32_t row_pitch() const;
    int32_t visible_rows() const;
    int32_t option_count() const;

    tessel::delegate<void(tessel::text_ref)> on_option_changed;
    engine_entry* entry = nullptr;
    tessel::strong_ref<engine_player> engine;
    tessel::widget* root = nullptr;
    tessel::scrollbar* scroll = nullptr;
    tessel::layout* names = nullptr;
    tessel::layout* editors = nullptr;

private:
    tessel::strong_ref<tessel::widget> make_editor(const tessel::string& name, const tessel::json_value& option);
    void on_button(const tessel::string& name);
    void on_check(const tessel::string& name, bool checked);
    void on_spin(const tessel::string& name, double x);
    void on_scroll(double position);
    void browse_folder(tessel::edit* field);
    // Sends the option's value to the running engine and tells the owner.
    void send(const tessel::string& name, const tessel::json_value& value);
};

}  // namespace orvane
