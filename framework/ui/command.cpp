/*
 * Implements commands and their registry. add copies a command into the id-keyed map and parses
 * its shortcut text into key_binding entries. update_states refreshes each command's enabled and
 * checked bytes from its delegates. match scans the bindings for a pressed modifier and key
 * combination and returns the command when it is enabled. parse_shortcut splits the text on byte
 * 0x01 into alternatives, and each alternative into names: modifier names become bits and the
 * other names become key codes sorted ascending.
 */
#include "framework/ui/command.h"

#include "framework/core/logger.h"
#include "framework/ui/key_codes.h"

namespace tessel {

// Copies field by field, shortcut_display included; add overwrites that field right after the
// copy.
void command::copy_from(const command& o)
{
    id = o.id;
    caption = o.caption;
    text2 = o.text2;
    description = o.description;
    text4 = o.text4;
    shortcut = o.shortcut;
    shortcut_display = o.shortcut_display;
    enabled = o.enabled;
    checked = o.checked;
    option = o.option;
    is_enabled = o.is_enabled;
    is_checked = o.is_checked;
    execute = o.execute;
    action2 = o.action2;
    caption_getter = o.caption_getter;
    description_getter = o.description_getter;
}

// is_enabled goes back to a delegate that answers true, as its member initializer does, rather
// than being emptied; every other delegate is emptied.
void command::reset()
{
    id.clear();
    caption.clear();
    text2.clear();
    description.clear();
    text4.clear();
    shortcut.clear();
    shortcut_display.clear();
    enabled = 1;
    checked = 0;
    option = 0;
    is_enabled = delegate<bool()>([] { return true; });
    is_checked.reset();
    execute.reset();
    action2.reset();
    caption_getter.reset();
    description_getter.reset();
}

// Runs once per frame through command_info::update_states; match reads the enabled byte stored
// here to skip disabled commands.
void command::update_state()
{
    enabled = is_enabled() ? 1 : 0;
    checked = is_checked() ? 1 : 0;
}

string command::get_caption() const { return caption_getter.is_empty() ? caption : caption_getter(); }

string command::get_description() const
{
    return description_getter.is_empty() ? description : description_getter();
}

// Example: "Ctrl-Shift-F\x01F12" gives two bindings, the first with the Shift and Control bits and
// key F, the second with no bits and key F12. An unknown name returns false at once, and the
// bindings already pushed for earlier alternatives stay in out.
bool parse_shortcut(const string& text, const string& command_id, uint8_t option, array<key_binding>& out)
{
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end) {
        // alt_end stops at the next 0x01 byte or at the end of the text.
        const char* alt_end = p;
        while (alt_end < end && *alt_end != 1)
            ++alt_end;
        key_binding binding;
        bool any_name = false;
        const char* q = p;
        while (q < alt_end) {
            // Separators may lead, trail or repeat, so each run of them is skipped before a name
            // is read.
            while (q < alt_end && (*q == '+' || *q == '-' || *q == ' ' || *q == '\t'))
                ++q;
            const char* name = q;
            while (q < alt_end && !(*q == '+' || *q == '-' || *q == ' ' || *q == '\t'))
                ++q;
            // Reached when only separators remained before alt_end; the outer loop then ends
            // because q equals alt_end.
            if (q == name)
                continue;
            any_name = true;
            int32_t code = key_code_from_name(text_ref::from_chars(name, int32_t(q - name)));
            if (code == 0) {
                string n = string::from_chars(name, int32_t(q - name));
                log_printf_level(0, "couldn't find key code for %s", n.c_str());
                return false;
            }
            int32_t bit = key_modifier_bit(code);
            if (bit)
                binding.modifiers |= bit;
            else
                binding.keys.push(code);
        }
        // An alternative with no name, such as the text between two adjacent 0x01 bytes, adds no
        // binding. Keys are sorted so that match can compare them position by position, whatever
        // order they were written in.
        if (any_name) {
            // Few keys: insertion sort.
            for (int32_t i = 1; i < binding.keys.count; ++i)
                for (int32_t j = i; j > 0 && binding.keys.data[j] < binding.keys.data[j - 1]; --j) {
                    int32_t t = binding.keys.data[j];
                    binding.keys.data[j] = binding.keys.data[j - 1];
                    binding.keys.data[j - 1] = t;
                }
            binding.command_id = command_id;
            binding.option = option;
            out.push(static_cast<key_binding&&>(binding));
        }
        // Steps past the 0x01 byte; a trailing 0x01 ends the loop without producing an empty
        // alternative.
        p = alt_end < end ? alt_end + 1 : end;
    }
    return true;
}

// The result of parse_shortcut is ignored, so a command whose shortcut holds an unknown name is
// still stored, keeping the bindings parsed before that name.
bool command_info::add(const command& c)
{
    if (entries.find(c.id) >= 0) {
        log_printf_level(4, "command %s already present => ignoring", c.id.c_str());
        return false;
    }
    if (!c.shortcut.is_empty())
        parse_shortcut(c.shortcut, c.id, c.option, bindings);
    strong_ref<command> copy = make_ref<command>();
    copy->copy_from(c);
    // Example: "F12\x01Alt-Enter" is shown as "F12 , Alt-Enter".
    copy->shortcut_display = copy->shortcut;
    copy->shortcut_display.replace_all("\x01", " , ");
    int32_t i = entries.find_or_insert(c.id);
    entries.entries.data[i].value = static_cast<strong_ref<command>&&>(copy);
    return true;
}

command* command_info::find(text_ref id) const
{
    int32_t i = entries.find(id);
    return i >= 0 ? entries.entries.data[i].value.get() : nullptr;
}

void command_info::update_states()
{
    // Runs every frame: no reference counting. The delegates may add commands (which
    // may move the entries), so each command is read through its index; none is ever
    // removed while the registry lives, so the map keeps the one running alive.
    for (int32_t i = 0; i < entries.count(); ++i)
        if (command* c = entries.entries.data[i].value.get())
            c->update_state();
}

// A linear scan in the order the bindings were added. When several bindings share the same keys,
// the first one whose command exists and is enabled wins, so a disabled command lets a later
// binding with those keys through.
command* command_info::match(int32_t modifiers, const int32_t* keys, int32_t key_count) const
{
    for (const key_binding& b : bindings) {
        if (b.modifiers != modifiers || b.keys.count != key_count)
            continue;
        bool equal = true;
        for (int32_t k = 0; equal && k < key_count; ++k)
            equal = b.keys.data[k] == keys[k];
        if (!equal)
            continue;
        // Bindings hold the command id, so the command is looked up on every match.
        command* c = find(text_ref::from_string(b.command_id));
        if (c && c->enabled)
            return c;
    }
    return nullptr;
}

}  // namespace tessel
