// ui_epd: the records of an EPD file (or of pasted EPD text): record number, the
// "id", "bm" and "am" operands and the record's whole text, which the filter also
// searches, so a piece of a FEN finds its records. The list itself is ui_record_list.
#pragma once

#include "views/ui_record_list.h"

namespace orvane {

class ui_epd : public ui_record_list {
public:
    TESSEL_POOLED_CLASS("ui_epd", 8);

    ui_epd();

protected:
    tessel::strong_ref<indexed_file> make_reader() const override;
    void read_entry(const char* begin, const char* end, int32_t* ids) override;
};

}  // namespace orvane
