// clipboard_paste: what a pasted text is, and the main window's clipboard work
// (pasting, copying, automatic pasting; main_layout members in clipboard_paste.cpp).
//
// A text whose first line is a position board::set_fen accepts is a FEN: one line of
// it sets the position, several lines are EPD records that the tab's EPD list indexes
// (the first also sets the position). Any other text goes to the tab's PGN list, whose
// reader reports what it cannot read.
#pragma once

#include "framework/core/text_ref.h"

namespace orvane {

enum class paste_kind {
    empty,      // nothing to paste
    fen,        // one position
    epd_lines,  // several lines starting with a position
    pgn,        // anything else
};

paste_kind classify_paste(tessel::text_ref text);

// The first line of the text (without its line break), where a FEN is looked for.
tessel::text_ref first_line(tessel::text_ref text);

}  // namespace orvane
