/*
 * Implements the stream over a platform handle, with all system work done by file_platform. open
 * chooses the name to open: the target itself, or for a replacement the first free "_#temp_N" name
 * beside it. It then records the mode and state bits that read, write, seek, truncate and flush
 * check first. A failed write, truncate or flush sets replace_failed_, and close reads that flag
 * to decide between moving the temporary file over the target and abandoning it. temp_counter_ is
 * never reset, so a later replacement by the same object starts its search at the last number
 * used.
 */
#include "framework/io/file.h"

#include "framework/core/profile_zone.h"
#include "framework/io/file_system.h"

namespace tessel {

file::file(const string& name, int mode, int share) { open(name, mode, share); }

file::~file()
{
    // A replacement that was never closed successfully is discarded: the target must
    // not receive data its writer did not finish.
    if (state_ & stream_open)
        abandon();
}

bool file::open_write(const string& name, int share)
{
    return open(name, file_write | file_create | file_truncate, share);
}

bool file::open_replace(const string& name, int share)
{
    return open(name, file_write | file_create | file_truncate | file_replace, share);
}

string file::temp_name() const { return string::format("%s_#temp_%d", path_.c_str(), temp_counter_); }

bool file::open(const string& name, int mode, int share)
{
    // Reopening closes first; when a pending replacement cannot be finished, the new open is
    // refused and nothing changes.
    if ((state_ & stream_open) && !close())
        return false;
    profile_zone zone(2, "file::open");

    // Only a write or create that neither reads nor appends can replace: with
    // file_read|file_write|file_replace the flag is dropped and the target is opened directly.
    const bool replace_applies = (mode & (file_write | file_create)) && !(mode & (file_read | file_append));
    if (!replace_applies)
        mode &= ~file_replace;
    string target = name;
    string open_name = name;
    if (mode & file_replace) {
        temp_first_ = temp_counter_;
        // Example: for "a.tour" with "a.tour_#temp_0" taken and "_1" free, this opens "_1" and
        // leaves temp_first_ at 0 and temp_counter_ at 1, so a successful close removes "_0".
        for (;;) {
            open_name = string::format("%s_#temp_%d", name.c_str(), temp_counter_);
            if (!file_exists(open_name))
                break;
            ++temp_counter_;
        }
    }
    state_ = 0;
    if (mode & file_read)
        state_ |= stream_readable;
    if (mode & file_write)
        state_ |= stream_writable;
    // Only the three share bits reach the platform.
    handle_ = file_platform::open(open_name.c_str(), mode, share & 7);
    if (handle_ == -1) {
        state_ = 0;
        return false;
    }
    state_ |= stream_open | stream_seekable;
    if (mode & file_append)
        state_ |= stream_append;
    mode_ = mode;
    share_ = share & 7;
    // path_ keeps the target, not the opened name; temp_name() rebuilds the temporary name from
    // path_ and temp_counter_.
    path_ = target;
    replace_failed_ = false;
    return true;
}

bool file::read(void* buffer, int32_t n, int32_t& done)
{
    if (!(state_ & stream_readable) || n < 0)
        return false;
    return file_platform::read(handle_, buffer, n, done);
}

bool file::write(const void* data, int32_t n, int32_t& done)
{
    // The flag is also set here when not replacing, but only close with file_replace reads it.
    if (!(state_ & stream_writable) || n < 0) {
        replace_failed_ = true;
        return false;
    }
    bool ok;
    if (state_ & stream_append) {
        // Without a known position the write is not attempted. The old position is restored even
        // when the write failed.
        int64_t back = tell();
        ok = back >= 0 && file_platform::seek(handle_, 0, from_end) >= 0;
        if (ok)
            ok = file_platform::write(handle_, data, n, done);
        if (back >= 0)
            file_platform::seek(handle_, back, from_start);
    } else {
        ok = file_platform::write(handle_, data, n, done);
    }
    // A short write still returns true, yet it spoils a replacement.
    if (!ok || done != n)
        replace_failed_ = true;
    return ok;
}

int64_t file::tell()
{
    if (!(state_ & stream_open))
        return -1;
    return file_platform::seek(handle_, 0, from_current);
}

bool file::seek(int64_t offset, int origin)
{
    if (!(state_ & stream_open))
        return false;
    // Any origin that is not from_current or from_end counts as from_start.
    if (origin != from_current && origin != from_end)
        origin = from_start;
    return file_platform::seek(handle_, offset, origin) >= 0;
}

bool file::truncate()
{
    // A stream without write access has nothing to cut or sync, so both report success.
    if (!(state_ & stream_writable))
        return true;
    if (file_platform::truncate(handle_))
        return true;
    replace_failed_ = true;
    return false;
}

bool file::flush()
{
    if (!(state_ & stream_writable))
        return true;
    if (file_platform::sync(handle_))
        return true;
    replace_failed_ = true;
    return false;
}

void file::abandon()
{
    file_platform::close(handle_);
    // temp_name() needs path_, so it is called before path_ is released.
    if (mode_ & file_replace)
        remove_file(temp_name());
    handle_ = -1;
    state_ = 0;
    path_.release();
}

void file::remove_stale_temps()
{
    // The numbers skipped when this replacement began were taken: temporary files of
    // earlier writers of the same target that never finished (a killed save). The target
    // now holds complete data, so they only take room.
    for (int32_t i = temp_first_; i < temp_counter_; ++i)
        remove_file(string::format("%s_#temp_%d", path_.c_str(), i));
}

bool file::close()
{
    if (!(state_ & stream_open))
        return true;
    const bool replacing = (mode_ & file_replace) != 0;
    // The data is synced before the move, so the target is only replaced by content already on
    // disk. A failed sync or an earlier failed write discards the temporary file.
    if (replacing && (replace_failed_ || !file_platform::sync(handle_))) {
        abandon();
        return false;
    }
    if (!file_platform::close(handle_))
        return false;
    bool ok = true;
    if (replacing) {
        string temp = temp_name();
        // When the move fails, the temporary file is deleted and the target keeps its old content.
        ok = move_path(temp, path_);
        if (!ok)
            remove_file(temp);
        else
            remove_stale_temps();
    }
    handle_ = -1;
    state_ = 0;
    path_.release();
    return ok;
}

stream* file::clone()
{
    // A clone reopens with the same mode: for a writer that would truncate the file or
    // start a second replacement, so only readers are cloned.
    if (!(state_ & stream_open) || (mode_ & (file_write | file_create | file_truncate)))
        return nullptr;
    int64_t position = tell();
    file* copy = new (pool_alloc<file>()) file();
    // The copy opens path_ with the same mode and share bits, then seeks to the position read from
    // this stream.
    if (position < 0 || !copy->open(path_, mode_, share_) || !copy->seek(position, from_start)) {
        // The failed copy gets one reference and then releases it, the same way file_mapping::open
        // disposes of its source.
        copy->add_ref();
        copy->release();
        return nullptr;
    }
    return copy;
}

}  // namespace tessel
