// libFuzzer target: arbitrary bytes parsed as a mood definition (chunk files are
// opened through the virtual file system and are mostly missing), then read.
#include "framework/audio/mood_player.h"
#include "framework/audio/sample_format.h"
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool core_up = [] {
        tessel::core_init();
        return true;
    }();
    (void)core_up;
    if (size > (1 << 16))
        return 0;
    tessel::memory_stream source(data, int32_t(size));
    tessel::strong_ref<tessel::mood_player> mood = tessel::make_ref<tessel::mood_player>();
    mood->set_seed(size);
    if (mood->load(source, tessel::string("*mood*"))) {
        int16_t buffer[2 * 600];
        int32_t got = 0;
        for (int i = 0; i < 4; ++i)
            mood->read(buffer, 600, 2, got, tessel::sample_int16);
    }
    return 0;
}
