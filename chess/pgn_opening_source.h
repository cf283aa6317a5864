// Opening suites read from PGN and EPD files. The whole file is loaded by a
// background job: every game or record that reads cleanly becomes an opening (a start
// position and, from PGN, the first moves of its main line), the openings get a
// shuffled order from the source's generator, and a PGN source also counts which moves
// were played from each position, so that it can serve as a book.
//
// Every query answers false until the load has finished; callers wait_loaded() before
// they draw, load or save the random state. The reader (and its open file) is held
// until close or destruction.
#pragma once

#include "chess/board.h"
#include "chess/indexed_file.h"
#include "chess/opening_source.h"
#include "framework/core/job.h"
#include "framework/core/range_allocator.h"

namespace orvane {



class pgn_opening_source : public opening_source {
public:
    pgn_opening_source() = default;
    ~pgn_opening_source() override;

    bool open(const char* path, int32_t max_plies, int32_t randomness) override;
    bool close() override;
    bool is_open() const override { return m_ready.load() != 0; }
    void wait_loaded() override { m_load_job.join(); }
    int32_t max_plies() const override { return m_max_plies; }
    int32_t randomness() const override { return m_randomness; }
    bool get_moves(const board& position, tessel::array<weighted_move>& out) override;
    bool next_in_order(board& position, tessel::array<move>& line) override;
    bool next_shuffled(board& position, tessel::array<move>& line) override;
    // Loads the generator, then shuffles the openings again with it.
    bool load_state(tessel::stream& in) override;

    int32_t opening_count() const { return is_open() ? m_openings.count : 0; }

protected:
    struct opening_entry {
        board position;
        int32_t first;
        int32_t count;
    };
    struct position_range {
        int32_t first;
        int32_t count;
    };

    // The reader of the file kind.
    virtual tessel::strong_ref<indexed_file> make_reader() const;
    // Reads one entry's bytes into an opening (and, from PGN, the move table).
    virtual bool read_entry(const char* text, const char* end);

    void add_move(uint64_t key, move m);
    void shuffle();
    bool take(bool shuffled, board& position, tessel::array<move>& line);
    void load();

    int32_t m_max_plies = 0;
    int32_t m_randomness = 0;
    std::atomic<int32_t> m_ready{0};
    tessel::hash_map<uint64_t, position_range> m_positions;
    tessel::array<weighted_move> m_moves;
    tessel::range_allocator m_free_ranges;
    tessel::array<opening_entry> m_openings;
    tessel::array<int32_t> m_order;
    tessel::array<move> m_lines;
    tessel::strong_ref<indexed_file> m_reader;
    tessel::job_handle m_load_job;
};

// Records of an EPD file as openings: their positions, clocks included, with empty
// lines and no book moves.
class epd_opening_source final : public pgn_opening_source {
public:
    epd_opening_source() = default;

protected:
    tessel::strong_ref<indexed_file> make_reader() const override;
    bool read_entry(const char* text, const char* end) override;
};

}  // namespace orvane
