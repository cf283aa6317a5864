/*
 * Unpacks a zip archive's members into files of the same names, relative to the working folder.
 * Each member name must pass bundle_member_name_ok before anything is written. The archive is read
 * in entry order. Folder entries and members that cannot be opened are skipped without being
 * counted. Refused, uncreatable or unwritable members add to failed and are logged. Successful
 * writes add to written.
 */
#include "app_shell/bundle_unpack.h"

#include "framework/core/logger.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/zip_archive.h"

#include <cstring>

using namespace tessel;

namespace orvane {

bool bundle_member_name_ok(const string& name)
{
    static const char prefix[] = "config/";
    // sizeof includes the terminating zero, so the prefix length is 7.
    const size_t prefix_length = sizeof(prefix) - 1;
    if (!zip_name_is_safe(name))
        return false;
    const char* text = name.c_str();
    if (std::strncmp(text, prefix, prefix_length) != 0)
        return false;
    const char* rest = text + prefix_length;
    // Refuses "config/" itself and "config/.", since neither names a file.
    if (*rest == 0 || std::strcmp(rest, ".") == 0)
        return false;
    // Directly under "config": no further separator of either kind.
    return std::strchr(rest, '/') == nullptr && std::strchr(rest, '\\') == nullptr;
}

unpack_result unpack_bundle(const string& archive_name)
{
    unpack_result result;
    strong_ref<file> source = make_ref<file>(archive_name, file_read, file_share_read | file_share_write | file_share_delete);
    // A missing or unreadable archive returns with opened false and both counts at zero.
    if ((source->caps() & stream_open) == 0)
        return result;
    strong_ref<zip_archive> archive = make_ref<zip_archive>();
    if (!archive->open_stream_held(strong_ref<stream>(source.get()), false))
        return result;
    result.opened = true;
    for (int32_t i = 0; i < archive->entry_count(); ++i) {
        const zip_entry* entry = archive->entry(i);
        if (!entry)
            continue;
        const string name = entry->name;
        if (name.ends_with("/"))
            continue;  // a folder entry
        if (!bundle_member_name_ok(name)) {
            log_printf_level(5, "failed to create %s", name.c_str());
            ++result.failed;
            continue;
        }
        stream* member = archive->open_member(name, nullptr);
        if (!member)
            continue;
        strong_ref<stream> member_ref(member);  // the only holder
        strong_ref<file> out = make_ref<file>();
        if (!out->open_replace(name, file_share_read)) {
            log_printf_level(5, "failed to create %s", name.c_str());
            ++result.failed;
            continue;
        }
        // Both the copy and the close are checked. If either reports failure, the member counts as
        // failed rather than written.
        const bool copied = stream::copy_from(*out, *member, -1);
        const bool closed = out->close();
        if (!copied || !closed) {
            log_printf_level(5, "failed to write %s", name.c_str());
            ++result.failed;
            continue;
        }
        ++result.written;
    }
    archive->close();
    return result;
}

// Returns true whenever "config" was absent, even if the archive could not be opened. An existing
// "config" folder skips the unpacking entirely.
bool first_run_unpack(const string& archive_name)
{
    if (is_directory(string("config")))
        return false;
    create_directory(string("config"));
    unpack_result r = unpack_bundle(archive_name);
    if (r.opened)
        log_printf("unpacked %d files of %s", r.written, archive_name.c_str());
    return true;
}

}  // namespace orvane
