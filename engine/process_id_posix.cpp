/*
 * Returns the POSIX process id from getpid, cast to 32 bits.
 */
#include <unistd.h>

#include "engine/process_id.h"

uint32_t process_id() { return (uint32_t)getpid(); }
