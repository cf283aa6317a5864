// libFuzzer target: arbitrary bytes opened as a zip archive; every member is opened
// (plain and cloned, without keys and with a password) and read to its end.
#include "framework/core/memory_stream.h"
#include "framework/io/zip_archive.h"
#include "framework/io/zip_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    tessel::memory_stream source(data, int32_t(size));
    tessel::zip_archive archive;
    if (!archive.open_stream(&source, false))
        return 0;
    tessel::zip_keys keys("pw", -1);
    uint8_t buffer[4096];
    for (int32_t i = 0; i < archive.entry_count() && i < 64; ++i) {
        const tessel::zip_entry* e = archive.entry(i);
        tessel::zip_name_is_safe(e->name);
        for (int variant = 0; variant < 2; ++variant) {
            tessel::stream* m = variant == 0 ? archive.open_member(e->name, nullptr)
                                             : archive.open_member_cloned(e->name, &keys);
            if (!m)
                continue;
            tessel::strong_ref<tessel::stream> held(m);
            int64_t total = 0;
            int32_t got = 0;
            while (m->read(buffer, int32_t(sizeof buffer), got) && got > 0 && total < (int64_t(16) << 20))
                total += got;
        }
    }
    return 0;
}
