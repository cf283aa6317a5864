// inflate: the framework's DEFLATE decoder (RFC 1951) in the containers of
// container_format.h: raw, raw with a CRC-32 or Adler-32, zlib (RFC 1950), gzip
// (RFC 1952) and zip's stored form.
//
// Input comes from a source stream through a bit_stream; output goes into a linear
// window that always holds the last 32768 bytes before the write position (zeros
// before the first output byte, so a distance reaching before the start reads zeros
// instead of failing). The output is pulled with read / read_byte, or
// pushed to a sink stream with process. When the window's output area is used up and
// every byte has been handed out, the last 32768 bytes slide to its front.
//
// Only one gzip member is decoded; whatever follows its trailer is not read. Every
// fault of the data (bad header, bad block, invalid code, truncated input, checksum or
// size mismatch) moves the decoder to state_error, after which reads fail; only rewind
// leaves it. A mismatch is found at the trailer, after the earlier output was handed out.
#pragma once

#include "framework/core/string.h"
#include "framework/io/bit_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/huffman_table.h"

namespace tessel {

class stream;

class inflate {
public:
    enum : int32_t {
        state_start = 0,
        state_zlib_header = 1,
        state_gzip_header = 2,
        state_block_header = 3,
        state_compressed_block = 4,
        state_stored_header = 5,
        state_stored_bytes = 6,
        state_trailer = 7,
        state_done = 8,
        state_error = 9,
    };

    static constexpr int32_t history_size = 32768;
    // Output produced per step before it is handed out.
    static constexpr int32_t output_area = 98304;

    inflate();
    inflate(stream* source, stream* sink);
    ~inflate();
    inflate(const inflate&) = delete;
    inflate& operator=(const inflate&) = delete;

    // Back to the freshly built state: no expected checksum, format 0, state 0.
    void reset();
    // Stores the format and picks its checksum.
    void set_format(int32_t format);
    int32_t format() const { return format_; }
    // Attaches the source; with `remember` the source's position is where rewind
    // returns to, otherwise rewind rewinds the source.
    bool set_source(stream* source, bool remember);
    void set_sink(stream* sink) { sink_ = sink; }
    // The source is asked for at most this many bytes (negative: no limit), so a zip
    // member's data cannot run into the rest of the archive.
    void set_input_limit(int64_t limit);
    void set_expected_checksum(uint32_t crc) { expected_checksum_ = crc; }
    // The uncompressed size given from outside (format 5; 0 when unknown).
    void set_known_size(uint32_t size) { known_size_ = size; }
    uint32_t known_size() const { return known_size_; }

    // Hands out up to n bytes. True unless the data is faulty (with the bytes handed out
    // before the fault in `done`); at the end of the data true with a short count.
    bool read(void* buffer, int32_t n, int32_t& done);
    // 0 to 255; -1 at the end, after an error, or when nothing came.
    int read_byte();
    // Decodes everything into the sink; more than `limit` bytes of output is an error.
    // True when the stream ended correctly.
    bool process(int64_t limit = INT64_MAX);
    // Back to the start of the compressed data (seeks or rewinds the source).
    bool rewind();
    // Forgets the source.
    void detach();

    int32_t state() const { return state_; }
    bool is_done() const { return state_ == state_done; }
    // Decoded bytes not handed out yet.
    bool has_unread() const { return read_index_ != write_index_; }
    uint64_t total_out() const { return total_out_; }
    const string& gzip_name() const { return gzip_name_; }
    const string& gzip_comment() const { return gzip_comment_; }
    uint32_t gzip_time() const { return gzip_time_; }

private:
    bool advance();
    bool fail();
    void slide_window();
    void update_checksum(int32_t from);
    bool read_zlib_header();
    bool read_gzip_header();
    bool read_gzip_text(string& out, uint32_t& header_crc);
    bool read_header_byte(uint8_t& byte, uint32_t& header_crc);
    bool read_block_header();
    bool read_dynamic_tables();
    bool read_code_lengths(uint8_t* lengths, int32_t n);
    bool load_fixed_tables();
    bool read_stored_header();
    // Copies stored bytes into the window up to `out_end`; false on truncated input.
    bool copy_stored(int32_t out_end);
    // Decodes symbols of the current block until its end or `out_end`; false on bad or
    // truncated data.
    bool decode_block(int32_t out_end);
    bool read_trailer();
    bool read_be32(uint32_t& value);
    bool read_le32(uint32_t& value);
    bool hand_out(uint8_t* buffer, int32_t n, int32_t& done);

    stream* source_ = nullptr;
    stream* sink_ = nullptr;
    int64_t start_position_ = -1;
    int64_t input_limit_ = -1;
    bit_stream bits_;
    int32_t state_ = state_start;
    int32_t next_state_ = state_block_header;
    array<uint8_t> window_;
    int32_t write_index_ = history_size;
    int32_t read_index_ = history_size;
    int64_t output_limit_ = INT64_MAX;
    array<uint32_t> litlen_entries_;
    array<uint32_t> distance_entries_;
    huffman_table litlen_;
    huffman_table distance_;
    bool fixed_tables_loaded_ = false;
    uint64_t total_out_ = 0;
    uint32_t stored_remaining_ = 0;
    uint32_t known_size_ = 0;
    int32_t format_ = format_raw;
    uint32_t checksum_ = 0;
    uint32_t expected_checksum_ = 0;
    checksum_fn checksum_fn_ = nullptr;
    string gzip_name_;
    string gzip_comment_;
    uint32_t gzip_time_ = 0;
};

}  // namespace tessel
