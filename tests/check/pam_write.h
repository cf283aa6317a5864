// Writing images as Netpbm PAM (P7) files, the output of the drawing commands.
#pragma once

namespace tessel {
class image;
}

namespace check {

// Rows top first, 8 bits per sample: TUPLTYPE RGB (alpha dropped) or RGB_ALPHA. False
// when the file cannot be written.
bool write_pam(const char* name, const tessel::image& img, bool with_alpha);

}  // namespace check
