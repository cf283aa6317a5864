// deflate: the framework's DEFLATE compressor (RFC 1951) in the containers of
// container_format.h: raw, raw with a running CRC-32 or Adler-32, zlib (RFC 1950),
// gzip (RFC 1952), and raw ending in an empty non-final stored block (format 5).
//
// Input arrives in pieces of any size and is parsed in steps of 32 KiB, whatever the
// sizes of the writes, so the output never depends on how the input was split. The
// parser sees up to 32 KiB of history and keeps 258 bytes of lookahead for the next
// step. Levels 0 to 10 find matches on hash chains and parse lazily (deflate.cpp);
// level 11 sorts the suffixes of each step and parses for the fewest bits under a
// cost model refined over eight passes (deflate_optimal.cpp). The block writer
// (deflate_block.cpp) counts a block's symbols, builds its Huffman codes and sends it
// stored, with the fixed codes or with its own, whichever is smallest.
//
// Level 0 is not "store only": it still searches for matches, in the smallest window.
// Nothing reaches the sink before the first 32 KiB step or the finish. The bit writer
// hands every few bits to the sink, so the sink should be buffered when speed matters.
#pragma once

#include "framework/core/string.h"
#include "framework/io/bit_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_symbols.h"
#include "framework/io/huffman_code.h"

namespace tessel {

class stream;
struct deflate_optimal_state;

class deflate {
public:
    static constexpr int32_t window_size = 65536;
    static constexpr int32_t history_size = 32768;
    static constexpr int32_t min_match = 3;
    static constexpr int32_t max_match = 258;
    static constexpr int32_t max_level = 11;
    static constexpr int32_t default_level = 9;

    // Level 9, format 0. With `defer_init` the tables are built only by init().
    explicit deflate(bool defer_init = false);
    // Finishes the stream when it was not finished (the result is lost).
    ~deflate();
    deflate(const deflate&) = delete;
    deflate& operator=(const deflate&) = delete;

    // Builds the fixed codes and the tables, then resets.
    void init();
    // A new stream: empty window and tables, counters 0, nothing written yet. The sink,
    // format, level and gzip fields stay.
    void reset();

    // The sink receives the output; it is not owned.
    void set_sink(stream* sink);
    void set_format(int32_t format);
    // Clamped to 0..11; set before the first write.
    void set_level(int32_t level);
    int32_t level() const { return level_; }
    int32_t format() const { return format_; }

    // Takes all n bytes (taken says how many); false for a negative n, after the finish,
    // or when a block could not be written to the sink. After a failed write to the
    // sink every later write and finish fails at once.
    bool write(const void* data, int32_t n, int32_t& taken);
    // Compresses what is left, writes the last block and the trailer and flushes the
    // sink. True at once when already finished; false without a sink.
    bool finish_stream();
    bool is_finished() const { return finished_; }
    // Bytes accepted so far.
    uint64_t total_input() const { return total_input_ + uint64_t(unprocessed_); }

    // gzip header fields (format 4): set them before the first write. A non-empty name
    // or comment is written with its flag; the time is in Unix seconds.
    string gzip_name;
    string gzip_comment;
    uint32_t gzip_time = 0;

private:
    friend struct deflate_optimal_state;

    // One item of the code-length header: a code-length symbol with its extra bits, or
    // (repeat_count > 0) that many plain copies of the code of `repeated`.
    struct run_item {
        uint8_t symbol;
        uint8_t extra;
        uint8_t repeated;
        uint8_t repeat_count;
    };
    struct code_length_header {
        int32_t hlit = 0;
        int32_t hdist = 0;
        int32_t hclen = 0;
        uint8_t lengths[320] = {};
        array<run_item> items;
    };
    enum block_type : int32_t { block_stored = 0, block_fixed = 1, block_dynamic = 2 };

    // Parsing (deflate.cpp).
    bool process_input(int32_t available);
    bool compress(int32_t& count, int32_t lookahead);
    bool find_match(int32_t max_distance, int32_t max_length, int32_t& length, int32_t& distance);
    void insert_hash(int32_t p);
    void insert_hashes(int32_t start, int32_t count);
    bool write_header();
    void slide(int32_t valid_end);
    int32_t max_distance() const;

    // Blocks (deflate_block.cpp).
    bool flush_block();
    void compute_counts(const deflate_symbols& list);
    block_type analyze();
    bool optimize_block(const huffman_code& literal_code, const huffman_code& distance_code);
    bool compress_block(const huffman_code& literal_code, const huffman_code& distance_code, bool dynamic);
    bool write_stored();
    bool emit_stored_piece(uint32_t cursor);
    int32_t estimate_block_bits(const deflate_symbols& list);
    void build_header();
    int32_t header_run_bits() const;
    // Starts a walk over the current block: the snapshot copied into the scratch and
    // the cursor at the block start.
    uint32_t begin_regenerate();

    // Level 11 (deflate_optimal.cpp).
    bool compress_optimal(int32_t& count, int32_t lookahead);
    void free_optimal_state();

    uint64_t total_input_ = 0;
    stream* sink_ = nullptr;
    bit_stream bits_;
    array<uint8_t> window_;
    int32_t position_ = 0;
    int32_t lookahead_ = 0;
    int32_t unprocessed_ = 0;
    array<uint8_t> snapshot_;
    int32_t block_start_ = 0;
    int32_t stored_remainder_ = 0;
    int32_t stored_piece_ = 0;
    array<uint8_t> scratch_;
    int32_t level_ = default_level;
    bool finished_ = false;
    bool header_written_ = false;
    bool force_stored_ = false;
    bool emit_empty_stored_ = false;
    bool failed_ = false;  // a write to the sink failed: the state is half updated
    deflate_symbols symbols_;
    uint16_t pending_distance_ = 0;
    uint16_t pending_length_ = 0;
    uint8_t pending_byte_ = 0;
    bool pending_ = false;
    code_length_header header_;
    huffman_code fixed_literal_;
    huffman_code fixed_distance_;
    huffman_code dynamic_literal_;
    huffman_code dynamic_distance_;
    huffman_code code_length_code_;
    int32_t literal_counts_[288] = {};
    int32_t distance_counts_[30] = {};
    int32_t code_length_counts_[19] = {};
    int32_t extra_bits_ = 0;  // length and distance extra bits of the last list counted
    array<uint16_t> hash_heads_;
    array<uint16_t> previous_distances_;
    int32_t format_ = format_raw;
    uint32_t checksum_ = 0;
    checksum_fn checksum_function_ = nullptr;
    deflate_optimal_state* optimal_ = nullptr;
    bool initialised_ = false;
};

}  // namespace tessel
