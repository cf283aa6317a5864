// libFuzzer target: arbitrary bytes compressed at any level and in any container, in
// writes of a size the input picks, then inflated again; the bytes must come back and
// the output must not depend on the write sizes.
#include "framework/core/memory_stream.h"
#include "framework/io/deflate.h"
#include "framework/io/inflate.h"

#include <cstdlib>
#include <cstring>

namespace {

bool compress(const uint8_t* data, int32_t n, int32_t level, int32_t format, int32_t piece,
              tessel::memory_stream& sink)
{
    tessel::deflate d;
    d.set_sink(&sink);
    d.set_format(format);
    d.set_level(level);
    for (int32_t at = 0; at < n; at += piece) {
        int32_t taken = 0;
        int32_t count = n - at < piece ? n - at : piece;
        if (!d.write(data + at, count, taken) || taken != count)
            return false;
    }
    return d.finish_stream();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 19))
        return 0;
    int32_t level = data[0] % 12;
    int32_t format = (data[0] / 12) % 5;  // the containers with a complete end
    int32_t piece = 1 + data[1] * 301;
    const uint8_t* body = data + 2;
    int32_t n = int32_t(size - 2);

    tessel::memory_stream whole;
    tessel::memory_stream split;
    if (!compress(body, n, level, format, n > 0 ? n : 1, whole) || !compress(body, n, level, format, piece, split))
        std::abort();
    if (whole.length() != split.length() || std::memcmp(whole.data(), split.data(), size_t(whole.length())) != 0)
        std::abort();

    tessel::memory_stream source(whole.data(), whole.length());
    tessel::memory_stream out;
    tessel::inflate back(&source, &out);
    back.set_format(format == tessel::format_raw_crc32 ? tessel::format_raw : format);
    if (!back.process() || out.length() != n || (n > 0 && std::memcmp(out.data(), body, size_t(n)) != 0))
        std::abort();
    return 0;
}
