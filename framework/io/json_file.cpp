#include "framework/io/json_file.h"

#include "framework/core/json_value.h"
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

bool json_load_file(json_document& doc, const string& name)
{
    strong_ref<vfs_file> source = make_ref<vfs_file>();
    if (!source->open(name, file_read, file_share_read | file_share_write | file_share_delete))
        return false;
    bool ok = false;
    if (name.ends_with(".gz")) {
        strong_ref<inflate_stream> text = make_ref<inflate_stream>(source.get(), format_gzip, false);
        ok = json_value::parse_stream(doc, *text, name);
        text->close();
    } else {
        ok = json_value::parse_stream(doc, *source, name);
    }
    source->close();
    return ok;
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
        deflate_stream gz(target.get(), format_gzip, 9);
        gz.compressor().gzip_name = gzip_member_name(name);
        gz.compressor().gzip_time = uint32_t(std::time(nullptr));
        ok = stream::write_exact(gz, bytes.text, bytes.length);
        ok = gz.close() && ok;
    } else {
        ok = stream::write_exact(*target, bytes.text, bytes.length);
    }
    // A file released without a close abandons the replacement: the target stays.
    if (!ok)
        return false;
    return target->close();
}

}  // namespace tessel
