/*
 * Lists the Windows back-ends in chain order and reads the default render endpoint's own rate from
 * its property store. name and create use the same index order, 0 to 2, and both return null
 * outside it.
 */
#include "framework/audio/audio_backends.h"

#include "framework/audio/windows_playback.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>
#include <mmreg.h>
#include <mmsystem.h>

namespace tessel::audio_backends {

namespace {

// PKEY_AudioEngine_DeviceFormat: the endpoint's own format, a wave format blob.
const PROPERTYKEY device_format_key = {
    {0xf19f064d, 0x082c, 0x4e27, {0xbc, 0x73, 0x68, 0x82, 0xa1, 0xbb, 0x8e, 0x4c}}, 0};

const char* const names[] = {"wasapi_playback", "directsound_playback", "waveout_playback"};

}  // namespace

int32_t count()
{
    return 3;
}

const char* name(int32_t index)
{
    return index >= 0 && index < 3 ? names[index] : nullptr;
}

strong_ref<playback_device> create(int32_t index)
{
    switch (index) {
    case 0:
        return make_ref<wasapi_playback>();
    case 1:
        return make_ref<directsound_playback>();
    case 2:
        return make_ref<waveout_playback>();
    default:
        return {};
    }
}

int32_t endpoint_rate()
{
    // COM is set up for this call alone and released at the end; a failure, such as a thread
    // already in another apartment mode, gives 0.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 0;
    int32_t rate = 0;
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    IPropertyStore* store = nullptr;
    // Each step runs only when the one before it succeeded; the releases below free whatever was
    // obtained.
    if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                   reinterpret_cast<void**>(&enumerator))) &&
        SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &device)) &&
        SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // The blob must hold a whole WAVEFORMATEX before its rate field is read.
        if (SUCCEEDED(store->GetValue(device_format_key, &value)) && value.vt == VT_BLOB &&
            value.blob.cbSize >= sizeof(WAVEFORMATEX) && value.blob.pBlobData)
            rate = int32_t(reinterpret_cast<const WAVEFORMATEX*>(value.blob.pBlobData)->nSamplesPerSec);
        PropVariantClear(&value);
    }
    if (store)
        store->Release();
    if (device)
        device->Release();
    if (enumerator)
        enumerator->Release();
    CoUninitialize();
    return rate;
}

}  // namespace tessel::audio_backends
