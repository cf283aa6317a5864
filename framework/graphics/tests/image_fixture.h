// Loading of the reader fixtures under tests/data: the image files and the RGBA
// references that Pillow decoded from them (make_fixtures.py).
#pragma once

#include "framework/graphics/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {
class stream;
}

std::string fixture_path(const std::string& name);
std::vector<uint8_t> fixture_bytes(const std::string& name);

// Decodes the fixture through `reader` from a memory stream.
using reader_fn = bool (*)(tessel::stream& source, tessel::image& destination);
bool read_fixture(reader_fn reader, const std::string& name, tessel::image& out);

// Empty when the image equals the reference NAME.rgba pixel for pixel, else a text
// naming the first difference.
std::string compare_with_reference(const tessel::image& img, const std::string& name);
