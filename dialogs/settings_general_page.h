// ui_general: the "General" page of the settings dialog. It edits general_config
// ("config/general.json"): move input, score orientation, sound and its volume, the
// material line, decision-time tracking and the engine load time-out. "Sound"
// switches the program's sound player at once, "White POV" has every window repaint
// and "Material info" tells every window that the style changed; the other settings
// are read when next needed. Main thread only.
#pragma once

#include "dialogs/settings_page.h"

namespace orvane {

struct general_config;

class ui_general : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_general", 4);

    explicit ui_general(const settings_page_context& c);
    ~ui_general() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_general"); }

    general_config* record = nullptr;       // one strong reference
    tessel::sound_player* sound = nullptr;  // one strong reference, or null

protected:
    void build_rows() override;
    void mark_record_dirty() override;
};

}  // namespace orvane
