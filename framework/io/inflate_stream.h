// inflate_stream: the read-only stream of the decompressed bytes of a source stream,
// decoded on demand. Serves zip members (deflated or stored, optionally decrypted),
// ".gz" files, zlib bodies and audio frames. Neither writable nor seekable: rewind
// restarts decoding (and decryption) from the start of the compressed data.
#pragma once

#include "framework/core/stream.h"
#include "framework/io/filter_stream.h"
#include "framework/io/inflate.h"
#include "framework/io/zip_keys.h"

namespace tessel {

class inflate_stream : public stream {
public:
    TESSEL_POOLED_CLASS("inflate_stream", 16);

    // Decodes `source` in `format`; the source is destroyed with this stream when `own`.
    inflate_stream(stream* source, int32_t format, bool own);
    // No source yet: open follows.
    explicit inflate_stream(int32_t format);
    ~inflate_stream() override;

    using stream::open;
    // Attaches the source (its position is where rewind returns to). With keys the
    // bytes are decrypted on their way to the decoder, starting from those keys.
    bool open(stream* source, const zip_keys* keys, bool own);
    inflate& decoder() { return decoder_; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    int read_byte() override;
    // The size given from outside (a zip member's), or -1.
    int64_t size() override;
    bool rewind() override;
    // True once the data has ended and every decoded byte has been read.
    bool at_end() override;
    // Detaches the source and destroys it when owned; always true.
    bool close() override;

private:
    void decrypt(uint8_t* bytes, int32_t n);

    strong_ref<stream> owned_source_;
    inflate decoder_;
    filter_stream filter_;
    zip_keys keys_;
    zip_keys initial_keys_;
};

}  // namespace tessel
