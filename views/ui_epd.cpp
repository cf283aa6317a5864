#include "views/ui_epd.h"

#include "chess/epd_record.h"
#include "chess/indexed_file.h"

namespace orvane {

using namespace tessel;

namespace {

constexpr list_column epd_columns[5] = {
    {"#", 1, 0, 0}, {"id", 4, 1, 0}, {"bm", 2, 1, 1}, {"am", 2, 1, 1}, {"record", 8, 0, 0},
};

}  // namespace

ui_epd::ui_epd() : ui_record_list(epd_columns, 5) {}

strong_ref<indexed_file> ui_epd::make_reader() const { return make_ref<epd_file>(); }

void ui_epd::read_entry(const char* begin, const char* end, int32_t* ids)
{
    // Absent operations show empty: "?" only for an operand that is literally "?".
    epd_record r;
    r.parse(begin, end, nullptr);
    ids[0] = intern(r.id.view());
    ids[1] = intern(r.bm.view());
    ids[2] = intern(r.am.view());
    // The whole line as stored, without its line break.
    const char* e = end;
    while (e > begin && (e[-1] == '\n' || e[-1] == '\r'))
        --e;
    ids[3] = intern(r.line.is_empty() ? text_ref::from_range(begin, e) : r.line.view());
}

}  // namespace orvane
