/*
 * Builds a font holding the given face and slant, with the other settings left at their defaults.
 */
#include "framework/ui/font.h"

namespace tessel {

strong_ref<font> font::make(const strong_ref<font_face>& face, double slant)
{
    strong_ref<font> f = make_ref<font>();
    f->face = face;
    f->settings.slant = slant;
    return f;
}

}  // namespace tessel
