#include "framework/audio/alsa_playback.h"
#include "framework/audio/audio_backends.h"

namespace tessel::audio_backends {

int32_t count()
{
    return 1;
}

const char* name(int32_t index)
{
    return index == 0 ? "alsa_playback" : nullptr;
}

strong_ref<playback_device> create(int32_t index)
{
    if (index != 0)
        return {};
    return make_ref<alsa_playback>();
}

// ALSA's plug layer converts any rate, so there is no endpoint format to ask.
int32_t endpoint_rate()
{
    return 0;
}

}  // namespace tessel::audio_backends
