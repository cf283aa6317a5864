// ui_paths: the "Paths" page of the settings dialog. It edits path_config
// ("config/paths.json"): where the engine dialogs start browsing, the Syzygy tablebase
// folder and the tournaments' output folder. Each row has an edit and a "..." button
// that opens the folder browser ("Select folder:").
//
// An edit stores its text when it commits (Enter, or leaving it after a change): the
// text in the normal path form ('/' separators, repeated separators and dot segments
// folded, no trailing '/', quotes and blanks around it dropped), the empty text as the
// empty path. The edit keeps the text as typed. After the Syzygy row stores, the
// record's syzygy_changed notification runs (the main window reloads the tablebases
// from the new folder, or frees them for the empty path). No folder is checked for
// existence here; the tablebase loader reports one it cannot use. Confirming the
// folder browser fills the edit and stores as a commit does.
//
// Main thread only.
#pragma once

#include "dialogs/settings_page.h"

namespace tessel {
class button;
class edit;
}  // namespace tessel

namespace orvane {

struct path_config;

class ui_paths : public settings_page {
public:
    TESSEL_POOLED_CLASS("ui_paths", 4);

    explicit ui_paths(const settings_page_context& c);
    ~ui_paths() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_paths"); }

    // Row 0 engine path, 1 Syzygy path, 2 tournament path.
    void commit(int32_t row);
    // The "..." button of a row: the folder browser over this page's window.
    void browse(int32_t row);

    path_config* record = nullptr;  // one strong reference
    tessel::edit* edits[3] = {nullptr, nullptr, nullptr};
    tessel::button* browse_buttons[3] = {nullptr, nullptr, nullptr};

protected:
    void build_rows() override;
    void mark_record_dirty() override;
};

}  // namespace orvane
