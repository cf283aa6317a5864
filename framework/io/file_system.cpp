/*
 * Passes UTF-8 paths to fs_platform and rejects empty names before any system call. Reads and
 * changes of the current directory are serialised by a mutex, created and destroyed through core
 * hooks that are registered during static initialisation. file_mapping opens a pooled file for
 * reading and maps its whole size. It keeps that file's reference until close unmaps the view.
 */
#include "framework/io/file_system.h"

#include "framework/core/core_init.h"
#include "framework/core/heap.h"
#include "framework/core/mutex.h"
#include "framework/io/file.h"

#include <new>

namespace tessel {

namespace {

// Stays null until core start-up calls cwd_lock_create, and again after cwd_lock_destroy.
mutex* g_cwd_lock = nullptr;

// Before core start-up (and in programs that never start the core) the helpers run
// unlocked.
struct cwd_guard {
    cwd_guard()
    {
        if (g_cwd_lock)
            g_cwd_lock->enter();
    }
    ~cwd_guard()
    {
        if (g_cwd_lock)
            g_cwd_lock->leave();
    }
};

// The lambda runs during static initialisation to register both hooks; the bool exists only so
// that it runs.
const bool g_folder_lock_hooked = [] {
    core_hooks().current_folder_lock_create = &cwd_lock_create;
    core_hooks().current_folder_lock_destroy = &cwd_lock_destroy;
    return true;
}();

}  // namespace

void cwd_lock_create()
{
    // A second call does nothing. The mutex lives in mem_alloc memory, so destruction at 676 is an
    // explicit destructor call followed by mem_free.
    if (!g_cwd_lock)
        g_cwd_lock = new (mem_alloc(sizeof(mutex))) mutex();
}

void cwd_lock_destroy()
{
    if (g_cwd_lock) {
        g_cwd_lock->~mutex();
        mem_free(g_cwd_lock);
        g_cwd_lock = nullptr;
    }
}

path get_current_directory()
{
    cwd_guard guard;
    return path(fs_platform::current_directory());
}

bool set_current_directory(const path& directory)
{
    cwd_guard guard;
    return fs_platform::set_current_directory(directory.c_str());
}

bool file_exists(const string& name) { return !name.is_empty() && fs_platform::exists(name.c_str()); }

bool is_directory(const string& name) { return !name.is_empty() && fs_platform::is_directory(name.c_str()); }

bool create_directory(const string& name) { return !name.is_empty() && fs_platform::create_directory(name.c_str()); }

bool move_path(const string& from, const string& to)
{
    return !from.is_empty() && !to.is_empty() && fs_platform::move(from.c_str(), to.c_str());
}

bool remove_file(const string& name) { return !name.is_empty() && fs_platform::remove(name.c_str()); }

string get_known_folder(int32_t kind)
{
    // Kinds outside 0 to 3 return empty without asking the system.
    if (kind < known_folder_documents || kind > known_folder_app_data)
        return string();
    return fs_platform::known_folder(kind);
}

array<folder_entry> special_folders()
{
    static const struct {
        const char* name;
        int32_t kind;
    } folders[] = {
        {"Documents", known_folder_documents},
        {"Pictures", known_folder_pictures},
        {"Desktop", known_folder_desktop},
    };
    array<folder_entry> out;
    for (const auto& f : folders) {
        path where(get_known_folder(f.kind));
        // Folders the system does not give are skipped, so the list holds between zero and three
        // entries.
        if (where.is_empty())
            continue;
        out.push(folder_entry{string(f.name), where.str()});
    }
    return out;
}

array<folder_entry> drive_list()
{
    array<folder_entry> out;
    fs_platform::add_drives(out);
    return out;
}

string executable_file_name() { return fs_platform::executable_file_name(); }

// --- file_mapping ----------------------------------------------------------------------

file_mapping::~file_mapping() { close(); }

const uint8_t* file_mapping::open(const string& name)
{
    close();
    file* source = new (pool_alloc<file>()) file();
    // The reference is taken at once, so the single release below disposes of the file on every
    // failure path. On success file_ keeps it until close.
    source->add_ref();
    if (source->open(name, file_read, file_share_read)) {
        int64_t size = source->size();
        intptr_t mapping = 0;
        // A zero or negative size is never mapped, so an empty file yields null.
        const uint8_t* view = size > 0 ? fs_platform::map(source->native_handle(), size, mapping) : nullptr;
        if (view) {
            file_ = source;
            view_ = view;
            size_ = size;
            mapping_ = mapping;
            return view_;
        }
    }
    source->release();
    return nullptr;
}

void file_mapping::close()
{
    if (!file_)
        return;
    // The view is unmapped before the file's reference goes.
    fs_platform::unmap(view_, size_, mapping_);
    file_->release();
    file_ = nullptr;
    view_ = nullptr;
    size_ = 0;
    mapping_ = 0;
}

}  // namespace tessel
