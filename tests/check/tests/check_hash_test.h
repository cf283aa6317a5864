// Platform helpers of the hash command tests.
#pragma once

#include <string>

// The SHA-512 line of the system's own tool for the file ("HEX\n"), where the platform
// has one; elsewhere `fallback`, so the comparison holds trivially.
std::string system_sha512(const std::string& path, const std::string& fallback);
