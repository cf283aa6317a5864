// ui_pgn: the games of a PGN file (or of pasted PGN text): game number, White,
// Black, Result, Date, Round, Event and Site; "UTCDate" wins over "Date". The list
// itself is ui_record_list.
#pragma once

#include "views/ui_record_list.h"

namespace orvane {

class ui_pgn : public ui_record_list {
public:
    TESSEL_POOLED_CLASS("ui_pgn", 8);

    ui_pgn();
    // Indexes the text on the calling thread; rows arrive with the next frames.
    bool load_text(const tessel::string& text) { return start(nullptr, &text, true); }

protected:
    tessel::strong_ref<indexed_file> make_reader() const override;
    void read_entry(const char* begin, const char* end, int32_t* ids) override;
    void display_text(int32_t column, std::string& text) const override;
};

}  // namespace orvane
