/*
 * Windows millisecond clock from timeGetTime; standard output is switched to binary mode.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#include <mmsystem.h>

#include "engine/clock.h"

uint32_t millisecond_clock() { return timeGetTime(); }

void console_io_init() { _setmode(_fileno(stdout), _O_BINARY); }
