// Basic definitions every framework file may include: fixed-width integers and the
// debug assertion. Kept tiny on purpose: this header is included everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef NDEBUG
#define TESSEL_ASSERT(cond) ((void)0)
#else
namespace tessel {
[[noreturn]] void assert_failed(const char* cond, const char* file, int line);
}
#define TESSEL_ASSERT(cond) ((cond) ? (void)0 : ::tessel::assert_failed(#cond, __FILE__, __LINE__))
#endif
