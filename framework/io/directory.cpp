/*
 * Filters and copies a directory's entries, and reads a link's target from a reparse record.
 * dir_iterator wraps a dir_os listing: open resolves the path and starts the listing, next drops
 * entries the flags exclude and copies the rest into dir_entry, and close releases both path and
 * listing. open and the destructor both call close, so an iterator can be reopened. reparse_target
 * parses the raw bytes that the Windows layer reads for read_link_target.
 */
#include "framework/io/directory.h"

#include "framework/io/file_system.h"

#include <cstring>
#include <new>

namespace tessel {

bool dir_iterator::open(const path& directory, uint16_t flags)
{
    close();
    m_flags = flags;
    m_path = directory;
    // A path with a drive is expanded first; for example, "c:" becomes the current folder of drive
    // C.
    if (std::strchr(m_path.c_str(), ':'))
        m_path = path(dir_os::full_path_name(m_path.c_str()));

    m_listing = dir_os::open(m_path.c_str());
    // One retry through the junction's target; m_path then names the target, so full_path joins
    // names onto it.
    if (!m_listing && dir_os::is_junction(m_path.c_str())) {
        string target = m_path.str();
        if (read_link_target(target)) {
            m_path = path(target);
            m_listing = dir_os::open(m_path.c_str());
        }
    }
    return m_listing != nullptr;
}

bool dir_iterator::next(dir_entry& out)
{
    if (!m_listing)
        return false;
    dir_os::raw_entry entry;
    for (;;) {
        if (!dir_os::read(m_listing, entry))
            return false;
        const char* name = entry.name.c_str();
        // Reparse points are dropped before the dot checks, so without keep_reparse_points a
        // linked ".." is skipped as well.
        if (entry.is_reparse_point && !(m_flags & keep_reparse_points))
            continue;
        if (entry.is_directory && std::strcmp(name, ".") == 0)
            continue;
        if (entry.is_directory && std::strcmp(name, "..") == 0 && !(m_flags & keep_parent))
            continue;
        out.name = entry.name;
        out.modified = entry.modified;
        out.size = entry.size;
        out.is_directory = entry.is_directory;
        out.is_reparse_point = entry.is_reparse_point;
        return true;
    }
}

path dir_iterator::full_path(const char* name) const
{
    path full = m_path;
    // The current directory is read at each call, so a change after open alters the result.
    if (full.is_relative())
        full.make_absolute(get_current_directory());
    full.append_cstr(name);
    return full;
}

void dir_iterator::close()
{
    m_path.release();
    if (m_listing)
        dir_os::close(m_listing);
    m_listing = nullptr;
}

bool read_link_target(string& link) { return dir_os::read_link(link); }

namespace {

// Little-endian regardless of the host's byte order.
uint16_t read_u16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

uint32_t read_u32(const uint8_t* at) { return uint32_t(read_u16(at)) | uint32_t(read_u16(at + 2)) << 16; }

constexpr uint32_t reparse_tag_mount_point = 0xA0000003;
constexpr uint32_t reparse_tag_symlink = 0xA000000C;

}  // namespace

bool reparse_target(const uint8_t* record, size_t size, string& target)
{
    // Tag, data length, reserved word; then four name words (substitute offset and
    // length, print offset and length), for symbolic links a flags word, then the
    // path buffer the offsets count from.
    if (!record || size < 16)
        return false;
    const uint32_t tag = read_u32(record);
    size_t buffer_start;
    // A symbolic link's record has an extra flags word, so its path buffer starts 4 bytes later,
    // at 20 instead of 16.
    if (tag == reparse_tag_symlink)
        buffer_start = 20;
    else if (tag == reparse_tag_mount_point)
        buffer_start = 16;
    else
        return false;
    // The substitute name, not the print name: its byte offset and byte length at offsets 8 and
    // 10.
    const size_t offset = read_u16(record + 8);
    const size_t length = read_u16(record + 10);
    // For a mount point with offset 0 and length 40, size must be at least 56; an odd length
    // cannot be whole UTF-16 units.
    if (buffer_start + offset + length > size || length % 2 != 0)
        return false;
    const uint8_t* name = record + buffer_start + offset;
    size_t units = length / 2;
    char16_t* wide = new (std::nothrow) char16_t[units + 1];
    if (!wide)
        return false;
    for (size_t i = 0; i < units; ++i)
        wide[i] = char16_t(read_u16(name + 2 * i));
    wide[units] = 0;
    size_t skip = 0;
    if (units >= 4 && wide[0] == '\\' && wide[1] == '?' && wide[2] == '?' && wide[3] == '\\')
        skip = 4;
    target = string::from_utf16_range(wide + skip, wide + units);
    delete[] wide;
    return true;
}

}  // namespace tessel
