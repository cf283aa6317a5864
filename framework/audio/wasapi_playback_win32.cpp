/*
 * Plays sound through the default WASAPI render endpoint in shared, event-driven mode. The
 * constructor finds the endpoint, activates an IAudioClient and creates an auto-reset event. open
 * builds a 16-bit PCM extensible format with the mix format's channel count at the requested rate,
 * initializes the client, primes its buffer with silence, starts it and launches a mixing thread
 * running run. run waits on the event and fills the free part of the buffer through mix_callback,
 * spreading the stereo fill over the device's channels. close stops the thread, then the client,
 * and swaps in a fresh client; lock_ guards info_, which run copies once when it starts.
 */
#include "framework/audio/windows_playback.h"

#include "framework/core/config_var.h"
#include "framework/core/logger.h"
#include "framework/core/profile_zone.h"
#include "framework/core/scratch_arena.h"
#include "framework/core/thread.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <cstring>

namespace tessel {

namespace {

// KSDATAFORMAT_SUBTYPE_PCM.
const GUID subtype_pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The class keeps its COM pointers as void*; these helpers cast them back to the interface each
// call needs.
IMMDevice* endpoint_of(void* p)
{
    return static_cast<IMMDevice*>(p);
}
IAudioClient* client_of(void* p)
{
    return static_cast<IAudioClient*>(p);
}
IAudioRenderClient* render_of(void* p)
{
    return static_cast<IAudioRenderClient*>(p);
}

// Releases and nulls the pointer, so a second close or the destructor after close finds nothing
// left to release.
template <class T>
void release_com(void*& p)
{
    if (p) {
        static_cast<T*>(p)->Release();
        p = nullptr;
    }
}

}  // namespace

wasapi_playback::wasapi_playback()
{
    available_ = true;
    // Called before any early return, so the unconditional CoUninitialize in the destructor
    // balances it on every path.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The config variable switches WASAPI off before any device lookup; the tests set it through
    // set_no_wasapi.
    if (s_no_wasapi.value() != 0) {
        available_ = false;
        return;
    }
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator)))) {
        log_printf("failed to create multimedia device enumerator");
        available_ = false;
        return;
    }
    IMMDevice* device = nullptr;
    HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    // The enumerator is needed only to find the default endpoint.
    enumerator->Release();
    if (FAILED(hr)) {
        log_printf("failed to get default WASAPI audio endpoint");
        available_ = false;
        return;
    }
    endpoint_ = device;
    if (!activate()) {
        available_ = false;
        return;
    }
    // Auto-reset and initially unsignalled; if creation fails, event_ stays null and open refuses.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

// Stores a newly activated client in client_; a caller replacing a client must release the old one
// first, as close does.
bool wasapi_playback::activate()
{
    IAudioClient* client = nullptr;
    if (FAILED(endpoint_of(endpoint_)->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                                reinterpret_cast<void**>(&client)))) {
        log_printf("failed to activate WASAPI device");
        return false;
    }
    client_ = client;
    return true;
}

wasapi_playback::~wasapi_playback()
{
    // close comes first because it uses client_; it also activates a fresh client, which the next
    // line releases.
    close();
    release_com<IAudioClient>(client_);
    release_com<IMMDevice>(endpoint_);
    if (event_)
        CloseHandle(event_);
    CoUninitialize();
}

uint64_t wasapi_playback::mixing_thread_id() const
{
    return thread_ ? thread_->os_id() : 0;
}

bool wasapi_playback::open(int32_t rate, int32_t channels, float buffer_seconds)
{
    // Every open starts from the closed state, which is what lets the tests open the same object
    // twice at different rates.
    close();
    if (!available_ || !client_ || !event_)
        return false;
    {
        mutex::lock hold(lock_);
        info_.clear();
        info_.name = "wasapi_playback";
        info_.set_rate(rate);
        info_.channels = 2;  // the fill is always stereo; the copy below maps it to the device
        info_.buffer_length = buffer_seconds;
    }
    IAudioClient* client = client_of(client_);
    // Logs, tears down whatever was built so far through close (which also reactivates a clean
    // client) and returns false.
    auto fail = [this](const char* message) {
        log_printf("%s", message);
        close();
        return false;
    };
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(client->GetMixFormat(&mix)) || !mix)
        return fail("failed to get WASAPI client mix format");
    const int32_t c = mix->nChannels;
    const DWORD mix_rate = mix->nSamplesPerSec;
    device_channels_ = c;

    WAVEFORMATEXTENSIBLE format;
    std::memset(&format, 0, sizeof format);
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = WORD(c);
    format.Format.nSamplesPerSec = DWORD(rate);
    format.Format.wBitsPerSample = 16;
    format.Format.nBlockAlign = WORD(2 * c);
    format.Format.nAvgBytesPerSec = DWORD(2 * c * rate);
    // 22 is the size of the WAVEFORMATEXTENSIBLE fields that follow WAVEFORMATEX.
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = 16;
    // Sets the lowest c bits, e.g. 0x3 for stereo; the c >= 32 case avoids a shift by the full
    // width of the type.
    format.dwChannelMask = c >= 32 ? 0xffffffffu : (1u << c) - 1;
    format.SubFormat = subtype_pcm;

    REFERENCE_TIME period = 0;
    HRESULT hr = client->GetDevicePeriod(&period, nullptr);
    const double period_ms = double(period) / 10000.0;
    // The period comes in 100 ns units: a 10 ms period at 48000 Hz gives a quantum of 480 frames.
    const double quantum = double(rate) * period_ms / 1000.0;
    log_printf("WASAPI: default device period: %0.1lf ms => buffer quantum %0.0lf", period_ms, quantum);
    if (SUCCEEDED(hr)) {
        DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
        // Without this flag a shared-mode stream must run at the mix rate; with it, 44100 Hz can
        // be played on a 48000 Hz endpoint.
        if (DWORD(rate) != mix_rate)
            flags |= AUDCLNT_STREAMFLAGS_RATEADJUST;
        // Period plus requested buffer in 100 ns units, rounded up to a multiple of 100; e.g. a
        // 100000 period and 0.05 s give 600000, and duration = max(200000, 600000) = 60 ms. If
        // GetDevicePeriod failed, Initialize is skipped and that failure ends open.
        REFERENCE_TIME wanted = ((period + REFERENCE_TIME(double(buffer_seconds) * 1e7)) + 99) / 100 * 100;
        REFERENCE_TIME duration = 2 * period > wanted ? 2 * period : wanted;
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0,
                                reinterpret_cast<WAVEFORMATEX*>(&format), nullptr);
    }
    // The mix format is freed on the success and the failure path alike.
    CoTaskMemFree(mix);
    if (FAILED(hr))
        return fail("failed to initialize WASAPI audio client with desired format");
    UINT32 frames = 0;
    if (FAILED(client->GetBufferSize(&frames)))
        return fail("failed to get WASAPI audio client buffer size");
    buffer_frames_ = int32_t(frames);
    {
        mutex::lock hold(lock_);
        // Reports the buffer minus one quantum: 2880 frames at 48000 Hz with a 480-frame quantum
        // gives 0.05 s.
        info_.buffer_length = float((double(frames) - quantum) / double(rate));
    }
    if (FAILED(client->SetEventHandle(static_cast<HANDLE>(event_))))
        return fail("failed to set WASAPI audio client event handle");
    IAudioRenderClient* render = nullptr;
    if (FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))))
        return fail("failed to get WASAPI render client");
    render_ = render;
    BYTE* data = nullptr;
    // The whole buffer is taken and handed back marked silent, so the stream starts on zeros
    // before the first event.
    if (FAILED(render->GetBuffer(frames, &data)))
        return fail("failed to get WASAPI render buffer");
    if (FAILED(render->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT)))
        return fail("failed to release WASAPI render buffer");

    if (FAILED(client->Start()))
        return fail("failed to start WASAPI audio client");
    // started_ is set before the thread starts, so if the thread cannot start, fail's close still
    // stops and resets the client.
    started_ = true;
    delegate<void(thread&)> run;
    run.bind_method<&wasapi_playback::run>(this);
    thread_ = start_mixing_thread(run, 1);
    if (!thread_)
        return fail("failed to start WASAPI audio client");
    return true;
}

bool wasapi_playback::close()
{
    // The stop is raised first and the event signalled next, so run wakes from its INFINITE wait,
    // sees the stop and exits before the join; without the SetEvent the join could wait on a
    // thread that is never woken.
    if (thread_) {
        thread_->raise_stop();
        if (event_)
            SetEvent(static_cast<HANDLE>(event_));
        thread::stop_and_destroy(thread_);
        thread_ = nullptr;
    }
    if (started_) {
        client_of(client_)->Stop();
        client_of(client_)->Reset();
        started_ = false;
    }
    release_com<IAudioRenderClient>(render_);
    // A client initialised once cannot be initialised again: a fresh one lets a later
    // open choose its format anew.
    if (client_ && endpoint_) {
        release_com<IAudioClient>(client_);
        activate();
    }
    // Cleared last, so get_info reports an empty name once close returns, which the tests check.
    mutex::lock hold(lock_);
    info_.clear();
    return true;
}

void wasapi_playback::run(thread& t)
{
    // The mixing thread joins the multithreaded apartment itself; initialization in the
    // constructor covers only the creating thread.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A copy taken once, so the loop reads no shared state under lock_ while it runs.
    const device_info info = get_info();
    IAudioClient* client = client_of(client_);
    IAudioRenderClient* render = render_of(render_);
    const int32_t c = device_channels_;
    while (!t.stop_requested()) {
        {
            profile_zone zone(1, "wait for event");
            WaitForSingleObject(static_cast<HANDLE>(event_), INFINITE);
        }
        // A wake caused by close's SetEvent must not touch the client, which close stops right
        // after the join.
        if (t.stop_requested())
            break;
        UINT32 padding = 0;
        if (FAILED(client->GetCurrentPadding(&padding)))
            continue;
        // Frames not yet queued: the buffer size minus the padding still waiting to be played.
        const int32_t free = buffer_frames_ - int32_t(padding);
        BYTE* data = nullptr;
        if (free <= 0 || FAILED(render->GetBuffer(UINT32(free), &data)))
            continue;
        int16_t* out = reinterpret_cast<int16_t*>(data);
        // A stereo device takes the fill directly; any other count gets the fill in scratch
        // memory, with left and right copied into the first two channels of each frame and the
        // rest left zero by the memset. A mono device gets the left channel only, and if the
        // scratch allocation fails the buffer goes out silent.
        if (c == 2) {
            mix_callback(out, free, info);
        } else if (c > 0) {
            std::memset(out, 0, size_t(free) * size_t(c) * 2);
            int16_t* stereo = static_cast<int16_t*>(scratch_realloc(nullptr, size_t(free) * 4, 16));
            if (stereo) {
                mix_callback(stereo, free, info);
                for (int32_t i = 0; i < free; ++i) {
                    out[size_t(i) * size_t(c)] = stereo[2 * i];
                    if (c > 1)
                        out[size_t(i) * size_t(c) + 1] = stereo[2 * i + 1];
                }
                scratch_free(stereo, 16);
            }
        }
        // Each buffer taken with GetBuffer is handed back with the same frame count.
        render->ReleaseBuffer(UINT32(free), 0);
    }
    CoUninitialize();
}

}  // namespace tessel
