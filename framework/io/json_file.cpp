#include "framework/io/json_file.h"

#include "framework/core/buffered_stream.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"
#include "framework/io/file.h"
#include "framework/io/inflate_stream.h"
#include "framework/io/vfs.h"

#include <ctime>

namespace tessel {

string gzip_member_name(const string& name)
{
    int32_t start = 0;
    for (int32_t i = 0; i < name.length(); ++i) {
        uint8_t c = name.byte_at(i);
        if (c == '/' || c == '\\' || c == ':')
            start = i + 1;
    }
    return name.substr(start, name.length() - start - 3);
}

namespace {

// Bytes read into memory before they are parsed; a text that does not fit fails to
// parse, so a small gzip member cannot make the reader hold gigabytes.
constexpr int32_t json_text_limit = 256 << 20;
constexpr int32_t json_read_chunk = 1 << 16;

// Reads the source to its end, a failure or the limit, keeping what came. The parser
// then meets the same bytes the stream gave, as if it had read them itself. False when
// the source failed: a damaged gzip member fails at its trailer (CRC-32 or length), after
// its text was handed out whole.
bool read_text(stream& source, array<uint8_t>& text)
{
    for (;;) {
        if (text.count > json_text_limit - json_read_chunk)
            return true;
        text.grow(text.count + json_read_chunk);
        int32_t done = 0;
        bool ok = source.read(text.data + text.count, json_read_chunk, done);
        if (done > 0)
            text.count += done;
        if (!ok)
            return false;
        if (done <= 0)
            return true;
    }
}

}  // namespace

bool json_load_file(json_document& doc, const string& name)
{
    strong_ref<vfs_file> source = make_ref<vfs_file>();
    if (!source->open(name, file_read, file_share_read | file_share_write | file_share_delete))
        return false;
    // The reader takes its input a byte at a time: from memory that costs a fraction of
    // what it costs through the file and inflate layers.
    array<uint8_t> text;
    bool whole;
    if (name.ends_with(".gz")) {
        strong_ref<inflate_stream> unpacked = make_ref<inflate_stream>(source.get(), format_gzip, false);
        whole = read_text(*unpacked, text);
        // A member whose data ended before its trailer was read is as damaged as one
        // whose checksum is wrong, even when the text it gave parses.
        whole = whole && unpacked->decoder().is_done() && !unpacked->decoder().has_unread();
        unpacked->close();
    } else {
        whole = read_text(*source, text);
    }
    source->close();
    if (!whole) {
        log_printf_level(5, "%s is damaged or cannot be read", name.c_str());
        return false;
    }
    memory_stream bytes(text.count > 0 ? text.data : nullptr, text.count);
    return json_value::parse_stream(doc, bytes, name);
}

bool json_save_file(const json_value& value, const string& name)
{
    string_builder text;
    if (!json_value::write_text(value, text))
        return false;
    text_ref bytes = text.view();
    strong_ref<file> target = make_ref<file>();
    if (!target->open_replace(name, file_share_read))
        return false;
    bool ok;
    if (name.ends_with(".gz")) {
        // The compressor hands out a few bytes at a time: gathered into whole
        // buffers before they reach the file.
        buffered_stream buffered(target.get(), buffered_stream::default_buffer_size);
        deflate_stream gz(&buffered, format_gzip, 9);
        gz.compressor().gzip_name = gzip_member_name(name);
        gz.compressor().gzip_time = uint32_t(std::time(nullptr));
        ok = stream::write_exact(gz, bytes.text, bytes.length);
        ok = gz.close() && ok;
        ok = buffered.close() && ok;
    } else {
        ok = stream::write_exact(*target, bytes.text, bytes.length);
    }
    // A file released without a close abandons the replacement: the target stays.
    if (!ok)
        return false;
    return target->close();
}

}  // namespace tessel
