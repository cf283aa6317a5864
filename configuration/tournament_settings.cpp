/*
 * Converts tournament settings to and from JSON and the binary ".tour" block, and reads and writes
 * a tournament setup: the settings, then a name, a tour file and a participant list. The binary
 * reader takes a format version; fields that version lacks are not read and keep their values, and
 * set indexes outside their ranges become -1 with a warning. The JSON reader clamps numbers into
 * range instead and makes cycles even. The setup writer always writes the full layout. The reader
 * checks the participant count against the remaining bytes and replaces participants only once
 * every name is read.
 */
#include "configuration/tournament_settings.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"
#include "framework/core/logger.h"
#include "framework/core/stream.h"
#include "framework/core/stream_bool.h"
#include "framework/core/stream_int32.h"

namespace orvane {

using namespace tessel;

namespace {

// Entry i names type value i, both for tournament_type_name and for the JSON "type" key.
const char* const tournament_type_names[] = {"round_robin", "gauntlet", "sprt", "team_match", "swiss"};

// The count of a list from a file, checked against the bytes still there: each entry
// takes at least `least_bytes`. Unseekable streams are checked as entries arrive.
bool count_fits(stream& in, int32_t count, int32_t least_bytes)
{
    // A negative count never fits.
    if (count < 0)
        return false;
    // When the stream cannot seek, or its size or position is unknown, the check passes and the
    // per-entry reads catch a short stream.
    if (!(in.caps() & stream_seekable))
        return true;
    int64_t size = in.size();
    int64_t here = in.tell();
    if (size < 0 || here < 0)
        return true;
    // The product is taken in 64 bits: 0x40000000 entries × 4 bytes is 4294967296, which would
    // overflow 32 bits.
    return int64_t(count) * least_bytes <= size - here;
}

// A set index of a ".tour" block: outside -1 .. last it reads as -1 (none chosen), as
// the sets are fixed arrays.
bool read_set_index(stream& in, const char* what, int32_t last, int32_t& out)
{
    int32_t v;
    if (!stream_read_i32(in, v))
        return false;
    // Example: tc_set 20 with last 19 logs "tc_set 20 out of range, read as -1" and stores -1,
    // while -1 itself is kept silently.
    if (v < -1 || v > last) {
        log_printf_level(4, "tour settings: %s %d out of range, read as -1", what, v);
        v = -1;
    }
    out = v;
    return true;
}

}  // namespace

const char* tournament_type_name(int32_t type)
{
    // to_json writes the type key only when this finds a name.
    return config_enum_name(tournament_type_names, 5, type);
}

void tournament_settings::copy_overrides(const tournament_settings& other)
{
    // Copies only the seven override fields; every other field of this object is kept.
    override_engine_options = other.override_engine_options;
    override_hash = other.override_hash;
    hash_override_value = other.hash_override_value;
    override_threads = other.override_threads;
    threads_override_value = other.threads_override_value;
    override_syzygy_path = other.override_syzygy_path;
    override_disable_own_book = other.override_disable_own_book;
}

void tournament_settings::read_json(const json_value& object)
{
    config_read_string(object, "event", event);
    config_read_string(object, "site", site);
    config_read_string(object, "file", file);
    // Reads through an int32_t, so the uint8_t field changes only when a known name was found.
    int32_t t = type;
    if (config_read_enum(object, "type", tournament_type_names, 5, t))
        type = uint8_t(t);
    // The upper bound leaves room for the increment: an odd value becomes the next even one, so 3
    // gives 4 and 1 gives 2.
    if (config_read_int(object, "cycles", cycles, 1, config_int_max - 1) && cycles % 2 != 0)
        ++cycles;
    config_read_int(object, "seeds", seeds, 1, config_int_max);
    config_read_int(object, "rounds", rounds, 1, config_int_max);
    // JSON indexes are clamped into -1 .. last, whereas the binary reader turns out-of-range ones
    // into -1.
    config_read_int(object, "book_set", book_set, -1, 19);
    config_read_int(object, "adjudication_set", adjudication_set, -1, 9);
    config_read_int(object, "sprt_set", sprt_set, -1, 9);
    if (const json_value* list = config_member(object, "engine_ponder", json_array))
        config_read_bool_pair(*list, engine_ponder);
    if (const json_value* list = config_member(object, "tc_set", json_array))
        config_read_int_pair(*list, tc_set, -1, 19);
    // A present array replaces the whole list, and a non-text entry becomes an empty name so the
    // rest keep their positions.
    if (const json_value* list = config_member(object, "participants", json_array)) {
        participants.resize(0);
        for (const json_value& name : list->items)
            participants.push(name.type == json_string ? name.text : string());
    }
    config_read_bool(object, "repeat_reverse", repeat_reverse);
    config_read_bool(object, "reuse_engines", reuse_engines);
    config_read_bool(object, "disable_concurrency", disable_concurrency);
    config_read_bool(object, "log", log);
    config_read_bool(object, "repeat_same_round", repeat_same_round);
    config_read_bool(object, "quiet", quiet);
    config_read_bool(object, "start_paused", start_paused);
    config_read_bool(object, "override_engine_options", override_engine_options);
    config_read_bool(object, "override_hash", override_hash);
    config_read_bool(object, "override_threads", override_threads);
    config_read_bool(object, "override_syzygy_path", override_syzygy_path);
    config_read_bool(object, "override_disable_own_book", override_disable_own_book);
    // The hash value is clamped to 1 .. 1048576 and threads to 1 .. 1000000.
    config_read_int(object, "hash_override_value", hash_override_value, 1, 1048576);
    config_read_int(object, "threads_override_value", threads_override_value, 1, 1000000);
}

json_value tournament_settings::to_json() const
{
    json_value object = json_value::make_object();
    config_put_string(object, "event", event);
    config_put_string(object, "site", site);
    config_put_string(object, "file", file);
    // Type values without a name are left out; reading such a file keeps the reader's current
    // type.
    if (const char* name = tournament_type_name(type))
        config_put(object, "type", json_value::from_cstr(name));
    config_put_number(object, "cycles", cycles);
    config_put_number(object, "seeds", seeds);
    config_put_number(object, "rounds", rounds);
    config_put(object, "engine_ponder", config_bool_pair(engine_ponder));
    config_put(object, "tc_set", config_int_pair(tc_set));
    config_put_number(object, "book_set", book_set);
    config_put_number(object, "adjudication_set", adjudication_set);
    config_put_number(object, "sprt_set", sprt_set);
    config_put_bool(object, "repeat_reverse", repeat_reverse);
    config_put_bool(object, "reuse_engines", reuse_engines);
    config_put_bool(object, "disable_concurrency", disable_concurrency);
    config_put_bool(object, "log", log);
    config_put_bool(object, "repeat_same_round", repeat_same_round);
    config_put_bool(object, "quiet", quiet);
    config_put_bool(object, "start_paused", start_paused);
    // settings.participants is kept in JSON but has no place in the binary block.
    json_value names = json_value::make_array();
    for (const string& name : participants)
        names.append(json_value::from_string(name));
    config_put(object, "participants", static_cast<json_value&&>(names));
    config_put_bool(object, "override_engine_options", override_engine_options);
    config_put_bool(object, "override_hash", override_hash);
    config_put_bool(object, "override_threads", override_threads);
    config_put_bool(object, "override_syzygy_path", override_syzygy_path);
    config_put_number(object, "hash_override_value", hash_override_value);
    config_put_number(object, "threads_override_value", threads_override_value);
    config_put_bool(object, "override_disable_own_book", override_disable_own_book);
    return object;
}

bool tournament_settings::write_binary(stream& out) const
{
    // The order of fields is the layout read_binary uses for version 9 and later and must match it
    // step by step. The type goes out as one byte, the hash and thread values sit between the
    // override bools, and rounds comes last.
    uint8_t type_byte = type;
    return event.write_to_stream(out) && site.write_to_stream(out) && file.write_to_stream(out) &&
           stream::write_exact(out, &type_byte, 1) && stream_write_i32(out, cycles) &&
           stream_write_i32(out, seeds) && stream_write_bool(out, engine_ponder[0]) &&
           stream_write_bool(out, engine_ponder[1]) && stream_write_i32(out, tc_set[0]) &&
           stream_write_i32(out, tc_set[1]) && stream_write_i32(out, book_set) &&
           stream_write_i32(out, adjudication_set) && stream_write_i32(out, sprt_set) &&
           stream_write_bool(out, repeat_reverse) && stream_write_bool(out, reuse_engines) &&
           stream_write_bool(out, disable_concurrency) && stream_write_bool(out, log) &&
           stream_write_bool(out, repeat_same_round) && stream_write_bool(out, quiet) &&
           stream_write_bool(out, start_paused) && stream_write_bool(out, override_engine_options) &&
           stream_write_bool(out, override_hash) && stream_write_i32(out, hash_override_value) &&
           stream_write_bool(out, override_threads) && stream_write_i32(out, threads_override_value) &&
           stream_write_bool(out, override_syzygy_path) && stream_write_bool(out, override_disable_own_book) &&
           stream_write_i32(out, rounds);
}

bool tournament_settings::read_binary(stream& in, int32_t version)
{
    uint8_t type_byte = 0;
    // Fields are read straight into the members, so a failed read leaves the earlier ones already
    // changed.
    bool ok = event.read_from_stream(in) && site.read_from_stream(in) && file.read_from_stream(in) &&
              stream::read_exact(in, &type_byte, 1);
    if (!ok)
        return false;
    // The type byte stays as read, known or not: the tournament judges it.
    type = type_byte;
    // Cycles and seeds have no range check here; only the five set indexes go through
    // read_set_index.
    ok = stream_read_i32(in, cycles) && stream_read_i32(in, seeds) && stream_read_bool(in, engine_ponder[0]) &&
         stream_read_bool(in, engine_ponder[1]) && read_set_index(in, "tc_set", 19, tc_set[0]) &&
         read_set_index(in, "tc_set", 19, tc_set[1]) && read_set_index(in, "book_set", 19, book_set) &&
         read_set_index(in, "adjudication_set", 9, adjudication_set) &&
         read_set_index(in, "sprt_set", 9, sprt_set) && stream_read_bool(in, repeat_reverse) &&
         stream_read_bool(in, reuse_engines) && stream_read_bool(in, disable_concurrency) &&
         stream_read_bool(in, log) && stream_read_bool(in, repeat_same_round) && stream_read_bool(in, quiet) &&
         stream_read_bool(in, start_paused);
    if (!ok)
        return false;
    // From version 5 the block holds the six override fields, from 8 override_disable_own_book and
    // from 9 rounds. Below each of these versions, those members keep their current values.
    if (version >= 5) {
        ok = stream_read_bool(in, override_engine_options) && stream_read_bool(in, override_hash) &&
             stream_read_i32(in, hash_override_value) && stream_read_bool(in, override_threads) &&
             stream_read_i32(in, threads_override_value) && stream_read_bool(in, override_syzygy_path);
        if (!ok)
            return false;
    }
    if (version >= 8 && !stream_read_bool(in, override_disable_own_book))
        return false;
    if (version >= 9 && !stream_read_i32(in, rounds))
        return false;
    return true;
}

bool tournament_setup::write(stream& out) const
{
    // The settings block is followed by name, tour file, a participant count and one text per
    // participant.
    if (!settings.write_binary(out) || !name.write_to_stream(out) || !tour_file.write_to_stream(out) ||
        !stream_write_i32(out, participants.count))
        return false;
    for (const string& participant : participants) {
        if (!participant.write_to_stream(out))
            return false;
    }
    return true;
}

bool tournament_setup::read(stream& in, int32_t version)
{
    int32_t count = 0;
    // settings, name and tour_file are read in place, so a failure there leaves them partly
    // changed while participants is not touched.
    if (!settings.read_binary(in, version) || !name.read_from_stream(in) || !tour_file.read_from_stream(in) ||
        !stream_read_i32(in, count))
        return false;
    // Every name takes at least its four-byte length.
    if (!count_fits(in, count, 4))
        return false;
    // The names arrive one by one, so a count larger than the data cannot allocate
    // more than the stream holds.
    array<string> names;
    for (int32_t i = 0; i < count; ++i) {
        string text;
        if (!text.read_from_stream(in))
            return false;
        names.push(static_cast<string&&>(text));
    }
    // The list is replaced only after every name has been read, so a failed read keeps the old
    // list.
    participants = static_cast<array<string>&&>(names);
    return true;
}

}  // namespace orvane
