/*
 * Plays 16-bit PCM through WaveOut by cycling two buffers. open creates the event, the device and
 * the refill thread, then queues both silent buffers. When the driver finishes a buffer it calls
 * buffer_done, which lowers queued_, flags that buffer in returned_ and signals the event. run, on
 * the mixing thread, wakes on the event, refills each flagged buffer through mix_callback and
 * writes it again. close sets closing_ so returned buffers are no longer flagged, stops the thread
 * and waits for the driver to give back every queued buffer before freeing anything.
 */
#include "framework/audio/windows_playback.h"

#include "framework/core/logger.h"
#include "framework/core/thread.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// Shorter requests are raised to this: 0.02 s at 44100 Hz becomes 0.05 s, so frames_ is 2205.
constexpr float least_seconds = 0.05f;
constexpr uint32_t close_wait_ms = 2000;

WAVEHDR* header_at(void* headers, int i)
{
    return static_cast<WAVEHDR*>(headers) + i;
}

// The driver's thread: only bookkeeping and an event here. waveOut functions called
// from this callback may deadlock.
void CALLBACK wave_done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR)
{
    // Other messages, such as open and close notices, are ignored; instance is the this pointer
    // given to waveOutOpen.
    if (message == WOM_DONE)
        reinterpret_cast<waveout_playback*>(instance)->buffer_done(reinterpret_cast<void*>(header));
}

}  // namespace

waveout_playback::waveout_playback()
{
    // The headers start zeroed, so close can test dwFlags even if open never prepared them.
    headers_ = std::calloc(2, sizeof(WAVEHDR));
    available_ = headers_ != nullptr;
}

waveout_playback::~waveout_playback()
{
    close();
    std::free(headers_);
}

uint64_t waveout_playback::mixing_thread_id() const
{
    return thread_ ? thread_->os_id() : 0;
}

// A header that matches neither address is only counted. While closing, buffers are counted but
// not flagged, so run never queues them again.
void waveout_playback::buffer_done(void* header)
{
    queued_.fetch_sub(1);
    if (closing_.load() != 0)
        return;
    for (int i = 0; i < 2; ++i) {
        if (header == header_at(headers_, i)) {
            returned_[i].store(1);
            SetEvent(static_cast<HANDLE>(event_));
        }
    }
}

bool waveout_playback::open(int32_t rate, int32_t channels, float buffer_seconds)
{
    const float seconds = buffer_seconds > least_seconds ? buffer_seconds : least_seconds;
    if (channels != 1 && channels != 2)
        return false;
    // Any earlier device is released first, and each later failure calls close to undo partial
    // setup.
    close();
    if (!headers_ || rate < 1)
        return false;
    bytes_per_frame_ = 2 * channels;
    // For example, 0.1 s at 48000 Hz gives 4800 frames, 19200 bytes per buffer in stereo.
    frames_ = int32_t(double(seconds) * double(rate));
    if (frames_ <= 0)
        return false;
    {
        mutex::lock hold(lock_);
        info_.clear();
        info_.name = "waveout_playback";
        info_.set_rate(rate);
        info_.channels = channels;
        info_.buffer_length = float(double(frames_) / double(rate));
    }
    // Auto-reset event: signals may merge, so the per-buffer returned_ flags carry which buffers
    // need refilling.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event_) {
        close();
        return false;
    }
    WAVEFORMATEX f;
    std::memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(bytes_per_frame_);
    f.nAvgBytesPerSec = f.nBlockAlign * DWORD(rate);
    HWAVEOUT h = nullptr;
    // Direct output without conversion is tried first, then any output the mapper can offer.
    if (waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&wave_done), DWORD_PTR(this),
                    CALLBACK_FUNCTION | WAVE_FORMAT_DIRECT) != MMSYSERR_NOERROR &&
        waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&wave_done), DWORD_PTR(this), CALLBACK_FUNCTION) !=
            MMSYSERR_NOERROR) {
        close();
        return false;
    }
    handle_ = h;
    waveOutSetPitch(h, 0x10000);
    waveOutSetVolume(h, 0xFFFFFFFF);

    // The refill thread first, so a buffer that comes back at once finds it.
    delegate<void(thread&)> run;
    run.bind_method<&waveout_playback::run>(this);
    thread_ = start_mixing_thread(run, 1);
    if (!thread_) {
        close();
        return false;
    }
    // Both buffers start silent. A buffer that could not be allocated keeps a zeroed header and is
    // never written.
    for (int i = 0; i < 2; ++i) {
        buffers_[i] = static_cast<int16_t*>(std::calloc(size_t(frames_) * size_t(channels), sizeof(int16_t)));
        WAVEHDR* w = header_at(headers_, i);
        std::memset(w, 0, sizeof *w);
        if (!buffers_[i])
            continue;
        w->lpData = reinterpret_cast<LPSTR>(buffers_[i]);
        w->dwBufferLength = DWORD(bytes_per_frame_ * frames_);
        waveOutPrepareHeader(h, w, sizeof *w);
        // The count is raised before the write, since the completion callback may run before
        // waveOutWrite returns.
        queued_.fetch_add(1);
        if (waveOutWrite(h, w, sizeof *w) != MMSYSERR_NOERROR)
            queued_.fetch_sub(1);
    }
    log_printf("WaveOut playback initialized, latency=%0.0f ms", double(get_info().buffer_length) * 1000.0);
    if (buffer_seconds < least_seconds)
        log_printf("(note: buffer size limited to 50ms, WaveOut can't handle_ less than that)");
    return true;
}

bool waveout_playback::close()
{
    // Set first, so buffers returned during the reset below are not flagged for refilling.
    closing_.store(1);
    if (thread_) {
        thread_->raise_stop();
        // Wakes run at once instead of after its 100 ms timeout.
        SetEvent(static_cast<HANDLE>(event_));
        thread::stop_and_destroy(thread_);
        thread_ = nullptr;
    }
    if (handle_) {
        HWAVEOUT h = static_cast<HWAVEOUT>(handle_);
        // Returns the queued buffers at once instead of letting them play out.
        waveOutReset(h);
        // Waits in 1 ms sleeps, up to close_wait_ms, for the driver to return every queued buffer
        // before unpreparing the headers.
        for (uint32_t waited = 0; queued_.load() > 0 && waited < close_wait_ms; ++waited)
            thread::sleep(1);
        for (int i = 0; i < 2; ++i) {
            WAVEHDR* w = header_at(headers_, i);
            if (w->dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(h, w, sizeof *w);
        }
        waveOutClose(h);
        handle_ = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        std::free(buffers_[i]);
        buffers_[i] = nullptr;
        returned_[i].store(0);
    }
    if (event_) {
        CloseHandle(static_cast<HANDLE>(event_));
        event_ = nullptr;
    }
    // Reset so the next open starts from zero even if the wait above timed out.
    queued_.store(0);
    closing_.store(0);
    mutex::lock hold(lock_);
    info_.clear();
    return true;
}

void waveout_playback::run(thread& t)
{
    // open fills info_ before starting this thread, so one copy serves the whole run.
    const device_info info = get_info();
    HWAVEOUT h = static_cast<HWAVEOUT>(handle_);
    while (!t.stop_requested()) {
        WaitForSingleObject(static_cast<HANDLE>(event_), 100);
        for (int i = 0; i < 2 && !t.stop_requested() && closing_.load() == 0; ++i) {
            // exchange clears the flag as it reads it, so each return triggers one refill.
            if (returned_[i].exchange(0) == 0)
                continue;
            WAVEHDR* w = header_at(headers_, i);
            // The header is unprepared, reset and prepared again before it is refilled and
            // written.
            waveOutUnprepareHeader(h, w, sizeof *w);
            w->dwBufferLength = DWORD(bytes_per_frame_ * frames_);
            w->dwFlags = 0;
            w->lpData = reinterpret_cast<LPSTR>(buffers_[i]);
            waveOutPrepareHeader(h, w, sizeof *w);
            mix_callback(buffers_[i], frames_, info);
            queued_.fetch_add(1);
            if (waveOutWrite(h, w, sizeof *w) != MMSYSERR_NOERROR)
                queued_.fetch_sub(1);
        }
    }
}

}  // namespace tessel
