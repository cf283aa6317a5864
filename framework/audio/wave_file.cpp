/*
 * Reads and writes RIFF WAVE sound. On open, probe examines the head: data starting "qvx" is
 * handed to a qvx_file, other non-RIFF data to a mood_player when accept_mood_ allows, and RIFF
 * data is walked to its fmt chunk, which must describe 8, 16 or 24-bit PCM, 32-bit float, 4-bit
 * IMA ADPCM, or an extensible wrapper of PCM or float. read then pulls frames chunk by chunk: slnt
 * chunks add silence, and data chunks are converted by read_data or decoded one ADPCM block at a
 * time, with riff_left_ counting the RIFF bytes still unread. For writing, begin_write puts a
 * 44-byte header with zero sizes, write appends raw frames, and close rewinds and rewrites the
 * header with the final sizes; a nonzero format_tag marks a readable format.
 */
#include "framework/audio/wave_file.h"

#include "framework/audio/mood_player.h"
#include "framework/audio/qvx_file.h"
#include "framework/audio/sample_format.h"
#include "framework/core/stream.h"
#include "framework/core/string.h"

#include <cstring>

namespace tessel {

namespace {

// Bytes read into the conversion buffer at a time, so a caller's large request on a
// file of many channels never sizes the buffer beyond this (plus one frame).
constexpr int32_t pcm_piece_bytes = 65536;

// Bytes 1..15 of the KSDATAFORMAT_SUBTYPE GUIDs as stored; byte 0 is the format tag.
const uint8_t subformat_guid_tail[15] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian readers for the RIFF fields.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

wave_file::wave_file() = default;

wave_file::~wave_file()
{
    close();
    compressed_file.reset();
    mood.reset();
}

// Resets format and position state but keeps stream_ and the helper readers; close and rewind use
// it, rewind then probing again.
void wave_file::clear_fields()
{
    format_tag = 0;
    channels = 0;
    sample_rate = 0;
    byte_rate = 0;
    block_align = 0;
    bits_per_sample = 0;
    extra_size = 0;
    silence_left_ = 0;
    riff_left_ = 0;
    data_left_ = 0;
    data_odd_ = false;
    block_frames_used_ = 0;
    block_frames_ = 0;
    sample_kind_ = 0;
    frames_written_ = 0;
}

bool wave_file::open(stream* source)
{
    // Closing a file being written rewrites its header; if that fails, nothing new is opened.
    if (!close())
        return false;
    writing_ = false;
    stream_ = source;
    if (!stream_)
        return false;
    return probe();
}

bool wave_file::begin_write(stream* target, uint16_t tag, uint16_t channels_value, uint32_t rate, uint16_t bits)
{
    // Only PCM or float with whole-byte samples can be written.
    if (!close() || !target || channels_value == 0 || rate == 0 || bits == 0 || bits % 8 != 0 ||
        (tag != wave_tag_pcm && tag != wave_tag_float))
        return false;
    stream_ = target;
    format_tag = tag;
    channels = channels_value;
    sample_rate = rate;
    bits_per_sample = bits;
    // E.g. stereo 16-bit: block_align 4, and at 44100 Hz byte_rate 176400.
    block_align = uint16_t(channels_value * (bits / 8));
    byte_rate = rate * block_align;
    frames_written_ = 0;
    writing_ = true;
    // The header goes out now with zero sizes as a placeholder; close overwrites it once the frame
    // count is known.
    if (!write_header()) {
        close();
        return false;
    }
    return true;
}

bool wave_file::write(const void* frames, int32_t count)
{
    if (!writing_ || !stream_ || count < 0)
        return false;
    const int64_t bytes = int64_t(count) * block_align;
    // The RIFF sizes are 32 bits: refuse what would not fit in them.
    if (36 + (frames_written_ + count) * int64_t(block_align) > int64_t(0xffffffffu) || bytes > 0x7fffffff)
        return false;
    int32_t done = 0;
    // frames_written_ grows only after a complete write, so the final header counts only those.
    if (!stream_->write(frames, int32_t(bytes), done) || done != int32_t(bytes))
        return false;
    frames_written_ += count;
    return true;
}

bool wave_file::write_header()
{
    const uint32_t data_bytes = uint32_t(int64_t(block_align) * frames_written_);
    uint8_t h[44];
    auto put = [&h](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header: the remaining 36 header bytes
    // plus the data.
    put(4, 36 + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // A plain 16-byte fmt chunk with no extension.
    put(16, 16, 4);
    put(20, format_tag, 2);
    put(22, channels, 2);
    put(24, sample_rate, 4);
    put(28, byte_rate, 4);
    put(32, block_align, 2);
    put(34, bits_per_sample, 2);
    std::memcpy(h + 36, "data", 4);
    put(40, data_bytes, 4);
    int32_t done = 0;
    return stream_->write(h, 44, done) && done == 44;
}

bool wave_file::close()
{
    bool result = true;
    if (writing_ && stream_)
        result = stream_->rewind() && write_header() && stream_->flush();
    if (compressed_file)
        compressed_file->close();
    compressed_file.reset();
    mood.reset();
    stream_ = nullptr;
    writing_ = false;
    clear_fields();
    return result;
}

// RIFF chunks are padded to an even length; the pad byte is consumed only when the size was odd
// and RIFF bytes remain, so a missing pad at the very end is accepted.
bool wave_file::skip_pad(bool odd)
{
    if (!odd || riff_left_ <= 0)
        return true;
    if (!stream::skip(*stream_, 1))
        return false;
    riff_left_ -= 1;
    return true;
}

bool wave_file::probe()
{
    uint8_t head[12];
    if (!stream::read_exact(*stream_, head, 12))
        return false;
    if (std::memcmp(head, "RIFF", 4) != 0) {
        if (std::memcmp(head, "qvx", 3) == 0) {
            if (!compressed_file)
                compressed_file = make_ref<qvx_file>();
            // The qvx reader decodes from the start of the same stream, so the 12 bytes already
            // read must be given back.
            if (!stream_->rewind() || !compressed_file->open(stream_))
                return false;
            sample_rate = compressed_file->sample_rate();
            channels = uint16_t(compressed_file->channels());
            return true;
        }
        if (!accept_mood_)
            return false;
        if (!mood)
            mood = make_ref<mood_player>();
        bool loaded = stream_->rewind() && mood->load(*stream_, string("*mood*"));
        if (loaded) {
            sample_rate = uint32_t(mood->sample_rate());
            channels = uint16_t(mood->channels());
        }
        // The definition now lives in memory.
        stream_ = nullptr;
        return loaded;
    }
    if (std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size includes the 4-byte "WAVE" tag read above, so it is taken off here.
    riff_left_ = int64_t(le32(head + 4)) - 4;
    if (riff_left_ <= 0)
        return false;
    uint32_t size = 0;
    // Chunks before fmt are skipped along with their pads; e.g. a 25-byte chunk costs 8 + 25 + 1
    // bytes of riff_left_.
    for (;;) {
        uint8_t chunk[8];
        if (!stream::read_exact(*stream_, chunk, 8))
            return false;
        riff_left_ -= 8;
        if (riff_left_ < 0)
            return false;
        size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0)
            break;
        if (!stream::skip(*stream_, size))
            return false;
        riff_left_ -= size;
        if (riff_left_ > 0 && !skip_pad(size & 1))
            return false;
        if (riff_left_ <= 0)
            return false;
    }
    if (size < 16)
        return false;
    uint8_t fmt[18];
    // cbSize is read only when the chunk is long enough to hold it.
    const int32_t head_bytes = size >= 18 ? 18 : 16;
    if (!stream::read_exact(*stream_, fmt, head_bytes))
        return false;
    riff_left_ -= head_bytes;
    if (riff_left_ < 0)
        return false;
    format_tag = le16(fmt);
    channels = le16(fmt + 2);
    sample_rate = le32(fmt + 4);
    byte_rate = le32(fmt + 8);
    block_align = le16(fmt + 12);
    bits_per_sample = le16(fmt + 14);
    extra_size = head_bytes == 18 ? le16(fmt + 16) : 0;
    // Rates are ints everywhere behind this reader: one beyond them is no sound.
    if (sample_rate == 0 || sample_rate > INT32_MAX || channels == 0 || bits_per_sample == 0) {
        format_tag = 0;
        return false;
    }
    // Bytes of the fmt chunk still unread after the fixed fields; whatever lies beyond the
    // extension is skipped at the end.
    int64_t remaining = int64_t(size) - head_bytes;
    const uint16_t tag = format_tag;
    format_tag = 0;  // stays 0 until the format is accepted
    uint16_t resolved = tag;
    // The extension must hold the 22 extensible bytes; ext[6] starts the SubFormat GUID, its first
    // byte gives the underlying tag, and the other 15 must equal the table.
    if (tag == wave_tag_extensible) {
        if (extra_size < 22)
            return false;
        uint8_t ext[22];
        if (!stream::read_exact(*stream_, ext, 22))
            return false;
        riff_left_ -= 22;
        // What is left of cbSize after the extensible part is skipped by the generic skip below.
        extra_size = uint16_t(extra_size - 22);
        remaining -= 22;
        if (std::memcmp(ext + 7, subformat_guid_tail, 15) != 0)
            return false;
        if (ext[6] == wave_tag_pcm)
            resolved = wave_tag_pcm;
        else if (ext[6] == wave_tag_float)
            resolved = wave_tag_float;
        else
            return false;
    } else if (tag != wave_tag_pcm && tag != wave_tag_float && tag != wave_tag_ima_adpcm) {
        return false;
    }
    if (!stream::skip(*stream_, extra_size))
        return false;
    riff_left_ -= extra_size;
    remaining -= extra_size;
    if (riff_left_ < 0 || remaining < 0)
        return false;
    if (resolved == wave_tag_pcm) {
        if (bits_per_sample == 8)
            sample_kind_ = sample_uint8;
        else if (bits_per_sample == 16)
            sample_kind_ = sample_int16;
        else if (bits_per_sample == 24)
            sample_kind_ = sample_int24;
        else
            return false;
    } else if (resolved == wave_tag_float) {
        if (bits_per_sample != 32)
            return false;
        sample_kind_ = sample_float;
    } else {
        if (bits_per_sample != 4)
            return false;
        sample_kind_ = 0;
        adpcm_states_.resize(0);
        adpcm_states_.resize(channels);
        byte_buffer_.resize(block_align);
        // A block holds its header frame and 8 frames per 4 bytes of each channel.
        block_buffer_.resize((int32_t(block_align) / 4 / channels * 8 + 1) * channels);
    }
    // The rest of the fmt chunk and its pad are skipped so the stream stands at the next chunk
    // header.
    riff_left_ -= remaining;
    if (riff_left_ < 0)
        return false;
    if (!stream::skip(*stream_, remaining) || !skip_pad(size & 1))
        return false;
    // Only now is the format marked readable; every earlier failure leaves format_tag 0.
    format_tag = resolved;
    return true;
}

bool wave_file::read(void* out, int32_t frames, int32_t out_channels, int32_t& delivered, int32_t format)
{
    // Delegated formats keep their own position and ignore the RIFF state here.
    if (compressed_file)
        return compressed_file->read(out, frames, out_channels, delivered, format);
    if (mood)
        return mood->read(out, frames, out_channels, delivered, format);
    delivered = 0;
    // format_tag 0 means no accepted format: probing failed, a delegated reader failed, or the
    // file is closed.
    if (!stream_ || frames < 0 || out_channels < 1 || format_tag == 0)
        return false;
    if (frames == 0)
        return true;
    if (!out || format < sample_int8 || format > sample_float)
        return false;
    uint8_t* o = static_cast<uint8_t*>(out);
    const size_t frame_bytes = size_t(out_channels) * size_t(sample_bytes(format));
    // Silence is served first, then frames from the current data chunk or ADPCM block, and the
    // next chunk header is read when both run out. Reaching the end of the RIFF body returns true
    // with delivered possibly below the request.
    while (frames > 0) {
        if (silence_left_ > 0) {
            int32_t s = silence_left_ < frames ? int32_t(silence_left_) : frames;
            std::memset(o, 0, size_t(s) * frame_bytes);
            o += size_t(s) * frame_bytes;
            silence_left_ -= s;
            delivered += s;
            frames -= s;
            if (frames == 0)
                break;
        }
        if (data_left_ > 0 || block_frames_used_ < block_frames_) {
            if (!read_data(o, frames, out_channels, delivered, format))
                return false;
            if (frames == 0)
                break;
        }
        // With no RIFF bytes left, pending silence or decoded frames are still served before
        // reporting the end.
        if (riff_left_ == 0) {
            if (silence_left_ > 0 || data_left_ > 0 || block_frames_used_ < block_frames_)
                continue;
            return true;
        }
        if (!next_chunk())
            return false;
    }
    return true;
}

// Reads one chunk header. A slnt chunk adds its frame count to silence_left_ and is skipped; a
// data chunk only records its size and leaves the stream at its first byte, its bytes counted off
// riff_left_ as they are read; any other chunk is skipped with its pad.
bool wave_file::next_chunk()
{
    uint8_t chunk[8];
    if (!stream::read_exact(*stream_, chunk, 8))
        return false;
    riff_left_ -= 8;
    if (riff_left_ < 0)
        return false;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "slnt", 4) == 0) {
        uint8_t count[4];
        if (size < 4 || !stream::read_exact(*stream_, count, 4))
            return false;
        riff_left_ -= 4;
        silence_left_ += le32(count);
        if (!stream::skip(*stream_, int64_t(size) - 4))
            return false;
        riff_left_ -= int64_t(size) - 4;
        return riff_left_ >= 0 && skip_pad(size & 1);
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
        data_left_ += size;
        // Remembered so the pad byte is consumed after the chunk's last byte has been read.
        data_odd_ = (size & 1) != 0;
        if (size == 0)
            return true;
        return true;
    }
    if (!stream::skip(*stream_, size))
        return false;
    riff_left_ -= size;
    return riff_left_ >= 0 && skip_pad(size & 1);
}

bool wave_file::read_data(uint8_t*& out, int32_t& frames, int32_t out_channels, int32_t& delivered, int32_t format)
{
    const size_t out_frame_bytes = size_t(out_channels) * size_t(sample_bytes(format));
    if (format_tag != wave_tag_ima_adpcm) {
        // Bytes per input frame, e.g. 4 for 16-bit stereo.
        const int32_t b = bits_per_sample / 8 * channels;
        // When the stream layout equals the requested one, bytes go straight into out with no
        // conversion buffer.
        const bool direct = sample_kind_ == sample_int16 && format == sample_int16 && out_channels == channels;
        while (frames > 0 && data_left_ > 0) {
            // E.g. 65536 / 4 = 16384 frames per read for 16-bit stereo, and at least one frame
            // when a frame is wider than the piece.
            int32_t piece_frames = pcm_piece_bytes / b > 0 ? pcm_piece_bytes / b : 1;
            if (piece_frames > frames)
                piece_frames = frames;
            int64_t want = int64_t(b) * piece_frames;
            // Limited to what the chunk holds; trailing bytes of an incomplete frame are read but
            // produce no frame, since f rounds down.
            int32_t n = int32_t(want < data_left_ ? want : data_left_);
            uint8_t* target = out;
            if (!direct) {
                byte_buffer_.resize(n);
                target = byte_buffer_.data;
            }
            int32_t got = 0;
            bool ok = stream_->read(target, n, got) && got == n;
            if (got < 0)
                got = 0;
            int32_t f = got / b;
            if (!direct && f > 0) {
                if (sample_kind_ == sample_uint8)
                    for (int32_t i = 0; i < f * b; ++i)
                        target[i] ^= 0x80;
                convert_samples(sample_kind_ & 7, channels, format, out_channels, target, out, f);
            }
            out += size_t(f) * out_frame_bytes;
            delivered += f;
            frames -= f;
            data_left_ -= got;
            riff_left_ -= got;
            if (!ok) {
                // A truncated file: the whole frames that came are kept, the sound ends.
                data_left_ = 0;
                riff_left_ = 0;
                return false;
            }
            if (riff_left_ < 0)
                return false;
            // The chunk is used up, so its pad byte is consumed before the next chunk header is
            // read.
            if (data_left_ == 0 && !skip_pad(data_odd_))
                return false;
        }
        return true;
    }
    // A new block is decoded once the current one is used up; the loop ends when no decoded frames
    // and no data remain.
    while (frames > 0) {
        if (block_frames_used_ >= block_frames_ && data_left_ > 0 && !decode_adpcm_block())
            return false;
        int32_t n = block_frames_ - block_frames_used_;
        if (n > frames)
            n = frames;
        if (n <= 0)
            return true;
        const int16_t* src = block_buffer_.data + size_t(block_frames_used_) * channels;
        if (format == sample_int16 && out_channels == channels)
            std::memcpy(out, src, size_t(n) * channels * 2);
        else
            convert_samples(sample_int16, channels, format, out_channels, src, out, n);
        out += size_t(n) * out_frame_bytes;
        block_frames_used_ += n;
        delivered += n;
        frames -= n;
    }
    return true;
}

// Decodes one block of block_align bytes, or of what the data chunk has left. Each channel's
// 4-byte header gives the predictor, which is also the block's first frame, and the step index;
// the data that follows is 4-byte words interleaved by channel, each byte holding two samples, low
// nibble first.
bool wave_file::decode_adpcm_block()
{
    block_frames_ = 0;
    block_frames_used_ = 0;
    const int32_t ch = channels;
    const bool short_block = data_left_ < block_align;
    int32_t a = short_block ? int32_t(data_left_) : block_align;
    // E.g. in stereo, fewer than 8 bytes left: they are skipped and block_frames_ stays 0, so
    // read_data ends the chunk.
    if (short_block && a < 4 * ch) {
        // Too short for the headers: a fragment that holds no frame.
        if (!stream::skip(*stream_, a))
            return false;
        data_left_ -= a;
        riff_left_ -= a;
        return riff_left_ >= 0 && skip_pad(data_odd_);
    }
    uint8_t head[4];
    for (int32_t c = 0; c < ch; ++c) {
        if (!stream::read_exact(*stream_, head, 4))
            return false;
        data_left_ -= 4;
        riff_left_ -= 4;
        a -= 4;
        if (data_left_ < 0 || riff_left_ < 0 || a < 0)
            return false;
        ima_adpcm_state& state = adpcm_states_[c];
        state.predictor = int16_t(le16(head));
        // Clamped to 88, the highest index of the IMA step table.
        state.step_index = int16_t(head[2] > 88 ? 88 : head[2]);
        block_buffer_[c] = int16_t(state.predictor);
    }
    // The data of a full block must be whole words per channel.
    if (!short_block && a % 4 != 0)
        return false;
    if (!stream::read_exact(*stream_, byte_buffer_.data, a))
        return false;
    data_left_ -= a;
    riff_left_ -= a;
    if (data_left_ < 0 || riff_left_ < 0)
        return false;
    // Whole cycles of one 4-byte word per channel; a last incomplete cycle of a short
    // block holds no complete frame and is dropped.
    const int32_t cycles = a / (4 * ch);
    const uint8_t* p = byte_buffer_.data;
    for (int32_t r = 0; r < cycles; ++r)
        for (int32_t c = 0; c < ch; ++c) {
            ima_adpcm_state& state = adpcm_states_[c];
            // Frame 8r + 1 (frame 0 is the header), column c; each byte fills two consecutive
            // frames, so dst steps two frames per byte.
            int16_t* dst = block_buffer_.data + size_t(8 * r + 1) * ch + c;
            for (int32_t i = 0; i < 4; ++i, ++p) {
                dst[0] = ima_adpcm::decode(state, *p & 15);
                dst[ch] = ima_adpcm::decode(state, *p >> 4);
                dst += 2 * ch;
            }
        }
    block_frames_ = cycles * 8 + 1;
    if (data_left_ == 0 && !skip_pad(data_odd_))
        return false;
    return true;
}

// A reader restarts by probing again from the start of the stream; a qvx file rewinds itself, and
// a mood source has no stream, so rewind returns false for it.
bool wave_file::rewind()
{
    if (!stream_ || writing_)
        return false;
    if (compressed_file)
        return compressed_file->rewind();
    if (!stream_->rewind())
        return false;
    clear_fields();
    return probe();
}

}  // namespace tessel
