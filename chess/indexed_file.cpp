/*
 * Indexes where each record of a text file starts. index() reads the stream in 64 KiB chunks and
 * hands each chunk to the subclass's scan, which keeps its lexical state across chunk borders and
 * calls entry_at at every record start. entry_at appends the offset under index_lock and publishes
 * progress, while stream_lock serialises reads of the shared stream. At end of input the total
 * length is pushed as a final offset, so record i spans offsets[i] up to offsets[i + 1].
 * start_indexing runs index() on a job while holding a reference to the object.
 */
#include "chess/indexed_file.h"

#include "framework/core/logger.h"
#include "framework/io/file.h"

using namespace tessel;

namespace orvane {

namespace {

// Chunk length in bytes: one buffer of this size is reused for every read.
constexpr int32_t chunk_size = 65536;
// Progress is published once per this many entries, not on every entry.
constexpr int32_t progress_step = 1000;

// Fills the buffer as far as the stream goes, so only the last chunk is short and a
// byte-order mark is never split across two chunks.
bool read_chunk(stream& s, uint8_t* buffer, int32_t& got)
{
    got = 0;
    // A short read is retried until the chunk is full or the stream reports no more bytes.
    while (got < chunk_size) {
        int32_t done = 0;
        if (!s.read(buffer + got, chunk_size - got, done))
            return false;
        if (done <= 0)
            break;
        got += done;
    }
    return true;
}

}  // namespace

indexed_file::~indexed_file()
{
    // Releases the stream reference that open, open_stream or clone did not hand out.
    m_offsets.release();
    if (m_stream)
        m_stream->release();
}

bool indexed_file::open(const string& path, uint64_t maximum)
{
    // close resets offsets, counters, cancellation and scanner state, so a reopened file is
    // indexed from scratch.
    close();
    rw_mutex::write_lock guard(index_lock);
    strong_ref<file> f = make_ref<file>();
    if (!f || !f->open(path, file_read, file_share_read | file_share_write | file_share_delete)) {
        log_printf_level(5, "failed to open %s", path.c_str());
        return false;
    }
    // m_stream now holds the reference and drops it in close or the destructor.
    m_stream = f.detach();
    int64_t size = m_stream->size();
    // A negative size is treated as 0, which later suppresses percent updates.
    m_size = size < 0 ? 0 : size;
    m_file_name = path;
    m_maximum = maximum;
    return true;
}

bool indexed_file::open_stream(stream* source, uint64_t maximum)
{
    close();
    rw_mutex::write_lock guard(index_lock);
    // A reference is taken because close releases m_stream; a null source is accepted, and index()
    // then fails at its first read.
    if (source)
        source->add_ref();
    m_stream = source;
    int64_t size = source ? source->size() : 0;
    m_size = size < 0 ? 0 : size;
    m_file_name.clear();
    m_maximum = maximum;
    return true;
}

void indexed_file::close()
{
    rw_mutex::write_lock guard(index_lock);
    if (m_stream) {
        m_stream->close();
        m_stream->release();
        m_stream = nullptr;
    }
    m_offsets.resize(0);
    m_count = 0;
    m_size = 0;
    m_file_name.clear();
    m_progress.store(0);
    clear_cancel();
    reset_scanner();
}

file_extent indexed_file::extent(uint64_t i) const
{
    // The last offset is only an end mark, so entry i needs i + 1 < count; i + 1 != 0 rejects i =
    // UINT64_MAX, whose i + 1 wraps to 0. For offsets {0, 120, 300}, extent(1) is {120, 180,
    // valid} and extent(2) is invalid.
    if (uint64_t(m_offsets.count) > i + 1 && i + 1 != 0)
        return file_extent{m_offsets.data[i], m_offsets.data[i + 1] - m_offsets.data[i], true};
    return file_extent{0, 0, false};
}

stream* indexed_file::clone_stream()
{
    // Taken because index() may be reading m_stream on another thread; the caller owns the
    // reference added to the copy.
    mutex::lock guard(stream_lock);
    if (!m_stream)
        return nullptr;
    stream* copy = m_stream->clone();
    if (copy)
        copy->add_ref();
    return copy;
}

void indexed_file::entry_at(int64_t offset)
{
    if (++m_progress_counter >= progress_step) {
        m_progress_counter = 0;
        // A stream that does not know its size publishes no percent before the end.
        if (m_size > 0) {
            // The percent uses the start of the current chunk: chunk offset 500000 of a
            // 1000000-byte file gives 50, clamped to 100.
            uint64_t percent = uint64_t(m_chunk_offset) * 100 / uint64_t(m_size);
            m_progress.store(int32_t(percent > 100 ? 100 : percent));
        }
        on_progress();
    }
    rw_mutex::write_lock guard(index_lock);
    m_count++;
    // Reaching the limit cancels, but the offset is still recorded. Scanning goes on to the end of
    // the current chunk, so a few more entries can follow.
    if (m_count >= m_maximum) {
        log_printf_level(4, m_maximum_message, m_file_name.c_str());
        cancel();
    }
    m_offsets.push(offset);
}

bool indexed_file::index()
{
    array<uint8_t> buffer;
    buffer.resize(chunk_size);
    begin_scan();
    m_progress_counter = 0;
    m_chunk_offset = 0;
    // Cancellation is checked only between chunks.
    while (!cancelled()) {
        int32_t got = 0;
        bool ok;
        {
            mutex::lock guard(stream_lock);
            ok = m_stream && read_chunk(*m_stream, buffer.data, got);
        }
        if (!ok) {
            log_printf_level(5, "read failure: %s", m_file_name.c_str());
            return false;
        }
        // End of input: the total length is pushed as the closing offset for the last entry.
        if (got == 0) {
            rw_mutex::write_lock guard(index_lock);
            m_offsets.push(m_chunk_offset);
            m_progress.store(100);
            break;
        }
        const uint8_t* data = buffer.data;
        int32_t n = got;
        int64_t offset = m_chunk_offset;
        // A UTF-16 byte-order mark at the start refuses the whole file; the loop ends at the next
        // check.
        if (offset == 0 && n >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) {
            log_printf_level(5, "refuse to parse utf-16 with BOM");
            cancel();
        } else {
            // A UTF-8 byte-order mark is no part of the first entry.
            if (offset == 0 && n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
                data += 3;
                n -= 3;
                // The offset moves past the mark, so the first entry begins after it.
                offset += 3;
            }
            scan(data, n, offset);
        }
        // Advanced by the full byte count, mark included, so later offsets stay true file
        // positions.
        m_chunk_offset += got;
    }
    on_progress();
    on_finished();
    return true;
}

void indexed_file::start_indexing()
{
    // Keeps the object alive while the job runs; the job's release undoes it.
    add_ref();
    future_job::start(m_job, [this](job&) {
        index();
        release();
    });
}

void indexed_file::wait_indexing()
{
    m_job.join();
    if (job* j = current_job())
        j->wait();
}

void indexed_file::cancel_and_wait()
{
    cancel();
    m_job.join();
    release_budget();
}

// ---------------------------------------------------------------------------------------

pgn_file::~pgn_file() { cancel_and_wait(); }

void pgn_file::begin_scan()
{
    // Phase 1 waits for the first entry, 2 is inside the tag section and 3 is in movetext. Lexical
    // 0 is plain text, 1 a string, 2 a brace comment and 3 a comment running to the end of the
    // line.
    m_phase = 1;
    m_lexical = 0;
    m_in_brackets = false;
}

void pgn_file::reset_scanner()
{
    m_phase = 0;
    m_lexical = 0;
    m_in_brackets = false;
    m_last_start = 0;
}

namespace {

// Bytes that end a run the scanner skips without looking further, per state: in
// movetext outside brackets only the openers of strings, comments and tags matter.
struct stop_tables {
    uint8_t movetext[256] = {};
    uint8_t string[256] = {};
    uint8_t brace[256] = {};
    uint8_t line[256] = {};

    stop_tables()
    {
        for (uint8_t c : {'"', ';', '%', '{', '['})
            movetext[c] = 1;
        string[uint8_t('"')] = string[uint8_t('\\')] = 1;
        brace[uint8_t('}')] = 1;
        line[uint8_t('\r')] = line[uint8_t('\n')] = 1;
    }
};

// Built once at start-up and shared by every scan.
const stop_tables stops;

inline int32_t skip_to_stop(const uint8_t* table, const uint8_t* data, int32_t i, int32_t n)
{
    while (i < n && !table[data[i]])
        ++i;
    return i;
}

}  // namespace

void pgn_file::scan(const uint8_t* data, int32_t n, int64_t offset)
{
    // State lives in locals and is written back at the end, so a string or comment cut by a chunk
    // border continues in the next chunk.
    int32_t phase = m_phase;
    int32_t lexical = m_lexical;
    bool in_brackets = m_in_brackets;
    for (int32_t i = 0; i < n; ++i) {
        switch (lexical) {
        case 1:
            i = skip_to_stop(stops.string, data, i, n);
            if (i >= n)
                continue;
            // A backslash before a quote or backslash skips that byte so it cannot end the string.
            if (data[i] == '\\') {
                if (i + 1 < n && (data[i + 1] == '"' || data[i + 1] == '\\'))
                    ++i;
            } else {
                lexical = 0;
            }
            continue;
        case 2:
            i = skip_to_stop(stops.brace, data, i, n);
            if (i < n)
                lexical = 0;
            continue;
        case 3:
            i = skip_to_stop(stops.line, data, i, n);
            if (i < n)
                lexical = 0;
            continue;
        default:
            break;
        }
        // In movetext, only the bytes in the stop table can change state, so everything else is
        // skipped in one run.
        if (phase == 3 && !in_brackets) {
            i = skip_to_stop(stops.movetext, data, i, n);
            if (i >= n)
                break;
        }
        uint8_t c = data[i];
        if (c <= 32)
            continue;
        switch (c) {
        case '"': lexical = 1; break;
        case ';':
        case '%': lexical = 3; break;
        case '{': lexical = 2; break;
        case '[':
            in_brackets = true;
            // A tag that does not follow another tag starts a new game. In "[A \"x\"]\n[B
            // \"y\"]\n1. e4 *\n[C \"z\"]" entries start at the first and last "[".
            if (phase != 2) {
                entry_at(offset + i);
                m_last_start = offset + i;
                phase = 2;
            }
            break;
        case ']': in_brackets = false; break;
        default:
            // Text outside tags before any tag has been seen starts an entry for a game with no
            // tags.
            if (!in_brackets) {
                if (phase == 1) {
                    entry_at(offset + i);
                    m_last_start = offset + i;
                }
                phase = 3;
            }
            break;
        }
    }
    m_phase = phase;
    m_lexical = lexical;
    m_in_brackets = in_brackets;
}

// ---------------------------------------------------------------------------------------

epd_file::~epd_file() { cancel_and_wait(); }

void epd_file::begin_scan()
{
    // Phase 2 means at a line start; phase 1 means inside a line.
    m_phase = 2;
    m_lexical = 0;
}

void epd_file::reset_scanner()
{
    m_phase = 0;
    m_lexical = 0;
}

void epd_file::scan(const uint8_t* data, int32_t n, int64_t offset)
{
    int32_t phase = m_phase;
    int32_t lexical = m_lexical;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = data[i];
        if (lexical == 1) {
            // Inside quotes a line break does not end the record, so a quoted operand spanning
            // lines stays one entry.
            if (c == '\\' && i + 1 < n && (data[i + 1] == '"' || data[i + 1] == '\\'))
                ++i;
            else if (c == '"')
                lexical = 0;
            continue;
        }
        if (c == '"') {
            lexical = 1;
        } else if (c == '\r' || c == '\n') {
            phase = 2;
        } else if (phase == 2) {
            entry_at(offset + i);
            phase = 1;
        }
    }
    m_phase = phase;
    m_lexical = lexical;
}

}  // namespace orvane
