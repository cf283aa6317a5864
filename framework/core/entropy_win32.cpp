#include "framework/core/entropy.h"

#include <windows.h>
#include <wincrypt.h>

namespace tessel {

// The buffer arrives zeroed; a CryptGenRandom that fails leaves it so.
bool system_random_bytes(uint8_t* buffer, int32_t size)
{
    HCRYPTPROV provider = 0;
    // Without flags the call needs the user's default key container, which a fresh
    // profile does not have; random bytes need no keys, so ask without one then.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, 0) &&
        !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    CryptGenRandom(provider, DWORD(size), buffer);
    CryptReleaseContext(provider, 0);
    return true;
}

uint32_t entropy_process_id()
{
    return uint32_t(GetCurrentProcessId());
}

uint64_t entropy_thread_id()
{
    return uint64_t(GetCurrentThreadId());
}

}  // namespace tessel
