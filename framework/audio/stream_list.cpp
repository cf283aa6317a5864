/*
 * Keeps a locked array of stream references for the audio fill and can run a thread that decodes
 * into every stream. Control calls (add, remove, fade, pause) take the lock; read does not, and
 * relies on the caller holding lock(). The decoder thread copies the list under the lock, decodes
 * outside it and sleeps one block time between passes. set_rate stops that thread, and it must be
 * started again afterwards.
 */
#include "framework/audio/stream_list.h"

namespace tessel {

stream_list::stream_list() = default;

stream_list::~stream_list()
{
    // The decoder thread runs decoder_loop on this object, so it is joined before the list goes
    // away.
    stop_decoder();
    mutex::lock hold(lock_);
    streams_.clear();
}

int32_t stream_list::add(strong_ref<audio_stream> s)
{
    if (!s)
        return -1;
    mutex::lock hold(lock_);
    return streams_.push(s);
}

bool stream_list::remove(int32_t index)
{
    mutex::lock hold(lock_);
    if (index < 0 || index >= streams_.count)
        return false;
    streams_.remove_at(index);
    return true;
}

int32_t stream_list::count()
{
    mutex::lock hold(lock_);
    return streams_.count;
}

strong_ref<audio_stream> stream_list::at(int32_t index)
{
    mutex::lock hold(lock_);
    if (index < 0 || index >= streams_.count)
        return {};
    return streams_[index];
}

bool stream_list::fade(int32_t index, float target, int32_t frames)
{
    mutex::lock hold(lock_);
    if (index < 0 || index >= streams_.count)
        return false;
    streams_[index]->fade_to(target, frames);
    return true;
}

bool stream_list::set_paused(int32_t index, bool paused)
{
    mutex::lock hold(lock_);
    if (index < 0 || index >= streams_.count)
        return false;
    streams_[index]->paused.store(paused);
    return true;
}

int32_t stream_list::read(int32_t index, int16_t* out, int32_t n, float& volume, int32_t& kind)
{
    if (index < 0 || index >= streams_.count)
        return -1;
    audio_stream* s = streams_[index].get();
    volume = s->volume;
    kind = s->kind;
    return s->read(out, n);
}

void stream_list::set_rate(int32_t rate)
{
    if (rate > 0) {
        stop_decoder();
        // Ceiling of rate/256: 44100 gives 173, the default, and 48000 gives 188. A rate of 0 or
        // below is stored without touching the decoder or the block count, and start_decoder then
        // refuses to start.
        blocks_per_second_ = (rate + 255) / 256;
    }
    rate_ = rate;
}

int32_t stream_list::decode_all()
{
    // The list is copied under the lock and decoded outside it, so the fill never
    // waits for a file read.
    array<strong_ref<audio_stream>> streams;
    {
        mutex::lock hold(lock_);
        streams.assign(streams_.data, streams_.count);
    }
    int32_t written = 0;
    for (strong_ref<audio_stream>& s : streams)
        written += s->decode(rate_);
    return written;
}

void stream_list::decoder_loop(thread& t)
{
    // Computed once per thread start. At 173 blocks per second, 1000/173 gives 5 ms; above 1000
    // blocks per second the quotient is 0, and the loop sleeps 1 ms instead.
    const uint32_t pause = blocks_per_second_ > 0 ? 1000u / uint32_t(blocks_per_second_) : 5u;
    while (!t.stop_requested()) {
        decode_all();
        thread::sleep(pause > 0 ? pause : 1);
    }
}

bool stream_list::start_decoder()
{
    if (decoder_ || rate_ <= 0)
        return false;
    strong_ref<thread> t = make_ref<thread>();
    if (!t)
        return false;
    t->set_name("audio stream decoder");
    t->run_callable.bind_method<&stream_list::decoder_loop>(this);
    if (!t->start())
        return false;
    decoder_ = t;
    return true;
}

void stream_list::stop_decoder()
{
    if (!decoder_)
        return;
    decoder_->raise_stop();
    decoder_->join();
    decoder_.reset();
}

}  // namespace tessel
