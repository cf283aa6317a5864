// libFuzzer target: arbitrary bytes through the inflater in every container, pushed to
// a sink and pulled in odd-sized pieces; the two ways must agree.
#include "framework/core/memory_stream.h"
#include "framework/io/inflate.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    int32_t format = data[0] % tessel::format_count;
    const uint8_t* body = data + 1;
    int32_t n = int32_t(size - 1);

    tessel::memory_stream source(body, n);
    tessel::memory_stream sink;
    tessel::inflate pushed(&source, &sink);
    pushed.set_format(format);
    // Both inflaters get the same size hint, taken from the input length, so the two runs differ
    // only in pushing versus pulling.
    pushed.set_known_size(uint32_t(n / 2));
    // Output is capped at 64 MiB, and the pull loop stops at the same amount.
    bool push_ok = pushed.process(int64_t(64) << 20);

    tessel::memory_stream source2(body, n);
    tessel::inflate pulled;
    pulled.set_format(format);
    pulled.set_known_size(uint32_t(n / 2));
    pulled.set_source(&source2, true);
    // 1021 bytes, an odd size, so the pieces fall at uneven offsets.
    uint8_t buffer[1021];
    int64_t total = 0;
    bool pull_ok = true;
    for (;;) {
        int32_t got = 0;
        pull_ok = pulled.read(buffer, int32_t(sizeof buffer), got);
        // Pulled bytes are compared only where the push produced output to compare them with.
        if (got > 0 && total + got <= sink.length() && std::memcmp(buffer, sink.data() + total, size_t(got)) != 0)
            std::abort();
        total += got;
        if (!pull_ok || got == 0 || total > (int64_t(64) << 20))
            break;
    }
    // Only when the push succeeded must the pull have finished with the same total.
    if (push_ok && (!pulled.is_done() || total != sink.length()))
        std::abort();
    return 0;
}
