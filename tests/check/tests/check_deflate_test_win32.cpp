/*
 * On Windows no Python is asked, so every call reports -1.
 */
#include "tests/check/tests/check_deflate_test.h"

int zlib_decodes(const std::string&, const std::string&, int)
{
    return -1;
}
