// Platform helpers of the deflate command tests.
#pragma once

#include <string>

// Whether Python's zlib decodes the compressed file to exactly the original one
// (window bits -15 raw, 15 zlib, 31 gzip): 1 yes, 0 no, -1 when the platform has no
// Python to ask.
int zlib_decodes(const std::string& original, const std::string& compressed, int window_bits);
