/*
 * Plays 16-bit PCM through DirectSound, which is loaded from dsound.dll at run time, so a missing
 * library only leaves the device unavailable. open makes one looping buffer of two halves, zeroes
 * it, starts a mixing thread and then starts playback. The thread polls the play cursor every
 * millisecond and, whenever the cursor enters the other half, fills the idle half through
 * mix_callback. close stops the thread before releasing the buffer, since the thread uses the raw
 * buffer pointer. Device info is read and written under lock_.
 */
#include "framework/audio/windows_playback.h"

#include "framework/core/dynamic_library.h"
#include "framework/core/logger.h"
#include "framework/core/thread.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

namespace tessel {

namespace {

using create_fn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND8*, LPUNKNOWN);

constexpr HRESULT buffer_lost = HRESULT(0x88780096);

IDirectSound8* sound_of(void* p)
{
    return static_cast<IDirectSound8*>(p);
}
IDirectSoundBuffer* buffer_of(void* p)
{
    return static_cast<IDirectSoundBuffer*>(p);
}

void CALLBACK ignore_wave_message(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Block align is the bytes of one frame: stereo at 44100 Hz gives 4 bytes per frame and 176400
// bytes per second.
WAVEFORMATEX pcm16_format(int32_t rate, int32_t channels)
{
    WAVEFORMATEX f;
    std::memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(2 * channels);
    f.nAvgBytesPerSec = f.nBlockAlign * DWORD(rate);
    f.cbSize = 0;
    return f;
}

// The wave mapper at full volume and normal pitch: its settings also apply to what
// DirectSound plays on some systems.
void waveout_reset_mapper_volume(int32_t rate, int32_t channels)
{
    WAVEFORMATEX f = pcm16_format(rate, channels);
    HWAVEOUT h = nullptr;
    // A direct open is tried first and a converted one second. If both fail, the mapper is left as
    // it is.
    if (waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&ignore_wave_message), 0,
                    CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT) != MMSYSERR_NOERROR &&
        waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&ignore_wave_message), 0, CALLBACK_FUNCTION) !=
            MMSYSERR_NOERROR)
        return;
    waveOutSetPitch(h, 0x10000);
    waveOutSetVolume(h, 0xFFFFFFFF);
    waveOutClose(h);
}

}  // namespace

directsound_playback::directsound_playback()
{
    library_ = new dynamic_library();
    available_ = library_->load("dsound.dll");
    create_fn create = reinterpret_cast<create_fn>(library_->get_proc("DirectSoundCreate8"));
    IDirectSound8* sound = nullptr;
    // Any failure releases what was made and leaves sound_ null, so open refuses later calls.
    if (!create || FAILED(create(nullptr, &sound, nullptr)) || !sound ||
        FAILED(sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY))) {
        if (sound)
            sound->Release();
        library_->free();
        available_ = false;
        return;
    }
    sound_ = sound;
}

directsound_playback::~directsound_playback()
{
    close();
    if (sound_)
        sound_of(sound_)->Release();
    sound_ = nullptr;
    if (library_) {
        library_->free();
        delete library_;
    }
}

uint64_t directsound_playback::mixing_thread_id() const
{
    return thread_ ? thread_->os_id() : 0;
}

bool directsound_playback::open(int32_t rate, int32_t channels, float buffer_seconds)
{
    if (!sound_ || (channels != 1 && channels != 2))
        return false;
    // Closing first drops any previous buffer and thread.
    close();
    {
        mutex::lock hold(lock_);
        info_.clear();
        info_.name = "directsound_playback";
        info_.set_rate(rate);
        info_.channels = channels;
        info_.buffer_length = buffer_seconds;
    }
    WAVEFORMATEX format = pcm16_format(rate, channels);
    waveout_reset_mapper_volume(rate, channels);
    // Each half holds buffer_seconds of frames, truncated. For example, 0.05 s at 44100 Hz is 2205
    // frames, giving a stereo buffer of 2 x 2205 x 4 = 17640 bytes. buffer_length is rewritten
    // below to the truncated length.
    frames_per_half_ = int32_t(double(buffer_seconds) * double(rate));
    bytes_per_frame_ = 2 * channels;
    if (frames_per_half_ <= 0) {
        close();
        return false;
    }
    {
        mutex::lock hold(lock_);
        info_.buffer_length = float(double(frames_per_half_) / double(rate));
    }
    DSBUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = DWORD(2 * frames_per_half_ * bytes_per_frame_);
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(sound_of(sound_)->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) {
        close();
        return false;
    }
    buffer_ = buffer;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // The whole buffer is zeroed so the first pass plays silence until the thread has filled a
    // half.
    if (FAILED(buffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
        close();
        return false;
    }
    std::memset(part1, 0, bytes1);
    if (part2)
        std::memset(part2, 0, bytes2);
    buffer->Unlock(part1, bytes1, part2, bytes2);

    delegate<void(thread&)> run;
    run.bind_method<&directsound_playback::run>(this);
    // The thread starts before playback, so it is already polling when the cursor begins to move.
    // Every failure path goes through close, which releases the buffer and clears info.
    thread_ = start_mixing_thread(run, 1);
    if (!thread_) {
        close();
        return false;
    }
    if (FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        close();
        return false;
    }
    log_printf("DirectSound playback initialized, latency = %0.0f ms", double(get_info().buffer_length) * 1000.0);
    return true;
}

bool directsound_playback::close()
{
    if (!sound_)
        return false;
    if (thread_) {
        thread::stop_and_destroy(thread_);
        thread_ = nullptr;
    }
    if (buffer_) {
        buffer_of(buffer_)->Stop();
        buffer_of(buffer_)->Release();
        buffer_ = nullptr;
    }
    mutex::lock hold(lock_);
    info_.clear();
    return true;
}

void directsound_playback::run(thread& t)
{
    const device_info info = get_info();
    IDirectSoundBuffer* buffer = buffer_of(buffer_);
    const DWORD half = DWORD(frames_per_half_ * bytes_per_frame_);
    // -1 matches neither half, so the first successful poll fills a half at once.
    int last_half = -1;
    while (!t.stop_requested()) {
        thread::sleep(1);
        DWORD play = 0, write = 0;
        if (FAILED(buffer->GetCurrentPosition(&play, &write)))
            continue;
        // With half = 8820 bytes, a play cursor at 10000 gives h = 1, so the first half (offset 0)
        // is filled.
        const int h = play >= half ? 1 : 0;
        if (h == last_half)
            continue;
        last_half = h;
        // Fill the half that is not playing.
        const DWORD offset = h == 1 ? 0 : half;
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0, bytes2 = 0;
        HRESULT hr = buffer->Lock(offset, half, &part1, &bytes1, &part2, &bytes2, 0);
        // A lost buffer is restored and the lock is tried once more.
        if (hr == buffer_lost) {
            buffer->Restore();
            hr = buffer->Lock(offset, half, &part1, &bytes1, &part2, &bytes2, 0);
        }
        if (FAILED(hr))
            continue;
        // Frames per part are its bytes divided by the frame size. A second part is handled in
        // case the locked region wraps past the buffer end.
        mix_callback(static_cast<int16_t*>(part1), int32_t(bytes1) / bytes_per_frame_, info);
        if (part2 && bytes2 > 0)
            mix_callback(static_cast<int16_t*>(part2), int32_t(bytes2) / bytes_per_frame_, info);
        buffer->Unlock(part1, bytes1, part2, bytes2);
    }
}

}  // namespace tessel
