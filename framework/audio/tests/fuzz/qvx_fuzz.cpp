// libFuzzer target: arbitrary bytes opened as a qvx file and read to the end as int16
// stereo, then after a rewind as float and int24 mono.
#include "framework/audio/qvx_file.h"
#include "framework/audio/sample_format.h"
#include "framework/core/memory_stream.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    tessel::memory_stream source(data, int32_t(size));
    tessel::strong_ref<tessel::qvx_file> q = tessel::make_ref<tessel::qvx_file>();
    if (q->open(&source)) {
        std::vector<uint8_t> buffer(size_t(1000) * 2 * 4);
        int64_t total = 0;
        int32_t got = 0;
        while (q->read(buffer.data(), 1000, 2, got, tessel::sample_int16) && got > 0 && total < 4000000)
            total += got;
        q->duration();
        if (q->rewind()) {
            for (int32_t format : {tessel::sample_float, tessel::sample_int24}) {
                total = 0;
                while (q->read(buffer.data(), 999, 1, got, format) && got > 0 && total < 4000000)
                    total += got;
            }
        }
    }
    q->close();
    return 0;
}
