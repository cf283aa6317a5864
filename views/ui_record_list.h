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
// Threads: the tag reading runs on the indexing job; rows, progress and everything
// else on the main thread. data_lock guards records, values and match bits.
#pragma once

#include "framework/core/clock.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

#include <atomic>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessel {
class app_base;
class button;
class edit;
class label;
class layout;
class listbox;
class memory_stream;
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
    void build();

    // Start indexing in the background; false when the file cannot be opened.
    bool open_file(const tessel::string& path);
    bool paste_text(const tessel::string& text);
    // Cancels a running load (waiting for it) and empties the list.
    void reset();
    bool loading() const { return reader.get() != nullptr && !finished; }
    // The indexed file or text being listed; null before the first load. Readers of an
    // entry's bytes hold its index_lock for reading while they use the extents.
    indexed_file* file() const { return reader.get(); }

    void sort_by_column(int32_t column);
    bool row_hidden(int32_t row);
    // The column texts of a game as drawn.
    std::vector<std::string> row_texts(int32_t row);
    tessel::string status_text() const;

    tessel::delegate<void(ui_record_list*, int32_t)> open_record;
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
    // Interns the values of one entry's bytes into ids (one per value column).
    virtual void read_entry(const char* begin, const char* end, int32_t* ids) = 0;
    // The text a value is drawn with.
    virtual void display_text(int32_t column, std::string& text) const {}
    int32_t intern(const std::string& value);
    bool start(const tessel::string* path, const tessel::string* text, bool now);
    void read_new_entries(tessel::app_base* app);
    int32_t entry_count() const { return int32_t(records.size() / size_t(fields)); }
    int32_t id_of(int32_t row, int32_t field) const { return records[size_t(row) * size_t(fields) + size_t(field)]; }
    void append_rows(int32_t count);
    void finish_loading();
    void show_progress(uint64_t count);
    void on_filter_changed();
    bool value_matches(const std::string& value) const;
    void enable_header(bool on);
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t colour);

    std::vector<list_column> columns;
    int32_t fields;  // value ids per entry
    tessel::strong_ref<indexed_file> reader;
    tessel::strong_ref<tessel::memory_stream> text_stream;  // pasted text, owned
    std::atomic<uint64_t> next_entry{0};
    uint8_t open_first = 0;
    uint8_t finished = 0;
    std::shared_mutex data_lock;
    std::vector<int32_t> records;  // fields ids per entry, in file order
    std::vector<std::string> values;
    std::unordered_map<std::string, int32_t> value_ids;
    std::vector<uint8_t> match_bits;
    std::string filter_lower;  // the filter, lower-cased
    tessel::stopwatch watch;
    uint32_t next_progress = 0;
};

}  // namespace orvane
