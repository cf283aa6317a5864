// The Windows back-ends, tried in this order by the device chain:
//   wasapi_playback      WASAPI in shared mode, event driven; unavailable when the
//                        configuration variable s_no_wasapi is not 0.
//   directsound_playback a looping DirectSound buffer of two halves, polled every
//                        millisecond; "dsound.dll" is loaded at run time.
//   waveout_playback     two WaveOut buffers. The driver's completion callback only
//                        counts the buffer and signals an event: waveOut calls are not
//                        allowed there (they may deadlock), so the refill runs on the
//                        device's own "audio mixing" thread.
// Each one's thread calls playback_device::mix_callback. Built on Windows only
// (*_win32.cpp); the handles are kept as plain pointers so this header needs no
// Windows headers.
#pragma once

#include "framework/audio/playback_device.h"

#include <atomic>

namespace tessel {

class dynamic_library;
class thread;

class wasapi_playback : public playback_device {
public:
    wasapi_playback();
    ~wasapi_playback() override;
    bool open(int32_t rate, int32_t channels, float buffer_seconds) override;
    bool close() override;
    const char* backend_name() const override { return "wasapi_playback"; }

    int32_t device_channels() const { return device_channels_; }
    uint64_t mixing_thread_id() const;

private:
    void run(thread& t);
    bool activate();

    void* endpoint_ = nullptr;       // IMMDevice
    void* client_ = nullptr;         // IAudioClient
    void* render_ = nullptr;         // IAudioRenderClient
    void* event_ = nullptr;          // auto-reset event
    int32_t buffer_frames_ = 0;
    int32_t device_channels_ = 0;
    bool started_ = false;
    thread* thread_ = nullptr;
};

class directsound_playback : public playback_device {
public:
    directsound_playback();
    ~directsound_playback() override;
    bool open(int32_t rate, int32_t channels, float buffer_seconds) override;
    bool close() override;
    const char* backend_name() const override { return "directsound_playback"; }

    int32_t frames_per_half() const { return frames_per_half_; }
    uint64_t mixing_thread_id() const;

private:
    void run(thread& t);

    dynamic_library* library_ = nullptr;
    void* sound_ = nullptr;   // IDirectSound8
    void* buffer_ = nullptr;  // IDirectSoundBuffer
    int32_t frames_per_half_ = 0;
    int32_t bytes_per_frame_ = 0;
    thread* thread_ = nullptr;
};

class waveout_playback : public playback_device {
public:
    waveout_playback();
    ~waveout_playback() override;
    bool open(int32_t rate, int32_t channels, float buffer_seconds) override;
    bool close() override;
    const char* backend_name() const override { return "waveout_playback"; }

    int32_t frames_per_buffer() const { return frames_; }
    uint64_t mixing_thread_id() const;

    // The driver's completion callback (any thread).
    void buffer_done(void* header);

private:
    void run(thread& t);

    void* handle_ = nullptr;  // HWAVEOUT
    void* headers_ = nullptr;  // two WAVEHDR
    int16_t* buffers_[2] = {nullptr, nullptr};
    void* event_ = nullptr;
    int32_t frames_ = 0;
    int32_t bytes_per_frame_ = 0;
    std::atomic<int32_t> queued_{0};
    std::atomic<int32_t> closing_{0};
    std::atomic<int32_t> returned_[2] = {{0}, {0}};
    thread* thread_ = nullptr;
};

}  // namespace tessel
