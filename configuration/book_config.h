// book_config: twenty named opening-book sets ("config/book.json") and the index of
// the active one. A set names a book file (PGN, EPD or polyglot ".bin") and how it is
// used: how deep, how random, and whether tournaments take its openings in sequence.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct book_set {
    tessel::string filename;  // empty: no book
    int32_t max_plies = 0;    // deepest ply taken from the book; 0: no limit; 0 .. 1000
    int32_t randomness = 0;   // -100 .. 100 percent: 100 equal weights, -100 heaviest move only
    bool sequential = false;  // tournaments take the openings in order (not for polyglot books)

    // "N: FILE" (the file's last path component, or "[no book]"), then the limits part
    // when the set names a file; true when it does.
    bool format_label(int32_t number, tessel::string_builder& out) const;
    // " (ply:16,rnd:10%)": only the limits that are not 0; nothing when both are 0.
    void append_limits(tessel::string_builder& out) const;
};

struct book_config : config_record {
    static constexpr int32_t set_count = 20;
    static constexpr const char* file_name = "config/book.json";

    book_set sets[set_count];
    int32_t active_set = 0;
    // Called by the book settings page after each edit; unbound (a no-op) at first.
    tessel::delegate<void()> on_changed;

    static book_config* create() { return config_record_create<book_config>(); }
    static void release(book_config* record) { config_record_release(record); }
    ~book_config();

    void read();
    void read_json(const tessel::json_value& root);
    tessel::json_value to_json() const;
    bool write();
    void save_tick(float dt)
    {
        if (tick_due(dt))
            write();
    }
};

}  // namespace orvane
