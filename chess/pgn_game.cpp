#include "chess/pgn_game.h"

#include "chess/eco_tree.h"
#include "chess/result_reason.h"
#include "framework/core/date_time.h"
#include "framework/core/heap.h"
#include "framework/core/string_builder.h"

#include <cstdio>
#include <new>

using namespace tessel;

namespace orvane {

namespace {

void advance(board& b, move m)
{
    b.make_move(m);
    if (b.side == white)
        b.fullmove_number++;
}

}  // namespace

pgn_game::pgn_game() { start.set_start_position(); }

pgn_game::~pgn_game() = default;

pgn_game* pgn_game::create()
{
    void* memory = mem_alloc(sizeof(pgn_game));
    if (!memory)
        return nullptr;
    pgn_game* game = new (memory) pgn_game;
    game->add_ref();
    return game;
}

int32_t pgn_game::release()
{
    int32_t count = dec_ref();
    if (count == 0) {
        this->~pgn_game();
        release_weak();
    }
    return count;
}

string pgn_game::white_name() const
{
    const string* value = tag("White");
    return value ? *value : string("?");
}

string pgn_game::black_name() const
{
    const string* value = tag("Black");
    return value ? *value : string("?");
}

void pgn_game::set_tag(const text_ref& name, const text_ref& value)
{
    tags.value_of(name).assign_text_ref(value);
}

const string* pgn_game::tag(const char* name) const
{
    int32_t i = tags.find(name);
    return i >= 0 ? &tags.entries.data[i].value : nullptr;
}

void pgn_game::clear()
{
    start.set_start_position();
    tags.clear();
    static const char* const roster[7][2] = {{"Event", "?"}, {"Site", "?"},  {"Date", "????.??.??"},
                                             {"Round", "?"}, {"White", "?"}, {"Black", "?"},
                                             {"Result", "*"}};
    for (const auto& pair : roster)
        set_tag(text_ref::from_chars(pair[0], -1), text_ref::from_chars(pair[1], -1));
    fen_text.clear();
    nodes.clear();
    comments.clear();
    final_comment.clear();
    variations.clear();
    result = result_unknown;
    eco_cursor = eco ? eco->root : nullptr;
    current_eco = nullptr;
    eco_changed(nullptr);
}

int32_t pgn_game::append_node(const board& position)
{
    pgn_move_node& node = nodes.emplace();
    node.position = position;
    return nodes.count - 1;
}

bool pgn_game::set_start_fen(const char* fen, bool reset)
{
    board scratch;
    scratch.set_start_position();
    if (!fen || !scratch.set_fen(fen))
        return false;
    if (reset)
        clear();
    board standard;
    standard.set_start_position();
    bool is_standard = scratch.same_position(standard);
    eco_cursor = is_standard && eco ? eco->root : nullptr;
    current_eco = nullptr;
    fen_text = fen;
    if (!is_standard) {
        set_tag(text_ref::literal("SetUp"), text_ref::literal("1"));
        set_tag(text_ref::literal("FEN"), text_ref::from_chars(fen, -1));
    }
    if (nodes.count == 0)
        append_node(scratch);
    nodes[0].position = scratch;
    start = scratch;
    error_text.clear();
    eco_changed(nullptr);
    return true;
}

void pgn_game::stamp_date()
{
    const string* date = tag("Date");
    const string* time = tag("Time");
    bool need_date = !date || date->equals_cstr("????.??.??");
    bool need_time = !time || time->equals_cstr("??:??:??");
    if (!need_date && !need_time)
        return;
    date_time now;
    now.now_local();
    char text[32];
    if (need_date) {
        int n = std::snprintf(text, sizeof text, "%04d.%02d.%02d", now.year, now.month, now.day);
        set_tag(text_ref::literal("Date"), text_ref::from_chars(text, n));
    }
    if (need_time) {
        int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
        set_tag(text_ref::literal("Time"), text_ref::from_chars(text, n));
    }
}

board pgn_game::position_after(int32_t index) const
{
    const pgn_move_node& node = nodes[index];
    board b = node.position;
    if (node.move_code)
        advance(b, node.move_code);
    return b;
}

bool pgn_game::variation_within(int32_t v, int32_t ancestor) const
{
    if (ancestor < 0)
        return true;
    // Bounded by the variation count so a damaged parent chain cannot loop.
    for (int32_t steps = 0; v >= 0 && steps <= variations.count; ++steps) {
        if (v == ancestor)
            return true;
        v = uint32_t(v) < uint32_t(variations.count) ? variations[v].parent : -1;
    }
    return false;
}

int32_t pgn_game::line_block_end(int32_t c) const
{
    int32_t own = nodes[c].variation;
    int32_t end = c;
    while (end + 1 < nodes.count) {
        int32_t v = nodes[end + 1].variation;
        bool nested = own < 0 ? v >= 0 : variation_within(v, own);
        if (!nested)
            break;
        ++end;
    }
    return end;
}

void pgn_game::shift_indexes(int32_t from, int32_t by)
{
    auto shift = [&](int32_t& index) {
        if (index >= from)
            index += by;
    };
    for (pgn_move_node& node : nodes) {
        shift(node.parent);
        shift(node.next);
    }
    for (pgn_variation& v : variations)
        shift(v.first);
}

bool pgn_game::truncate_after(int32_t c)
{
    if (nodes[c].next < 0)
        return false;
    array<uint8_t> removed;
    removed.resize_fill(nodes.count, 0);
    auto collect_line = [&](int32_t i) {
        for (int32_t steps = 0; i >= 0 && !removed[i] && steps < nodes.count; ++steps) {
            removed[i] = 1;
            i = nodes[i].next;
        }
    };
    collect_line(nodes[c].next);
    for (bool added = true; added;) {
        added = false;
        for (int32_t i = 0; i < nodes.count; ++i) {
            if (removed[i])
                continue;
            int32_t p = nodes[i].parent;
            if (p < 0)
                continue;
            bool hangs_off = removed[p] != 0;
            bool alternative = nodes[i].variation >= 0 && nodes[p].next >= 0 && removed[nodes[p].next];
            if (hangs_off || alternative) {
                collect_line(i);
                added = true;
            }
        }
    }
    array<int32_t> map;
    map.resize(nodes.count);
    int32_t kept = 0;
    for (int32_t i = 0; i < nodes.count; ++i)
        map[i] = removed[i] ? -1 : kept++;
    auto remap = [&](int32_t& index) {
        if (index >= 0)
            index = index < map.count ? map[index] : -1;
    };
    int32_t out = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        if (removed[i])
            continue;
        if (out != i)
            nodes[out] = nodes[i];
        ++out;
    }
    nodes.resize(out);
    for (pgn_move_node& node : nodes) {
        remap(node.parent);
        remap(node.next);
    }
    for (pgn_variation& v : variations)
        remap(v.first);
    int32_t cut = map[c];
    nodes[cut].next = -1;
    if (nodes[cut].variation < 0) {
        result = result_unknown;
        set_tag(text_ref::literal("Result"), text_ref::literal("*"));
        final_comment.clear();
    }
    return true;
}

bool pgn_game::add_move(int32_t& cursor, move m)
{
    // A refused move leaves the game as it was, its date and time tags included.
    int32_t c = cursor;
    bool had_nodes = nodes.count > 0;
    if (!had_nodes) {
        if (c != 0 || !start.is_legal(m))
            return false;
        stamp_date();
        append_node(start);
        if (eco) {
            const eco_info* info = eco_node::find_child(&eco_cursor, m);
            if (info)
                set_eco(info);
        }
    } else {
        if (uint32_t(c) >= uint32_t(nodes.count))
            return false;
        int32_t next = nodes[c].next;
        if (next >= 0 && nodes[next].move_code == m) {
            stamp_date();
            cursor = next;
            move_followed();
            return true;
        }
    }
    // Legality first: an illegal move must leave the line and the tags alone.
    board after = position_after(c);
    if (!after.is_legal(m))
        return false;
    if (had_nodes)
        stamp_date();
    bool reclassify = false;
    bool truncated = false;
    if (had_nodes) {
        truncated = truncate_after(c);
        reclassify = true;
    }
    int32_t at = line_block_end(c) + 1;
    shift_indexes(at, 1);
    pgn_move_node fresh;
    fresh.position = after;
    fresh.move_code = m;
    fresh.parent = c;
    fresh.variation = nodes[c].variation;
    nodes.insert_at(at, fresh);
    nodes[c].next = at;
    cursor = at;
    if (reclassify)
        classify_eco();
    if (truncated)
        line_truncated();
    return true;
}

int32_t pgn_game::insert_variation(int32_t index, array<move>& moves)
{
    // The root has no move to replace.
    if (uint32_t(index) >= uint32_t(nodes.count) || nodes[index].parent < 0) {
        moves.count = 0;
        return 0;
    }
    board b = nodes[index].position;
    int32_t n = 0;
    for (; n < moves.count; ++n) {
        if (!b.is_legal(moves[n]))
            break;
        advance(b, moves[n]);
    }
    moves.resize(n);
    if (n == 0)
        return 0;
    shift_indexes(index + 1, n);
    int32_t v = variations.count;
    variations.push(pgn_variation{-1, index + 1, 2});
    b = nodes[index].position;
    int32_t parent = nodes[index].parent;
    for (int32_t i = 0; i < n; ++i) {
        pgn_move_node fresh;
        fresh.position = b;
        fresh.move_code = moves[i];
        fresh.parent = parent;
        fresh.variation = v;
        nodes.insert_at(index + 1 + i, fresh);
        if (i > 0)
            nodes[index + i].next = index + 1 + i;
        parent = index + 1 + i;
        advance(b, moves[i]);
    }
    return n;
}

void pgn_game::strip_variations()
{
    array<int32_t> map;
    map.resize(nodes.count);
    int32_t kept = 0;
    for (int32_t i = 0; i < nodes.count; ++i)
        map[i] = nodes[i].variation < 0 ? kept++ : -1;
    int32_t out = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        if (map[i] < 0)
            continue;
        if (out != i)
            nodes[out] = nodes[i];
        ++out;
    }
    nodes.resize(out);
    for (pgn_move_node& node : nodes) {
        if (node.parent >= 0)
            node.parent = map[node.parent];
        if (node.next >= 0)
            node.next = map[node.next];
    }
    variations.clear();
}

void pgn_game::strip_comments()
{
    for (pgn_move_node& node : nodes) {
        node.first_comment = -1;
        node.comment_count = 0;
    }
    final_comment.clear();
    comments.clear();
}

bool pgn_game::set_comment(int32_t index, const string& text)
{
    if (uint32_t(index) >= uint32_t(nodes.count))
        return false;
    nodes[index].first_comment = comments.push(text);
    nodes[index].comment_count = 1;
    return true;
}

void pgn_game::set_final_comment(const string& text) { final_comment = text; }

void pgn_game::set_result(uint8_t value, int32_t reason)
{
    result = value;
    static const char* const texts[4] = {"*", "1-0", "0-1", "1/2-1/2"};
    set_tag(text_ref::literal("Result"), text_ref::from_chars(texts[value < 4 ? value : 0], -1));
    string_builder termination;
    if (reason > 0 && reason < 256)
        append_result_reason(termination, uint8_t(reason));
    set_tag(text_ref::literal("Termination"), termination.view());
    mark_last_move();
}

void pgn_game::mark_last_move()
{
    if (result == result_unknown)
        return;
    int32_t last = -1;
    for (int32_t i = 0; i < nodes.count; ++i) {
        nodes[i].last_result_move = 0;
        if (nodes[i].variation < 0 && nodes[i].move_code)
            last = i;
    }
    if (last >= 0)
        nodes[last].last_result_move = 1;
}

int32_t pgn_game::last_move_number() const
{
    if (nodes.count == 0)
        return 0;
    int32_t best = 0;
    for (int32_t i = 0, steps = 0; i >= 0 && steps < nodes.count; i = nodes[i].next, ++steps) {
        if (nodes[i].position.fullmove_number > best)
            best = nodes[i].position.fullmove_number;
    }
    return best;
}

void pgn_game::classify_eco()
{
    current_eco = nullptr;
    board standard;
    standard.set_start_position();
    if (!eco || !eco->root || !start.same_position(standard)) {
        eco_cursor = nullptr;
        eco_changed(nullptr);
        return;
    }
    eco_cursor = eco->root;
    // The classification is the deepest named node of the line's prefix that the tree
    // knows: the first move outside the tree ends the walk, so later moves are never
    // matched against children of an earlier position.
    for (int32_t i = 0, steps = 0; i >= 0 && steps < nodes.count; i = nodes[i].next, ++steps) {
        if (!nodes[i].move_code)
            continue;
        bool found = false;
        const eco_info* info = eco_node::find_child(&eco_cursor, nodes[i].move_code, &found);
        if (!found)
            break;
        if (info)
            set_eco(info);
    }
}

void pgn_game::set_eco(const eco_info* info)
{
    if (!info || info == current_eco)
        return;
    set_tag(text_ref::literal("ECO"), info->code.view());
    set_tag(text_ref::literal("Opening"), info->name.view());
    current_eco = info;
    eco_changed(info);
}

}  // namespace orvane
