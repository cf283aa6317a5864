// The running program's process id, which tells apart copies started together.
#pragma once
#include <cstdint>

uint32_t process_id();
