#include "chess/pgn_opening_source.h"

#include "chess/epd_record.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "framework/core/buffered_stream.h"
#include "framework/io/path.h"

using namespace tessel;

namespace orvane {

namespace {
// More games or records than this are cut off by the reader.
constexpr uint64_t entry_limit = 10000000;
}  // namespace

pgn_opening_source::~pgn_opening_source()
{
    if (m_reader)
        m_reader->cancel();
    m_load_job.join();
    m_reader.reset();
}

strong_ref<indexed_file> pgn_opening_source::make_reader() const
{
    return strong_ref<indexed_file>::adopt(make_ref<pgn_file>().detach());
}

bool pgn_opening_source::open(const char* path, int32_t max_plies, int32_t randomness)
{
    wait_loaded();
    close();
    m_max_plies = max_plies;
    m_randomness = randomness;
    m_openings.clear();
    m_order.clear();
    m_lines.clear();
    m_reader = make_reader();
    if (!m_reader || !m_reader->open(string(path), entry_limit)) {
        m_reader.reset();
        return false;
    }
    name = path::from_cstr(path).file_name().str();
    future_job::start(m_load_job, [this](job&) { load(); });
    return true;
}

bool pgn_opening_source::close()
{
    wait_loaded();
    name.clear();
    m_reader.reset();
    m_ready.store(0);
    m_positions.clear();
    m_moves.clear();
    m_free_ranges = range_allocator();
    return true;
}

void pgn_opening_source::load()
{
    indexed_file& reader = *m_reader;
    reader.index();
    strong_ref<stream> source;
    {
        rw_mutex::read_lock lock(reader.index_lock);
        source = strong_ref<stream>::adopt(reader.clone_stream());
    }
    if (source) {
        buffered_stream in(source.get(), buffered_stream::default_buffer_size);
        array<char> bytes;
        rw_mutex::read_lock lock(reader.index_lock);
        for (uint64_t i = 0; i < reader.count() && !reader.cancelled(); ++i) {
            file_extent e = reader.extent(i);
            if (!e.valid || e.length > INT32_MAX)
                continue;
            bytes.resize(int32_t(e.length));
            if (!in.seek(e.offset, stream::from_start) || !stream::read_exact(in, bytes.data, bytes.count))
                continue;
            read_entry(bytes.data, bytes.data + bytes.count);
        }
    }
    shuffle();
    // The reader stays held until close or destruction: releasing it here would race
    // with a destructor that cancels it.
    for (auto& entry : m_positions) {
        weighted_move* moves = m_moves.data + entry.value.first;
        shape_weights(moves, entry.value.count, m_randomness);
        sort_by_weight(moves, entry.value.count);
    }
    m_ready.exchange(1);
    on_loaded(nullptr);
}

bool pgn_opening_source::read_entry(const char* text, const char* end)
{
    pgn_game game;
    if (!game.parse(text, end, nullptr))
        return false;
    opening_entry& opening = m_openings.emplace();
    opening.position = game.start;
    opening.first = m_lines.count;
    opening.count = 0;
    int32_t stored = 0;
    for (int32_t i = 0; i >= 0 && i < game.nodes.count; i = game.nodes[i].next) {
        const pgn_move_node& node = game.nodes[i];
        if (node.move_code == 0)
            continue;
        m_lines.push(node.move_code);
        add_move(node.position.zobrist_key, node.move_code);
        ++stored;
        if (m_max_plies > 0 && stored >= m_max_plies)
            break;
    }
    opening.count = stored;
    return true;
}

void pgn_opening_source::add_move(uint64_t key, move m)
{
    bool inserted = false;
    int32_t index = m_positions.find_or_insert(key, &inserted);
    position_range& range = m_positions[index].value;
    if (inserted)
        range = position_range{0, 0};
    for (int32_t i = 0; i < range.count; ++i) {
        if (m_moves[range.first + i].move_code == int32_t(m)) {
            ++m_moves[range.first + i].weight;
            return;
        }
    }
    // The position's moves stay contiguous: they move to a range one longer.
    int32_t n = range.count + 1;
    int32_t first = m_free_ranges.alloc(n);
    if (first + n > m_moves.count)
        m_moves.resize_fill(first + n, weighted_move{0, 0, 0, 0});
    for (int32_t i = 0; i < range.count; ++i)
        m_moves[first + i] = m_moves[range.first + i];
    m_moves[first + range.count] = weighted_move{int32_t(m), 1, 0, 0};
    if (range.count > 0)
        m_free_ranges.free(range.first, range.count);
    range.first = first;
    range.count = n;
}

void pgn_opening_source::shuffle()
{
    int32_t n = m_openings.count;
    m_order.resize(n);
    for (int32_t i = 0; i < n; ++i)
        m_order[i] = i;
    bounded_draw draw(m_generator);
    for (int32_t i = n; i >= 2; --i) {
        int32_t j = int32_t(draw.next(uint64_t(i)));
        int32_t t = m_order[i - 1];
        m_order[i - 1] = m_order[j];
        m_order[j] = t;
    }
}

bool pgn_opening_source::get_moves(const board& position, array<weighted_move>& out)
{
    out.clear();
    if (!is_open())
        return false;
    int32_t i = m_positions.find(position.zobrist_key);
    if (i < 0)
        return false;
    const position_range& range = m_positions[i].value;
    out.append(m_moves.data + range.first, range.count);
    return true;
}

bool pgn_opening_source::take(bool shuffled, board& position, array<move>& line)
{
    if (!is_open() || m_openings.is_empty())
        return false;
    uint64_t n = take_draw() % uint64_t(m_openings.count);
    const opening_entry& opening = m_openings[shuffled ? m_order[int32_t(n)] : int32_t(n)];
    position = opening.position;
    line.clear();
    line.append(m_lines.data + opening.first, opening.count);
    return true;
}

bool pgn_opening_source::next_in_order(board& position, array<move>& line) { return take(false, position, line); }

bool pgn_opening_source::next_shuffled(board& position, array<move>& line) { return take(true, position, line); }

bool pgn_opening_source::load_state(stream& in)
{
    if (!opening_source::load_state(in))
        return false;
    shuffle();
    return true;
}

strong_ref<indexed_file> epd_opening_source::make_reader() const
{
    return strong_ref<indexed_file>::adopt(make_ref<epd_file>().detach());
}

bool epd_opening_source::read_entry(const char* text, const char* end)
{
    epd_record record;
    if (!record.parse(text, end, nullptr))
        return false;
    m_openings.push(opening_entry{record.position, m_lines.count, 0});
    return true;
}

}  // namespace orvane
