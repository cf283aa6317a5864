// Helpers of the inflate, zip and stream tests: fixture files and whole-stream decoding.
#pragma once

#include "framework/core/array.h"

#include <string>

namespace tessel {
class stream;
}

// The bytes of a file under the test data folder; empty when it cannot be read.
std::string read_fixture(const std::string& name);

// Reads a stream to its end in pieces of `chunk` bytes (0: one byte at a time through
// read_byte). False when a read failed; `out` then holds what came before.
bool drain(tessel::stream& s, std::string& out, int chunk);

std::string to_string(const tessel::array<uint8_t>& bytes);
