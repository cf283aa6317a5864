// ui_record_list: the list of the entries of an indexed file (the games of a PGN file,
// the records of an EPD file) that ui_pgn and ui_epd share. The file is indexed in the
// background and its entries read in batches of 1000 while rows appear; the first
// entry opens as soon as the first batch arrives. A row is a few value ids and every
// distinct value is stored once, so files of millions of entries stay small.
//
// The filter (set with Enter in the filter line) lists the entries whose values
// contain its text, ignoring case. One match bit per distinct value makes a row's test
// seven lookups; a value interned while a filter is set gets its own bit at once, so a
// filtered load costs what an unfiltered one does. Only a change of the filter tests
// every value again.
//
// Threads: the entries are read on the indexing job; rows (taken up by the per-frame
// update, at most rows_per_frame a frame), progress, drawing and everything else run
// on the main thread. data_lock guards records, values, match
// bits and the filter. The indexing job takes it for writing once per batch, to
// publish the batch's records and new values together, and prepares everything it
// can outside it (new values and their match bits, grown record storage), so the main
// thread never waits for more than a few copies. value_ids and pending_values belong
// to the indexing job alone while it runs.
#pragma once

#include "framework/core/clock.h"
#include "framework/core/delegate.h"
#include "framework/core/job.h"
#include "framework/core/string_map.h"
#include "framework/ui/widget.h"

#include <atomic>
#include <deque>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tessel {
class app_base;
class button;
class edit;
class label;
class layout;
class listbox;
class memory_stream;
class scheduler;
}  // namespace tessel

namespace orvane {

class indexed_file;

struct list_column {
    const char* title;
    int32_t weight;
    uint8_t bold;
    uint8_t centred;
};

class ui_record_list : public tessel::widget {
public:
    static constexpr uint64_t max_entries = 10000000;

    // The first column is the entry number; the others show one value id each.
    ui_record_list(const list_column* columns, int32_t column_count);
    ~ui_record_list() override;

    void arrange() override;
    // Lists the rows of the entries the indexing job has published, a bounded number a
    // frame, and ends the load once the job is done and every row is listed.
    void update(const tessel::frame_time& t) override;
    // Part j is the j-th listed row while it is on screen.
    int32_t part_count() const override;
    tessel::rect part_rect(int32_t j) const override;
    void build();

    // Start indexing in the background, as a task of `scheduler` when one is given;
    // false when the file cannot be opened or the scheduler refuses the task
    // (refused() tells which).
    bool open_file(const tessel::string& path);
    // The last open_file or paste_text failed because the scheduler refused it.
    bool refused() const { return refused_by_scheduler; }
    bool paste_text(const tessel::string& text);
    // Cancels a running load (waiting for it) and empties the list.
    void reset();
    bool loading() const { return reader.get() != nullptr && !finished; }
    // The indexed file or text being listed; null before the first load. Readers of an
    // entry's bytes hold its index_lock for reading while they use the extents.
    indexed_file* file() const { return reader.get(); }

    void sort_by_column(int32_t column);
    bool row_hidden(int32_t row);
    // The column texts of a game as drawn, each value taken up to `max_bytes` (a tag
    // value may hold megabytes, of which a cell shows a few dozen characters).
    std::vector<std::string> row_texts(int32_t row, int32_t max_bytes = INT32_MAX);
    tessel::string status_text() const;

    tessel::delegate<void(ui_record_list*, int32_t)> open_record;
    // Admits the indexing; null: it runs on the job system without a budget.
    tessel::scheduler* scheduler = nullptr;
    tessel::listbox* list = nullptr;
    tessel::label* status = nullptr;
    tessel::edit* filter_edit = nullptr;
    tessel::layout* header = nullptr;
    tessel::widget* header_spacer = nullptr;
    std::vector<tessel::button*> column_buttons;
    int32_t sort_column = -1;
    uint8_t descending = 0;

protected:
    // A new reader of the file kind.
    virtual tessel::strong_ref<indexed_file> make_reader() const = 0;
    // Interns the values of one entry's bytes into ids (one per value column); runs
    // on the indexing job.
    virtual void read_entry(const char* begin, const char* end, int32_t* ids) = 0;
    // The text a value is drawn with.
    virtual void display_text(int32_t column, std::string& text) const {}
    // The id of a value, on the indexing job: a value not seen before gets the next id
    // and waits in pending_values until its batch is published.
    int32_t intern(tessel::text_ref value);
    bool start(const tessel::string* path, const tessel::string* text, bool now);
    void read_new_entries();
    void publish_batch(const std::vector<int32_t>& batch);
    int32_t entry_count() const { return int32_t(records.size() / size_t(fields)); }
    int32_t id_of(int32_t row, int32_t field) const { return records[size_t(row) * size_t(fields) + size_t(field)]; }
    // Lists up to limit rows of the published entries; true when all are listed.
    bool append_rows(int32_t limit);
    void finish_loading();
    void show_progress(uint64_t count);
    void on_filter_changed();
    // Sorts the listed rows [begin, end) by the texts of one value field.
    void sort_rows_by_value(int32_t* begin, int32_t* end, int32_t field, bool down);
    // row_hidden with data_lock held.
    bool hidden_locked(int32_t row) const;
    void enable_header(bool on);
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t colour);

    std::vector<list_column> columns;
    int32_t fields;  // value ids per entry
    tessel::strong_ref<indexed_file> reader;
    // The pasted text, read in place: the view's stream and the clones the indexing job
    // and the shell take share one copy of it.
    tessel::strong_ref<tessel::memory_stream> text_stream;
    std::atomic<uint64_t> next_entry{0};
    uint8_t open_first = 0;
    uint8_t finished = 0;
    std::atomic<uint8_t> indexing_done{0};  // set by the job when it ends
    bool read_failed = false;                // the indexing job's own
    bool refused_by_scheduler = false;
    std::shared_mutex data_lock;
    std::vector<int32_t> records;        // fields ids per entry, in file order
    std::deque<tessel::string> values;   // by id; never moved once added
    std::vector<uint8_t> match_bits;     // one per value while a filter is set
    tessel::string filter;               // the list's filter text
    uint32_t filter_serial = 0;          // counts filter changes
    tessel::hash_map<tessel::string, int32_t> value_ids;  // shares the texts of values
    std::vector<tessel::string> pending_values;           // ids values.size() on
    tessel::stopwatch watch;
    uint32_t next_progress = 0;

    // What a reset hands to drop_job to be freed.
    struct dropped_entries {
        std::vector<int32_t> records;
        std::deque<tessel::string> values;
        tessel::hash_map<tessel::string, int32_t> value_ids;
        std::vector<uint8_t> match_bits;
        std::vector<tessel::string> pending_values;
    };
    tessel::job_handle drop_job;
};

}  // namespace orvane
