/*
 * Reads fixture files from the ORVANE_TEST_DATA directory and turns them into images or
 * comparisons. fixture_bytes loads a whole file, read_fixture hands those bytes to a reader
 * through a memory stream, and compare_with_reference checks an image against an RGBA byte file.
 */
#include "framework/graphics/tests/image_fixture.h"

#include "framework/core/memory_stream.h"

#include <cstdio>
#include <fstream>
#include <iterator>

std::string fixture_path(const std::string& name) { return std::string(ORVANE_TEST_DATA) + "/" + name; }

std::vector<uint8_t> fixture_bytes(const std::string& name)
{
    std::ifstream in(fixture_path(name), std::ios::binary);
    // An unopened file yields no bytes, so callers see an empty vector rather than an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool read_fixture(reader_fn reader, const std::string& name, tessel::image& out)
{
    std::vector<uint8_t> bytes = fixture_bytes(name);
    // A missing or empty file fails here without calling the reader.
    if (bytes.empty())
        return false;
    tessel::memory_stream source(bytes.data(), int32_t(bytes.size()));
    return reader(source, out);
}

std::string compare_with_reference(const tessel::image& img, const std::string& name)
{
    std::vector<uint8_t> ref = fixture_bytes(name + ".rgba");
    if (ref.empty())
        return "no reference " + name + ".rgba";
    if (ref.size() != size_t(img.width) * img.height * 4)
        return "size differs from the reference: " + std::to_string(img.width) + " x " + std::to_string(img.height);
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            const uint8_t* r = &ref[(size_t(y) * img.width + x) * 4];
            // Reference bytes come as R, G, B, A and are packed as ARGB to match the image word;
            // 10, 20, 30, 255 gives 0xFF0A141E.
            uint32_t want = uint32_t(r[3]) << 24 | uint32_t(r[0]) << 16 | uint32_t(r[1]) << 8 | r[2];
            uint32_t got = img.row(y)[x];
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%d, %d): %08X, reference %08X", x, y, got, want);
                return text;
            }
        }
    }
    return "";
}
