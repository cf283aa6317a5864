// The platform's playback back-ends in the order the device chain tries them (the
// silent device, which ends every chain, is not among them), and the default output's
// own sample rate. Linux: ALSA alone (audio_backends_alsa.cpp). Windows: WASAPI,
// DirectSound, WaveOut (audio_backends_win32.cpp).
#pragma once

#include "framework/core/ref_counted.h"

namespace tessel {

class playback_device;

namespace audio_backends {

int32_t count();
// The back-end's name ("alsa_playback", "wasapi_playback" ...), null past the end.
const char* name(int32_t index);
// A new device; its constructor decides whether it is available.
strong_ref<playback_device> create(int32_t index);
// The default output endpoint's sample rate, or 0 when it cannot be read.
int32_t endpoint_rate();

}  // namespace audio_backends
}  // namespace tessel
