// libFuzzer target: the line splitter, fed the input in blocks whose sizes come from
// the input, delivers exactly the non-empty lines between CR and LF bytes, each cut
// at the line cap, and never an unfinished last line.
#include "engines/engine_process.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t block = size_t(data[0]) + 1;
    data += 1;
    size -= 1;
    std::vector<std::string> got;
    engine_process p(false);
    p.line_received.bind_lambda([&got](tessel::text_ref line, bool) {
        if (line.length <= 0 || line.text[line.length] != '\0')
            std::abort();
        got.emplace_back(line.text, size_t(line.length));
    });
    for (size_t at = 0; at < size; at += block)
        p.split(data + at, int32_t(size - at < block ? size - at : block), 0);

    std::vector<std::string> expected;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\n' || c == '\r') {
            if (!line.empty())
                expected.push_back(line.substr(0, size_t(engine_process::max_line_bytes)));
            line.clear();
        } else {
            line += c;
        }
    }
    if (got != expected)
        std::abort();
    return 0;
}
