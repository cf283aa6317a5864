// tournament_settings: what the user chooses for a tournament (event texts, type and
// sizes, the time control, book, adjudication and SPRT sets, schedule switches and
// engine overrides), and tournament_setup: the settings with the tournament's name,
// ".tour" file and participants.
//
// Two forms: the JSON object "new_tour" of "config/recent.json" (the new-tournament
// dialog's memory; its reader clamps), and the binary settings block of a ".tour" body
// (versions 2 to 11 read, 11 written). The binary block is outside input: set indexes
// outside their ranges read as -1 (none chosen) with a warning, and every count is
// checked against the bytes left before anything is allocated for it.
#pragma once

#include "framework/core/array.h"
#include "framework/core/string.h"

namespace tessel {
class json_value;
class stream;
}  // namespace tessel

namespace orvane {

enum : uint8_t {
    tournament_round_robin = 0,
    tournament_gauntlet = 1,
    tournament_sprt = 2,
    tournament_team_match = 3,
    tournament_swiss = 4,
};

// The ".tour" version this build writes, and the oldest it reads.
inline constexpr int32_t tour_version_current = 11;
inline constexpr int32_t tour_version_oldest = 2;

struct tournament_settings {
    tessel::string event;
    tessel::string site;
    tessel::string file;
    uint8_t type = tournament_round_robin;
    int32_t cycles = 2;
    int32_t seeds = 1;   // seeded participants of a gauntlet (the first ones)
    int32_t rounds = 1;  // rounds of a swiss tournament
    bool engine_ponder[2] = {false, false};
    int32_t tc_set[2] = {-1, -1};  // -1 .. 19; -1: none chosen
    int32_t book_set = -1;         // -1 .. 19
    int32_t adjudication_set = -1; // -1 .. 9
    int32_t sprt_set = -1;         // -1 .. 9
    bool repeat_reverse = false;
    bool reuse_engines = false;  // stored and saved; nothing acts on it
    bool disable_concurrency = false;
    bool log = false;
    bool repeat_same_round = false;
    bool quiet = false;
    bool start_paused = false;
    bool override_engine_options = false;  // the four overrides apply only when on
    bool override_hash = false;
    int32_t hash_override_value = 256;  // MB, 1 .. 1048576
    bool override_threads = false;
    int32_t threads_override_value = 1;  // 1 .. 1000000
    bool override_syzygy_path = false;
    bool override_disable_own_book = false;
    // The dialog's last participants (JSON form only; never in a ".tour" block).
    tessel::array<tessel::string> participants;

    bool is_round_robin_or_gauntlet() const { return type == tournament_round_robin || type == tournament_gauntlet; }
    // Copies the override switches and values of another record.
    void copy_overrides(const tournament_settings& other);

    // The "new_tour" object: members are taken with their types and clamped.
    void read_json(const tessel::json_value& object);
    tessel::json_value to_json() const;

    // The settings part of the binary block. read_binary leaves the fields the version
    // does not hold as they were; false on a short read.
    bool write_binary(tessel::stream& out) const;
    bool read_binary(tessel::stream& in, int32_t version);
};

struct tournament_setup {
    tournament_settings settings;
    tessel::string name;
    tessel::string tour_file;
    tessel::array<tessel::string> participants;  // in order; a gauntlet's seeds first

    // The version 11 block; true when every byte was written.
    bool write(tessel::stream& out) const;
    // A block of the given version into this setup; false on a short read or a bad
    // participant count (the fields read so far stay changed).
    bool read(tessel::stream& in, int32_t version);
};

// The names of the tournament types in the JSON form; null for a type without one.
const char* tournament_type_name(int32_t type);

}  // namespace orvane
