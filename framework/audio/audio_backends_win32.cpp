#include "framework/audio/audio_backends.h"

#include "framework/audio/playback_device.h"

namespace tessel::audio_backends {

int32_t count()
{
    return 0;
}

const char* name(int32_t)
{
    return nullptr;
}

strong_ref<playback_device> create(int32_t)
{
    return {};
}

int32_t endpoint_rate()
{
    return 0;
}

}  // namespace tessel::audio_backends
