#include "tests/check/tests/check_hash_test.h"

// Windows has no sha512sum; the known digests of the portable test carry the check.
std::string system_sha512(const std::string&, const std::string& fallback)
{
    return fallback;
}
