// file: the stream over an operating-system file handle, with safe replacement.
//
// A file opened for replacement (file_replace, as file::open_replace does) is written
// under a temporary name beside the target, the target's name followed by "_#temp_"
// and the first free number, and moved over the target only by a successful close:
// the data is flushed to disk first, then the temporary file replaces the target. When
// any write failed, the flush failed, the move failed, or the stream is destroyed
// without a successful close, the temporary file is deleted and the target keeps its
// previous content. Writers of replacement files must therefore close them and test
// the result. A successful replacement also removes the temporary files of the target
// that its open found taken: those of earlier writers that were killed before they
// finished.
//
// file_append makes every write land at the end of the file and leaves the position
// where it was before the write.
#pragma once

#include "framework/core/stream.h"
#include "framework/core/string.h"

namespace tessel {

// Mode bits of file::open.
enum : int32_t {
    file_read = 0x1,
    file_write = 0x2,
    file_create = 0x4,        // create the file when it does not exist
    file_truncate = 0x8,      // empty the file
    file_append = 0x10,       // every write lands at the end
    file_replace = 0x20,      // write under a temporary name, moved over the target at close
    file_narrow_path = 0x40,  // the path bytes go to the system as they are (Windows: A calls)
};

// Share bits (Windows sharing; no meaning elsewhere).
enum : int32_t {
    file_share_read = 0x1,
    file_share_write = 0x2,
    file_share_delete = 0x4,
};

class file : public stream {
public:
    TESSEL_POOLED_CLASS("file", 16);

    file() = default;
    // A closed file, then open; the result shows in caps().
    file(const string& name, int mode, int share);
    ~file() override;

    // Mode 14: write, create, truncate.
    bool open_write(const string& name, int share);
    // Mode 46: write under a temporary name, moved over the target at close.
    bool open_replace(const string& name, int share);

    bool open(const string& name, int mode, int share) override;
    int32_t caps() const override { return state_; }
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    bool seek(int64_t offset, int origin) override;
    bool truncate() override;
    bool flush() override;
    // Finishes a pending replacement (see above); false when anything of it failed.
    bool close() override;
    stream* clone() override;

    // The target of the last successful open; empty when closed.
    const string& file_path() const { return path_; }
    // The name written to while a replacement is pending.
    string temp_name() const;
    int32_t temp_counter() const { return temp_counter_; }
    int32_t mode() const { return mode_; }
    // The operating system's handle (file descriptor on Linux); -1 when closed.
    intptr_t native_handle() const { return handle_; }

private:
    // Closes the handle and deletes a pending temporary file; the target stays.
    void abandon();
    // Removes the temporary files of the target that open skipped as taken.
    void remove_stale_temps();

    intptr_t handle_ = -1;
    string path_;
    int32_t state_ = 0;
    int32_t temp_counter_ = 0;
    int32_t temp_first_ = 0;
    int32_t mode_ = 0;
    int32_t share_ = 0;
    // A write, truncation or flush of a pending replacement failed.
    bool replace_failed_ = false;
};

// The platform half of file. Handles are -1 when none.
namespace file_platform {
intptr_t open(const char* name, int mode, int share);
bool close(intptr_t handle);
bool read(intptr_t handle, void* buffer, int32_t n, int32_t& done);
bool write(intptr_t handle, const void* data, int32_t n, int32_t& done);
// The new position, or -1.
int64_t seek(intptr_t handle, int64_t offset, int origin);
// Cuts the file at the current position.
bool truncate(intptr_t handle);
// Pushes the file's data to the disk.
bool sync(intptr_t handle);
}  // namespace file_platform

}  // namespace tessel
