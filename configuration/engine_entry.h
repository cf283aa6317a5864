// engine_entry: one installed engine of the engine list. How to start it (command,
// arguments, working folder), which protocol it speaks, the overrides that games
// apply to it, and its options as JSON option objects keyed by option name.
//
// Copies are deep (strings are shared copy on write; arrays, the variant set and the
// options object are duplicated); every engine player keeps its own copy. The lookups
// below work on the options object: an option by name or alias, its value, and the
// thread count and hash size that the scheduler's budgets are made from.
#pragma once

#include "framework/core/json_value.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

namespace orvane {

// The protocol an engine speaks; stored in the list file as "uci" or "xboard".
enum engine_protocol : int32_t {
    protocol_none = 0,  // not yet known
    protocol_uci = 1,
    protocol_xboard = 2,
    protocol_bye = 3,  // the empty opponent of swiss byes, never stored
};

// The ponder setting of a game as an engine's entry overrides it.
enum ponder_override : int32_t {
    ponder_default = 0,  // the game's ponder setting applies
    ponder_off = 1,
    ponder_on = 2,
};

struct engine_entry {
    tessel::string name;     // unique in the list; an entry without a name is never stored
    tessel::string command;  // relative commands resolve against working_folder
    tessel::array<tessel::string> arguments;
    tessel::string working_folder;  // normalised path
    tessel::string logo;            // relative logos resolve against working_folder
    tessel::string comment;
    int32_t elo = 0;                             // 0: none
    double time_odds = 1.0;                      // factor on the engine's times and node limits; never negative
    bool gpu = false;                            // a game running the engine reserves one GPU
    bool crlf = false;                           // lines to the engine end with CR LF
    bool old_protocol = false;                   // xboard protocol 1: no "protover 2", no features
    bool white_pov = false;                      // scores from White's point of view in games
    bool white_pov_analysis = false;             // the same in analysis
    tessel::array<tessel::string> init_strings;  // lines sent after the handshake
    int32_t protocol = protocol_none;
    int32_t force_ponder = ponder_default;
    tessel::string force_own_book;          // a polyglot book played for the engine
    int32_t force_own_book_randomness = 0;  // -100 .. 100
    tessel::string_set variants;            // insertion order kept, no duplicates
    // Option name -> option object {"name", "type", "default", "min", "max",
    // "choices", "value", "alias"}. Unset while the entry has no option.
    tessel::json_value options;

    engine_entry() = default;
    engine_entry(const engine_entry&) = default;
    engine_entry& operator=(const engine_entry&) = default;
    engine_entry(engine_entry&& other) noexcept { move_from(other); }
    engine_entry& operator=(engine_entry&& other) noexcept
    {
        if (this != &other)
            move_from(other);
        return *this;
    }
    ~engine_entry() = default;

    // Takes over every field of the source; its strings, arrays, variant set and
    // options are left empty, its scalars keep their values.
    void move_from(engine_entry& source);
    // Releases every field and puts the defaults back.
    void destroy();

    // The option object stored under this exact name, else the first option (in
    // order) whose "alias" text equals it; null when there is none.
    const tessel::json_value* find_option(const tessel::text_ref& option_name) const;
    tessel::json_value* find_option(const tessel::text_ref& option_name);
    // The "value" member of that option; null when there is no option or no value.
    const tessel::json_value* option_value(const tessel::text_ref& option_name) const;
    // Search threads: the "Threads" option ("cores" for xboard engines), its value
    // rounded; 1 when there is no number, and never below 1.
    int32_t threads() const;
    // Hash size in MB: the "Hash" option ("memory" for xboard), rounded; 0 when there
    // is no number, and never below 0.
    int32_t hash_mb() const;
    // Copies the "value" of every option of `other_options` (an options object) into
    // this entry's option of the same exact name; no option is added or removed.
    void apply_option_values(const tessel::json_value& other_options);
    // Adds a variant unless it is empty or already present.
    void add_variant(const tessel::string& variant);

    // The logo as a path to open: empty without a logo; a relative logo is put under
    // the working folder.
    tessel::string logo_file() const;
};

}  // namespace orvane
