// libFuzzer target: any line read as EPD is refused cleanly or gives a sound position
// whose best and avoided moves can be asked about every legal move; the indexer's
// records each read or fail cleanly.
#include "chess/epd_record.h"
#include "chess/indexed_file.h"
#include "chess/tests/fuzz/fuzz_common.h"
#include "framework/core/memory_stream.h"

using namespace orvane;

namespace {

void check_record(const char* text, const char* end)
{
    epd_record record;
    tessel::string error;
    if (!record.parse(text, end, &error)) {
        fuzz::require(error.equals_cstr("invalid FEN") || error.equals_cstr("invalid token"));
        return;
    }
    fuzz::check_board(record.position);
    move_iterator it;
    it.init(record.position);
    for (move m; (m = it.next()) != 0;)
        record.is_solution(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::init_once();
    if (size > 1 << 16)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    check_record(text, text + size);

    auto source = tessel::memory_stream::from_data(data, int32_t(size));
    tessel::strong_ref<epd_file> file = tessel::make_ref<epd_file>();
    file->open_stream(source.get(), UINT64_MAX);
    fuzz::require(file->index());
    for (uint64_t i = 0; i < file->record_count(); ++i) {
        file_extent e = file->record_extent(i);
        fuzz::require(e.valid && e.offset + e.length <= int64_t(size));
        check_record(text + e.offset, text + e.offset + e.length);
    }
    return 0;
}
