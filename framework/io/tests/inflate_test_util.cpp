/*
 * Loads test fixture files into strings and reads streams to their end, either in pieces or one
 * byte at a time.
 */
#include "framework/io/tests/inflate_test_util.h"

#include "framework/core/stream.h"

#include <cstdio>

std::string read_fixture(const std::string& name)
{
    std::string bytes;
    // Binary mode keeps the fixture bytes unchanged; a file that cannot be opened gives an empty
    // string.
    FILE* f = std::fopen((std::string(ORVANE_TEST_DATA) + "/" + name).c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
}

bool drain(tessel::stream& s, std::string& out, int chunk)
{
    out.clear();
    if (chunk == 0) {
        // Byte mode cannot tell the end of the stream from an error: it stops at the first
        // negative value and always reports success.
        for (int b; (b = s.read_byte()) >= 0;)
            out.push_back(char(b));
        return true;
    }
    std::string buffer(size_t(chunk), '\0');
    for (;;) {
        int32_t got = 0;
        bool ok = s.read(buffer.data(), chunk, got);
        out.append(buffer.data(), size_t(got));
        if (!ok)
            return false;
        if (got == 0)
            return true;
    }
}

std::string to_string(const tessel::array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data), size_t(bytes.count));
}
