/*
 * Keeps the audio layer's start count and registry, and walks the device chain, which is the
 * platform's back-ends or, in tests, the set factory. choose_device and open_device both keep the
 * device they last tried in devices[0], so it stays alive until it is replaced or the registry is
 * freed.
 */
#include "framework/audio/audio_layer.h"

#include "framework/audio/audio_backends.h"
#include "framework/audio/mix_kernels.h"
#include "framework/audio/null_playback.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"

#include <atomic>
#include <cstring>

namespace tessel {

namespace {

std::atomic<int32_t> g_layer_count{0};
audio_device_registry* g_registry = nullptr;
audio_device_factory g_test_factory = nullptr;
int32_t g_test_count = 0;

int32_t chain_count()
{
    return g_test_factory ? g_test_count : audio_backends::count();
}

strong_ref<playback_device> chain_create(int32_t index)
{
    return g_test_factory ? g_test_factory(index) : audio_backends::create(index);
}

}  // namespace

void audio_init()
{
    if (g_layer_count.fetch_add(1) != 0)
        return;
    core_init();
    mix_build_pan_table();
    g_registry = new audio_device_registry();
    log_printf("audio initialized");
}

void audio_shutdown()
{
    int32_t left = g_layer_count.fetch_sub(1) - 1;
    if (left > 0)
        return;
    // A shutdown without a matching init puts the count back to 0 and does nothing.
    if (left < 0) {
        g_layer_count.fetch_add(1);
        return;
    }
    log_printf("shutting down audio");
    delete g_registry;
    g_registry = nullptr;
    core_shutdown();
}

bool audio_is_up()
{
    return g_layer_count.load() > 0;
}

int32_t audio_endpoint_sample_rate(int32_t lo, int32_t hi)
{
    const int32_t top = hi > lo ? hi : lo;
    const int32_t rate = audio_backends::endpoint_rate();
    // For lo 44100 and hi 48000, a rate of 96000 gives 48000, while 22050 or an unknown 0 gives
    // 44100.
    if (rate <= 0 || rate < lo)
        return lo;
    return rate > top ? top : rate;
}

audio_device_registry* audio_device_registry::instance()
{
    return g_registry;
}

void audio_device_registry::set_chain(audio_device_factory factory, int32_t count)
{
    g_test_factory = factory;
    g_test_count = factory ? count : 0;
}

strong_ref<playback_device> audio_device_registry::choose_device()
{
    const int32_t n = chain_count();
    for (int32_t i = 0; i < n; ++i) {
        // Each try replaces the unavailable device before it in devices[0].
        devices[0] = chain_create(i);
        if (devices[0] && devices[0]->is_available())
            return devices[0];
    }
    devices[0] = make_ref<null_playback>();
    return devices[0];
}

strong_ref<playback_device> audio_device_registry::open_device(int32_t rate, int32_t channels, float seconds,
                                                               const char* only)
{
    const int32_t n = chain_count();
    for (int32_t i = 0; i < n; ++i) {
        // With the platform chain the name is checked before anything is built; devices from a
        // test factory must be made before their names are known.
        if (only && !g_test_factory && std::strcmp(only, audio_backends::name(i)) != 0)
            continue;
        strong_ref<playback_device> d = chain_create(i);
        if (!d)
            continue;
        if (only && std::strcmp(only, d->backend_name()) != 0)
            continue;
        devices[0] = d;
        if (!d->is_available())
            continue;
        if (d->open(rate, channels, seconds))
            return d;
        log_printf("failed to open %s", d->backend_name());
        d->close();
    }
    // A named back-end that did not open gives null; only "null_playback" or no name at all falls
    // through to the silent device.
    if (only && std::strcmp(only, "null_playback") != 0) {
        devices[0].reset();
        return {};
    }
    strong_ref<playback_device> silent = make_ref<null_playback>();
    devices[0] = silent;
    // The silent device is returned even when its open fails.
    if (!silent->open(rate, channels, seconds))
        log_printf("failed to open %s", silent->backend_name());
    return silent;
}

}  // namespace tessel
