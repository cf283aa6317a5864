// Commands and their registries. A command is a named user action ("cm_quit") with a
// caption, a description, a shortcut text and delegates that say whether it is enabled
// or checked and what it does. The application has a registry and any widget may have
// its own; adding a command parses its shortcut into key bindings, each frame the
// registries refresh the enabled and checked states, and windows match pressed keys
// against the bindings.
//
// Shortcut texts: alternatives separated by byte 0x01; each a list of key names
// (key_name_table) separated by '+', '-', blanks or tabs. Shift, Control, Alt and Win
// give modifier bits, every other name a key code ("Ctrl-Shift-F", "F12\x01Alt-Enter").
// Because '+' and '-' separate names, those keys are written "Minus", "NumPlus".
//
// Main thread only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

namespace tessel {

class command : public ref_counted {
public:
    command() = default;
    // Another record with the same texts, bytes and delegates (the texts are shared).
    void copy_from(const command& other);
    // Back to the defaults, so that one record can be filled for the next command.
    void reset();
    // enabled := is_enabled(), checked := is_checked().
    void update_state();
    // caption_getter() when bound, else caption; the same for the description.
    string get_caption() const;
    string get_description() const;

    string id;
    string caption;
    string text2;
    string description;
    string text4;
    string shortcut;
    // Set by the registry: the shortcut with each alternative separator shown as " , ".
    string shortcut_display;
    uint8_t enabled = 1;
    uint8_t checked = 0;
    uint8_t option = 0;  // copied into the command's key bindings
    delegate<bool()> is_enabled{[] { return true; }};
    delegate<bool()> is_checked;
    delegate<void()> execute;
    delegate<void()> action2;
    delegate<string()> caption_getter;
    delegate<string()> description_getter;
};

struct key_binding {
    string command_id;
    array<int32_t> keys;  // non-modifier key codes, ascending
    int32_t modifiers = 0;
    uint8_t option = 0;
};

class command_info {
public:
    TESSEL_POOL_NAME("command_info", 16);

    // Adds a copy of the command and its key bindings; false (and a level-4 message)
    // when the id is present already. An unknown key name ends the parsing of the
    // shortcut: the alternatives before it keep their bindings.
    bool add(const command& c);
    // The stored command, or null.
    command* find(text_ref id) const;
    void update_states();
    // The binding whose modifiers and ascending keys equal these, skipping bindings of
    // unknown or disabled commands; null when none matches.
    command* match(int32_t modifiers, const int32_t* keys, int32_t key_count) const;

    hash_map<string, strong_ref<command>> entries;
    array<key_binding> bindings;
};

// Parses a shortcut text as add does, appending bindings for command_id; false when an
// unknown name stopped the parsing (the message is logged).
bool parse_shortcut(const string& text, const string& command_id, uint8_t option, array<key_binding>& out);

}  // namespace tessel
