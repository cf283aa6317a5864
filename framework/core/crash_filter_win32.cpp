#include "framework/core/crash_filter.h"

#include <windows.h>

namespace tessel {

namespace {

LONG WINAPI crash_filter(EXCEPTION_POINTERS* pointers)
{
    char message[96];
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    crash_message_format(message, int(sizeof message), record ? uint32_t(record->ExceptionCode) : 0,
                         record ? uintptr_t(record->ExceptionAddress) : 0);
    MessageBoxA(nullptr, message, "app crash:", MB_OK | MB_ICONWARNING);
    // Go on searching: Windows' own handling then ends the process.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void crash_filter_install() { SetUnhandledExceptionFilter(crash_filter); }

}  // namespace tessel
