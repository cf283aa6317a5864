// config_record: what every configuration record shares. A record is a plain counted
// record (strong and weak counts first) followed by its fields and the countdown of
// its deferred save; it lives on the main thread and no lock guards it.
//
// The record pattern, followed by every record of the config_set:
//   - a record type T derives from config_record and has a default constructor that
//     sets its defaults; config_record_create<T>() makes one on the counted heap
//     (strong 0, weak 1);
//   - `void read()` reads its file "config/NAME.json" with config_read_record() (in
//     config_read.h), which hands the parsed object to `void read_json(root)`; that
//     visits the members it knows (the helpers of config_read.h) and keeps every field
//     that is missing or mistyped;
//   - `json_value to_json() const` builds the object in the file's member order, and
//     `bool write()` hands it to config_store() with the record's message word;
//   - `mark_dirty()` asks for a deferred save; `save_tick(dt)` writes when the countdown
//     runs out (config_record::tick_due), and the destructor writes a pending save;
//   - `static void release(T*)` drops one strong reference (config_record_release).
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

#include <new>

namespace tessel {
class json_value;
struct json_document;
}  // namespace tessel

namespace orvane {

// Seconds between a record's last change and its write.
inline constexpr float config_save_delay = 10.0f;

// What a record remembers about its file between reading and writing.
struct config_file_state {
    // The file existed but the record could not take all of it: before the first write
    // it is moved to "NAME.bak", so the user's file is never lost to the defaults.
    bool keep_file = false;
    // Why: false when the file could not be read or parsed (or held no object); true
    // when it read but held values the record skips (config_check_taken).
    bool values_lost = false;
    // Write attempts so far (tests and orvane-check watch the deferred save by it).
    int32_t write_count = 0;
};

struct config_record : tessel::counted_record {
    // Greater than 0: a save is pending in this many seconds; 0 or less: clean.
    float save_countdown = 0.0f;
    config_file_state file_state;

    void mark_dirty() { save_countdown = config_save_delay; }
    bool save_pending() const { return save_countdown > 0.0f; }
    // One frame of the deferred save: true when the record must be written now. The
    // countdown keeps the value it reached, which counts as clean.
    bool tick_due(float dt);
};

// Makes a record with its defaults on the counted heap (strong 0, weak 1); null when
// the heap is out.
void* config_record_alloc(size_t size);

template <class T>
T* config_record_create()
{
    void* memory = config_record_alloc(sizeof(T));
    return memory ? new (memory) T() : nullptr;
}

// Drops one strong reference; the last one runs the destructor (which writes a pending
// save) and gives the weak count back. Null is ignored.
template <class T>
void config_record_release(T* record)
{
    if (record && record->dec_ref() == 0) {
        record->~T();
        record->release_weak();
    }
}

// The record files live in "config" of the current folder unless a driver working on
// a folder of its own moved them there (empty: back to "config"). config_load and
// config_store take a name "config/NAME" from that folder.
void set_config_folder(const tessel::string& folder);
tessel::string config_file_path(const char* file_name);

// Reads "config/NAME.json" (name as given) into doc.root. True when the file parsed
// and its root is an object. When the file exists but fails that test, the state is
// marked so that config_store keeps it as "NAME.bak" before writing over it.
bool config_load(const char* file_name, tessel::json_document& doc, config_file_state& state);

// After a record took what it could from its file's object (`file`), compared with what
// it holds now (`taken`, its to_json()): marks the file to be kept when a value of the
// file would be lost at the next write. Lost are a member the record uses holding
// another JSON type, and an array element the record skips (another type) or has no
// room for. Keys the record does not use, and null (what the writer puts for a number
// it cannot write), lose nothing the record had.
void config_check_taken(const tessel::json_value& file, const tessel::json_value& taken, config_file_state& state);

// Before the first write over a file the record could not take whole (state.keep_file):
// moves it to "NAME.bak", replacing an older one, and logs at level 5 "kept unreadable
// NAME as NAME.bak", or "kept NAME as NAME.bak: values of the wrong type or too many
// entries" when it read with values lost. True when the file may now be written; false
// when it could not be moved.
bool config_keep_file(const tessel::string& name, config_file_state& state);

// The user's message for a file kept as "NAME.bak" (name as the file system has it).
tessel::string config_kept_notice(const tessel::string& name, bool values_lost);

// The common writing sequence: serialise, replace the file through a temporary file,
// log each failure at level 5 ("failed to write WORD config json", the create message
// or "failed to create WORD config", "failed to write WORD config"). A failed write
// leaves the target byte for byte. True when the file was written.
bool config_store(const tessel::json_value& root, const char* file_name, const char* word, config_file_state& state,
                  const char* create_message = nullptr);

}  // namespace orvane
