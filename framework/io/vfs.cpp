/*
 * Implements the process-wide virtual file system and the read-only vfs_file stream on top of it.
 * Core start-up reaches create/destroy and the app-folder functions through hooks registered
 * during static initialisation. mount adds archive or folder records under the write lock.
 * vfs_file::open holds the read lock while it searches the executable's folder, then
 * open_file_from_archive over the mounts from newest to oldest, then the plain name. Listing
 * combines archive entry names with recursive disk walks, deduplicating names through hash sets.
 * Member streams are wrapped so that position can be counted and seeking done by re-reading.
 */
#include "framework/io/vfs.h"

#include "framework/core/buffered_stream.h"
#include "framework/core/core_init.h"
#include "framework/core/heap.h"
#include "framework/core/logger.h"
#include "framework/core/profile_zone.h"
#include "framework/io/directory.h"
#include "framework/io/file_system.h"
#include "framework/io/zip_archive.h"
#include "framework/io/zip_keys.h"

#include <new>

namespace tessel {

namespace {

vfs* g_vfs = nullptr;
path* g_app_folder = nullptr;

// The lambda runs during static initialisation, so the hooks are in place before core start-up
// looks for them; the bool exists only to force that run.
const bool g_vfs_hooked = [] {
    core_service_hooks& hooks = core_hooks();
    hooks.application_folder_init = &vfs::init_app_folder;
    hooks.application_folder_free = &vfs::free_app_folder;
    hooks.vfs_create = &vfs::create;
    hooks.vfs_destroy = &vfs::destroy;
    return true;
}();

path find_app_folder()
{
    path program(executable_file_name());
    // An empty executable name yields an empty folder, which create later reports in the log.
    return program.is_empty() ? program : program.parent();
}

// The name beside the executable; empty for an absolute name, which is only ever
// taken as it stands (joining "/usr/x" onto "/opt/app" would give "/opt/app/usr/x").
path beside_app(const string& name)
{
    path relative(name);
    if (relative.is_empty() || relative.is_absolute())
        return path();
    path folder = vfs::app_folder();
    if (folder.is_empty())
        return path();
    return folder.append(relative);
}

// One listing's state: the names found, in order and each once, and the folders on
// disk already walked.
struct listing_state {
    hash_set<string> names;
    hash_set<string> walked;
    string name_pattern;
    bool recursive;
};

// Folders are keyed by their path string in walked, so a link leading back to a folder already
// seen stops the recursion instead of looping. The same folder reached under a different spelling
// is walked again, but names still deduplicate in state.names.
void walk_disk(listing_state& state, const path& folder, const path& prefix)
{
    bool first_walk = false;
    state.walked.find_or_insert(folder.str(), &first_walk);
    if (!first_walk)
        return;
    dir_iterator listing;
    if (!listing.open(folder, dir_iterator::keep_reparse_points))
        return;
    dir_entry entry;
    while (listing.next(entry)) {
        if (entry.name.equals_cstr(".."))
            continue;
        path here = path::join(folder, entry.name.c_str());
        // A link counts as what it leads to.
        const bool is_folder = entry.is_reparse_point ? is_directory(here.str()) : entry.is_directory != 0;
        // Names carry the caller's prefix, so a file found under the app folder is recorded as
        // "theme_board/x.json5", in the same form as archive entry names.
        path name = prefix;
        name.append_string(entry.name);
        if (is_folder) {
            if (state.recursive)
                walk_disk(state, here, name);
        } else if (entry.name.matches(state.name_pattern)) {
            // The pattern is matched against the bare entry name, not against the prefixed path.
            state.names.find_or_insert(name.str());
        }
    }
}

}  // namespace

// --- vfs ---------------------------------------------------------------------------

// A mounted archive, or a folder standing in for one (its files keyed by their paths
// below it).
struct vfs::mount_record {
    string name;
    strong_ref<zip_archive> archive;
    path folder;
    zip_keys keys;
    bool has_keys = false;
};

vfs* vfs::instance() { return g_vfs; }

void vfs::create()
{
    // The object lives in mem_alloc memory through placement new, so destroy must run the
    // destructor and mem_free it explicitly rather than use delete.
    if (!g_vfs)
        g_vfs = new (mem_alloc(sizeof(vfs))) vfs();
    // The folder is looked up before the log exists; its failure is told here.
    if (g_app_folder && g_app_folder->is_empty())
        log_printf_level(0, "failed to get application path!");
}

void vfs::destroy()
{
    if (g_vfs) {
        g_vfs->~vfs();
        mem_free(g_vfs);
        g_vfs = nullptr;
    }
}

void vfs::init_app_folder()
{
    if (g_app_folder)
        return;
    // Calling this again is a no-op, so only the first folder lookup is kept.
    g_app_folder = new (mem_alloc(sizeof(path))) path(find_app_folder());
}

void vfs::free_app_folder()
{
    if (g_app_folder) {
        g_app_folder->~path();
        mem_free(g_app_folder);
        g_app_folder = nullptr;
    }
}

path vfs::app_folder()
{
    if (g_app_folder)
        return *g_app_folder;
    // Programs that never start the core still find their folder.
    static const path fallback = find_app_folder();
    return fallback;
}

vfs::vfs() = default;

vfs::~vfs()
{
    // Records were built with placement new in mount and are torn down the same way here.
    for (mount_record* m : mounts_) {
        m->~mount_record();
        mem_free(m);
    }
    mounts_.release();
    failed_names_.release();
}

bool vfs::note_failed_name(const string& name)
{
    mutex::lock guard(failed_lock_);
    bool inserted = false;
    // Reports whether the name was new, which lets a failed open log only once per name until the
    // next mount.
    failed_names_.find_or_insert(name, &inserted);
    return inserted;
}

bool vfs::mount(const string& name, const zip_keys* keys, bool app_folder_first)
{
    rw_mutex::write_lock guard(lock_);
    // Mounting the same name twice is refused, so one name never appears in two records.
    for (mount_record* m : mounts_) {
        if (m->name.equals(name)) {
            log_printf_level(4, "vfs: %s already mounted!", name.c_str());
            return false;
        }
    }
    {
        mutex::lock failed_guard(failed_lock_);
        // A new mount may supply names that failed before, so their failures are logged again
        // afterwards. This lock is taken inside the write lock, keeping the nesting order.
        failed_names_.clear();
    }
    // An absolute name has no "beside" form, so only one candidate exists. Otherwise, with
    // app_folder_first, the order is [beside, name], and without it [name, beside].
    path candidates[2];
    int candidate_count = 0;
    path beside = beside_app(name);
    if (app_folder_first && !beside.is_empty())
        candidates[candidate_count++] = beside;
    candidates[candidate_count++] = path(name);
    if (!app_folder_first && !beside.is_empty())
        candidates[candidate_count++] = beside;

    auto* record = new (mem_alloc(sizeof(mount_record))) mount_record();
    record->name = name;
    if (keys) {
        record->keys.copy_words(*keys);
        record->has_keys = true;
    }
    bool mounted = false;
    // Archives are tried at every candidate before any folder, so an archive at the second
    // candidate wins over a folder at the first.
    for (int i = 0; i < candidate_count && !mounted; ++i) {
        strong_ref<file> source = make_ref<file>();
        if (!source->open(candidates[i].str(), file_read, file_share_read | file_share_write | file_share_delete))
            continue;
        strong_ref<zip_archive> archive = make_ref<zip_archive>();
        // The archive keeps its own reference to the file stream, so source going out of scope
        // does not close it.
        if (archive->open_stream_held(strong_ref<stream>(source.get()), false)) {
            record->archive = archive;
            mounted = true;
        }
    }
    for (int i = 0; i < candidate_count && !mounted; ++i) {
        dir_iterator listing;
        if (listing.open(candidates[i], dir_iterator::keep_parent | dir_iterator::keep_reparse_points)) {
            record->folder = candidates[i];
            mounted = true;
        }
    }
    // The record was allocated before the search and is torn down here when nothing opened.
    if (!mounted) {
        record->~mount_record();
        mem_free(record);
        log_printf_level(5, "vfs: failed to mount %s", name.c_str());
        return false;
    }
    mounts_.push(record);
    return true;
}

stream* vfs::open_file_from_archive(const string& name)
{
    profile_zone zone(2, "vfs::open_file_from_archive");
    // Mounts are scanned newest first, so a later mount shadows an earlier one for the same name;
    // a miss in one archive falls through to older mounts.
    for (int32_t i = mounts_.count - 1; i >= 0; --i) {
        mount_record* m = mounts_[i];
        if (m->archive) {
            if (stream* member = m->archive->open_member_cloned(name, m->has_keys ? &m->keys : nullptr))
                return member;
            continue;
        }
        // Archive names are exact: a folder mount takes no absolute or climbing name.
        path relative(name);
        if (relative.is_empty() || relative.is_absolute() || !zip_name_is_safe(relative.str()))
            continue;
        file* disk = new (pool_alloc<file>()) file();
        if (disk->open(path(m->folder).append(relative).str(), file_read, 7))
            return disk;
        disk->add_ref();
        disk->release();
    }
    return nullptr;
}

void vfs::list_archives(hash_set<string>& names, const string& pattern, const path& folder, bool recursive)
{
    auto take = [&](const string& name) {
        // Directory entries (trailing separator) are skipped. The whole pattern, folder included,
        // is matched against the whole name.
        if (name.ends_with_char('/') || name.ends_with_char('\\') || !name.matches(pattern))
            return;
        if (!recursive) {
            path relative(name);
            // For a non-recursive listing, "theme_board/a/b.json5" with folder "theme_board"
            // becomes "a/b.json5"; its slash marks a deeper file, so it is dropped.
            relative.make_relative(folder);
            if (relative.str().find_char('/') >= 0)
                return;
        }
        names.find_or_insert(name);
    };
    rw_mutex::read_lock guard(lock_);
    for (int32_t i = mounts_.count - 1; i >= 0; --i) {
        mount_record* m = mounts_[i];
        if (m->archive) {
            for (int32_t e = 0; e < m->archive->entry_count(); ++e)
                take(m->archive->entry(e)->name);
            continue;
        }
        // A folder mount is walked completely with "*" and no prefix, so its names are relative to
        // the mount folder, and take does the filtering.
        listing_state below;
        below.name_pattern = string("*");
        below.recursive = true;
        walk_disk(below, m->folder, path());
        for (const auto& entry : below.names)
            take(entry.key);
    }
}

void vfs::list_files(array<string>& out, const string& pattern, bool recursive)
{
    list(out, pattern, recursive, true);
}

void vfs::list_disk_files(array<string>& out, const string& pattern, bool recursive)
{
    list(out, pattern, recursive, false);
}

void vfs::list(array<string>& out, const string& pattern, bool recursive, bool archives)
{
    out.clear();
    // "theme_board/*.json5": the folder "theme_board" and the name pattern "*.json5".
    path whole(pattern);
    path folder = whole.parent();
    // With no folder part, as in "*.json5", the folder is empty and the whole pattern is the name
    // pattern.
    string name_pattern = whole.str();
    if (!folder.is_empty() && name_pattern.starts_with_string(folder.str())) {
        int32_t cut = folder.length();
        if (cut < name_pattern.length() && name_pattern.byte_at(cut) == '/')
            ++cut;
        name_pattern = name_pattern.substr(cut, -1);
    }
    listing_state state;
    state.name_pattern = name_pattern;
    state.recursive = recursive;

    // Archive names enter the set first; disk names already present are not added twice.
    if (archives)
        list_archives(state.names, pattern, folder, recursive);

    if (folder.is_absolute()) {
        walk_disk(state, folder, folder);
    } else {
        path app = app_folder();
        if (!app.is_empty())
            walk_disk(state, folder.is_empty() ? app : path(app).append(folder), folder);
        // When the app folder and the current folder are the same path string, the second walk
        // returns at once through walked.
        walk_disk(state, folder.is_empty() ? path(".") : folder, folder);
    }
    for (const auto& entry : state.names)
        out.push(entry.key);
}

// --- vfs_file ------------------------------------------------------------------------

vfs_file::vfs_file() = default;

vfs_file::vfs_file(const string& name, int mode, int share) { open(name, mode, share); }

vfs_file::~vfs_file() { release_streams(); }

void vfs_file::release_streams()
{
    // The buffer refers to the raw file without holding it: it goes first.
    active_.reset();
    raw_.reset();
    member_position_ = -1;
}

void vfs_file::attach(stream* opened)
{
    if (opened->caps() & stream_buffered) {
        active_ = strong_ref<stream>(opened);
        return;
    }
    // An unbuffered stream is wrapped in a buffer; raw_ keeps the underlying file alive because
    // the buffer does not hold it.
    raw_ = strong_ref<file>(static_cast<file*>(opened));
    active_ = make_ref<buffered_stream>(opened, buffered_stream::default_buffer_size);
}

bool vfs_file::open(const string& name, int mode, int share)
{
    profile_zone zone;
    zone.begin_built("vfs_file::open", name.c_str());
    // A failing close of the previous stream aborts the open. Any mode with write bits set, or
    // without file_read, is refused.
    if (!close() || (mode & (file_read | file_write)) != file_read)
        return false;
    release_streams();
    vfs* system = vfs::instance();
    // The shared lock spans the whole search, so mounts cannot change midway, and it meets
    // open_file_from_archive's requirement that the caller holds the read lock.
    if (system)
        system->lock().lock_shared_profiled();

    strong_ref<file> disk = make_ref<file>();
    path beside = beside_app(name);
    bool found = false;
    if (!beside.is_empty() && disk->open(beside.str(), mode, share)) {
        attach(disk.get());
        found = true;
    }
    if (!found && system) {
        if (stream* member = system->open_file_from_archive(name)) {
            // Members decode forwards only; a folder mount's files seek as they are.
            member_position_ = (member->caps() & stream_seekable) ? -1 : 0;
            attach(member);
            found = true;
        }
    }
    // The same file object is reused for the plain name after the beside attempt failed.
    if (!found && disk->open(name, mode, share)) {
        attach(disk.get());
        found = true;
    }
    if (!found) {
        release_streams();
        // Without a vfs every failure is logged; with one, only the first failure per name since
        // the last mount is.
        if (!system || system->note_failed_name(name))
            log_printf_level(5, "vfs: failed to open %s", name.c_str());
    }
    if (system)
        system->lock().unlock_shared_profiled();
    return found;
}

// The buffered flag is always reported, so attaching a vfs_file elsewhere uses it directly instead
// of wrapping it again.
int32_t vfs_file::caps() const { return active_ ? active_->caps() | stream_buffered : 0; }

bool vfs_file::read(void* buffer, int32_t n, int32_t& done)
{
    if (!active_)
        return false;
    if (!active_->read(buffer, n, done))
        return false;
    // The count follows bytes actually delivered, so tell reports the member offset whatever
    // position the wrapping stream keeps.
    if (member_position_ >= 0)
        member_position_ += done;
    return true;
}

bool vfs_file::write(const void*, int32_t, int32_t&) { return false; }


int vfs_file::read_byte()
{
    if (!active_)
        return -1;
    int value = active_->read_byte();
    if (value >= 0 && member_position_ >= 0)
        ++member_position_;
    // The character count is kept in the inner stream and only mirrored here after each read.
    char_count_ = active_->char_count();
    return value;
}

void vfs_file::unread_byte(int value)
{
    if (!active_)
        return;
    active_->unread_byte(value);
    char_count_ = active_->char_count();
}

void vfs_file::clear_unread()
{
    if (active_)
        active_->clear_unread();
}

void vfs_file::set_char_count(int32_t count)
{
    char_count_ = count;
    if (active_)
        active_->set_char_count(count);
}

int64_t vfs_file::tell()
{
    if (!active_)
        return -1;
    return member_position_ >= 0 ? member_position_ : active_->tell();
}

int64_t vfs_file::size() { return active_ ? active_->size() : -1; }

bool vfs_file::seek(int64_t offset, int origin)
{
    if (!active_)
        return false;
    if (member_position_ < 0)
        return active_->seek(offset, origin);
    // A member decodes forwards only: a target behind means decoding again from the
    // start.
    if (origin == from_end)
        return false;
    // At position 100, seek(50, from_start) gives target 50, which is behind, so the stream
    // rewinds to 0 and then reads 50 bytes.
    int64_t target = origin == from_current ? member_position_ + offset : offset;
    if (target < 0)
        return false;
    if (target == member_position_)
        return true;
    if (target < member_position_) {
        if (!rewind())
            return false;
    }
    char scratch[8192];
    while (member_position_ < target) {
        int64_t left = target - member_position_;
        // Reading ahead goes in chunks of at most 8192 bytes: a 20000-byte skip reads 8192, 8192
        // and 3616.
        int32_t piece = left < int64_t(sizeof scratch) ? int32_t(left) : int32_t(sizeof scratch);
        int32_t done = 0;
        // A short read means the member ended before the target; the position is left wherever
        // reading stopped.
        if (!read(scratch, piece, done) || done != piece)
            return false;
    }
    return true;
}

bool vfs_file::rewind()
{
    if (!active_)
        return false;
    // The counter is reset before the inner rewind, even if that rewind then fails.
    if (member_position_ >= 0)
        member_position_ = 0;
    return active_->rewind();
}

bool vfs_file::seek_end() { return active_ && active_->seek_end(); }

bool vfs_file::truncate() { return active_ && active_->truncate(); }

stream* vfs_file::clone() { return nullptr; }

string vfs_file::name() { return raw_ ? raw_->file_path() : string(); }

bool vfs_file::flush() { return active_ && active_->flush(); }

bool vfs_file::close()
{
    if (!active_)
        return true;
    // When the inner close fails, the streams are kept and false is returned, which in turn makes
    // open refuse to proceed.
    if (!active_->close())
        return false;
    release_streams();
    return true;
}

}  // namespace tessel
