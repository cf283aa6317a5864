// The audio layer: its reference-counted start-up and shutdown, the choice of the
// output device and of the output rate.
//
// audio_init takes a reference; the first one starts the core, builds the mixer's pan
// table and creates the device registry. audio_shutdown drops one; the last frees the
// registry, which releases the devices it keeps (closing them), and stops the core.
//
// The device chain: the platform's back-ends in order (audio_backends.h), then the
// silent device. A back-end counts when its constructor finds its service AND it
// opens: a failed open is logged ("failed to open %s") and the next one is tried, so
// a machine whose sound service refuses the format still gets the silent device
// rather than no device at all.
#pragma once

#include "framework/core/ref_counted.h"

namespace tessel {

class playback_device;

void audio_init();
void audio_shutdown();
bool audio_is_up();

// The default output endpoint's rate clamped to lo..max(lo, hi); lo when unknown.
int32_t audio_endpoint_sample_rate(int32_t lo, int32_t hi);

// Makes one device of the chain (tests replace the platform's back-ends).
using audio_device_factory = strong_ref<playback_device> (*)(int32_t index);

class audio_device_registry {
public:
    // Null while the layer is down.
    static audio_device_registry* instance();

    // The first available back-end, else the silent device; kept in the registry.
    strong_ref<playback_device> choose_device();
    // The first back-end that is available and opens with these parameters, else the
    // silent device, opened. With `only` (a back-end name), that back-end alone (or
    // the silent device for "null_playback"); null when it does not open.
    strong_ref<playback_device> open_device(int32_t rate, int32_t channels, float seconds, const char* only);

    // Tests: a chain of `count` devices from `factory` in place of the platform's;
    // a null factory restores the platform's chain.
    static void set_chain(audio_device_factory factory, int32_t count);

    strong_ref<playback_device> devices[3];
};

}  // namespace tessel
