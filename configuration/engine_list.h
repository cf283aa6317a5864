// engine_list: the installed engines, slot 2 of the config_set, kept in the gzip
// JSON file "config/engines.json.gz". Entries are in list order and found by exact
// name through an index; the reserved bye entry "_BYE_" (the empty opponent of swiss
// byes) is found like an entry but is never in the list and never written.
//
// The list follows the records' deferred save (mark_dirty, save_tick, a pending save
// written at destruction) with its own reader and writer (engine_list_file.cpp): an
// array instead of an object, gzip, members written only when they differ from their
// defaults. It lives on the main thread; the engine host works on copies of entries.
#pragma once

#include "configuration/config_record.h"
#include "configuration/engine_entry.h"
#include "framework/core/hash_map.h"

namespace orvane {

// The file the shell loads the list from and the deferred save writes to.
inline constexpr const char* engine_list_file_name = "config/engines.json.gz";
// The reserved name of the bye entry.
inline constexpr const char* bye_engine_name = "_BYE_";

struct engine_list : config_record {
    tessel::array<engine_entry> entries;
    // name -> index in entries; exact bytes.
    tessel::hash_map<tessel::string, int32_t> name_index;
    engine_entry bye_entry;
    // Where save() and the deferred save write: the name given to the last load, at
    // first "config/engines.json.gz".
    tessel::string file_name;

    engine_list();
    ~engine_list();
    engine_list(const engine_list&) = delete;
    engine_list& operator=(const engine_list&) = delete;

    // A new empty list on the counted heap (strong 0, weak 1); null when out of memory.
    static engine_list* construct();
    // Drops one strong reference; the last writes a pending save and frees the list.
    static void release(engine_list* list);

    // Reads the file and adds its entries (duplicates and "_BYE_" are refused with a
    // warning); true when the file was read and parsed, else the list is unchanged.
    // The name becomes the list's file. A file that exists but cannot be read, holds
    // no array, or holds an engine or member of the wrong type (engine_entry_types_hold)
    // is moved to NAME.bak before the first write over it.
    bool load(const tessel::string& path);
    // Adds the entries of a parsed list (the elements of an array; option objects are
    // moved out of it) as load does; gives the number added.
    int32_t add_from_json(tessel::json_value& root);
    // Writes the whole list to `path` through a replacement file (gzip at level 9 when
    // the name ends in ".gz"); true on success. A failure leaves the file as it was.
    bool write(const tessel::string& path);
    // write() to the list's file now.
    bool save();
    void mark_dirty() { config_record::mark_dirty(); }
    void save_tick(float dt);

    // The new index, or -1 for an empty name, a name already listed or "_BYE_". An
    // accepted entry is moved from (left empty); a refused one is left untouched.
    int32_t add(engine_entry& entry);
    // False for an index out of range.
    bool remove(int32_t index);
    int32_t index_of(const tessel::text_ref& name) const;
    int32_t count() const { return entries.count; }
    // The entry, the bye entry for "_BYE_", or null. Valid until the list changes.
    const engine_entry* find(const tessel::text_ref& name) const;
    engine_entry* find(const tessel::text_ref& name);
    // Maps every entry's name to its index again, after names changed in place.
    void rebuild_index();
    // True when the engine can be started as far as the file system tells: its
    // working folder (when set) exists and its command is an existing file. The bye
    // entry is always available.
    bool is_available(const tessel::text_ref& name) const;

    // "none", "uci", "xboard", "bye"; "none" for any other value.
    static const char* protocol_name(int32_t protocol);
};

}  // namespace orvane
