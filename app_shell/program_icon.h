// The program's icon as pixels, for window systems that take the picture itself
// (_NET_WM_ICON on X11); Windows loads the same picture from icon resource 100.
#pragma once

#include <cstdint>

namespace orvane {

constexpr int32_t program_icon_size = 32;
// Rows top first, 0xAARRGGBB.
extern const uint32_t program_icon_pixels[program_icon_size * program_icon_size];

}  // namespace orvane
