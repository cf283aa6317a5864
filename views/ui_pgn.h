// ui_pgn: the games of a PGN file (or of pasted PGN text) as a list: game number,
// White, Black, Result, Date, Round, Event and Site. The file is indexed in the
// background and its tags read in batches of 1000 games while rows appear; the first
// game opens as soon as the first batch arrives. A row is seven value ids and every
// distinct tag value is stored once, so files of millions of games stay small.
//
// The filter (set with Enter in the filter line) lists the games whose tag values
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

#include <array>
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

class pgn_file;

// White, Black, Result, Date, Round, Event, Site.
using pgn_list_record = std::array<int32_t, 7>;

class ui_pgn : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_pgn", 8);

    static constexpr uint64_t max_games = 10000000;

    ui_pgn();
    ~ui_pgn() override;

    void arrange() override;
    void build();

    // Start indexing in the background; false when the file cannot be opened.
    bool open_file(const tessel::string& path);
    bool paste_text(const tessel::string& text);
    // Indexes the text on the calling thread; rows arrive with the next frames.
    bool load_text(const tessel::string& text);
    // Cancels a running load (waiting for it) and empties the list.
    void reset();
    bool loading() const { return reader.get() != nullptr && !finished; }

    void sort_by_column(int32_t column);
    bool row_hidden(int32_t row);
    // The column texts of a game as drawn.
    std::array<std::string, 8> row_texts(int32_t row);
    tessel::string status_text() const;

    tessel::delegate<void(ui_pgn*, int32_t)> open_record;
    tessel::listbox* list = nullptr;
    tessel::label* status = nullptr;
    tessel::edit* filter_edit = nullptr;
    tessel::layout* header = nullptr;
    tessel::widget* header_spacer = nullptr;
    std::vector<tessel::button*> column_buttons;
    int32_t sort_column = -1;
    uint8_t descending = 0;

private:
    bool start(const tessel::string* path, const tessel::string* text, bool now);
    void read_new_games(tessel::app_base* app);
    void append_rows(int32_t count);
    void finish_loading();
    void show_progress(uint64_t count);
    void on_filter_changed();
    int32_t intern(const std::string& value);
    bool value_matches(const std::string& value) const;
    void enable_header(bool on);
    void draw_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t colour);

    tessel::strong_ref<pgn_file> reader;
    tessel::strong_ref<tessel::memory_stream> text_stream;  // pasted text, owned
    std::atomic<uint64_t> next_game{0};
    uint8_t open_first = 0;
    uint8_t finished = 0;
    std::shared_mutex data_lock;
    std::vector<pgn_list_record> records;
    std::vector<std::string> values;
    std::unordered_map<std::string, int32_t> value_ids;
    std::vector<uint8_t> match_bits;
    std::string filter_lower;  // the filter, lower-cased
    tessel::stopwatch watch;
    uint32_t next_progress = 0;
};

}  // namespace orvane
