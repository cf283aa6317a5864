/*
 * Keeps every configuration variable in a doubly linked list that their constructors build during
 * static initialisation, plus a registry built from that list. create walks the list, lets each
 * variable register itself and fills an array and a name map; destroy undoes this and frees both.
 * A static hook_installer places create and destroy in the core's start-up and shutdown hooks.
 * config_int reads optionally signed integers from a lexer and prints itself as name = value.
 */
#include "framework/core/config_var.h"

#include "framework/core/array.h"
#include "framework/core/core_init.h"
#include "framework/core/string_map.h"
#include "framework/core/lexer.h"
#include "framework/core/stream.h"
#include "framework/core/string_builder.h"

namespace tessel {

namespace {

// Zero-initialised before any dynamic initialisation, so variables in files whose
// static objects run before this one's still link correctly.
config_var* g_head = nullptr;
config_var* g_tail = nullptr;
// Counts linked variables. It changes with each constructor and destructor, whether or not the
// registry is up.
int32_t g_constructed = 0;

// Held as a function-local static in registry(), so it is constructed on first use rather than at
// a fixed point of static initialisation.
struct registry_state {
    bool up = false;
    array<config_var*> variables;
    hash_map<string, config_var*> by_name;
};

registry_state& registry()
{
    static registry_state state;
    return state;
}

bool write_text(stream& out, const char* text, int32_t length)
{
    return stream::write_exact(out, text, length);
}

bool write_decimal(stream& out, int32_t value)
{
    string_builder text;
    text.appendf("%d", value);
    return write_text(out, text.view().text, text.length());
}

}  // namespace

// ---- config_var ---------------------------------------------------------------------

config_var::config_var(const char* name, int32_t flags, int32_t count) : m_name(name), m_flags(flags), m_count(count)
{
    // Appending at the tail makes the list, and so the registry, follow construction order.
    m_previous = g_tail;
    m_next = nullptr;
    if (g_tail)
        g_tail->m_next = this;
    else
        g_head = this;
    g_tail = this;
    m_linked = true;
    ++g_constructed;
}

config_var::~config_var()
{
    // m_linked limits the unlinking to once. Only a linked variable rewires its neighbours, moves
    // the head or tail, or lowers the count.
    if (m_linked) {
        if (m_previous)
            m_previous->m_next = m_next;
        else
            g_head = m_next;
        if (m_next)
            m_next->m_previous = m_previous;
        else
            g_tail = m_previous;
        m_previous = m_next = nullptr;
        m_linked = false;
        --g_constructed;
    }
    m_name_text = string();
}

config_var* config_var::first() { return g_head; }
int32_t config_var::constructed_count() { return g_constructed; }

bool config_var::parse(lexer&) { return false; }

bool config_var::print(stream& out) const
{
    int32_t length = 0;
    // The name is measured by hand, up to its terminating zero.
    while (m_name[length])
        ++length;
    bool ok = write_text(out, m_name, length);
    // Both writes are attempted even when the first fails. The result is true only when both
    // succeed; config_int::print follows the same pattern.
    return write_text(out, " = ", 3) && ok;
}

bool config_var::print_value(stream&, int32_t) const { return false; }

void config_var::register_var() { m_name_text = string(m_name); }

void config_var::unregister_var() { m_name_text = string(); }

// ---- config_int ---------------------------------------------------------------------

config_int::config_int(const char* name, int32_t default_value, int32_t flags)
    : config_var(name, flags, 1), m_default(default_value)
{
}

void config_int::reset()
{
    m_value = m_default;
    on_change(*this);
}

bool config_int::parse(lexer& in)
{
    if (flags() & read_only)
        return false;
    lexer_token token;
    bool negative = false;
    int32_t kind = in.next(token);
    // At most one sign token is accepted before the integer.
    if (kind == lex_plus || kind == lex_minus) {
        negative = kind == lex_minus;
        kind = in.next(token);
    }
    if (kind != lex_integer)
        return false;
    // Truncated to 32 bits, then signed; unsigned arithmetic keeps the wrap defined.
    uint32_t magnitude = uint32_t(token.integer);
    // Example: "-5" gives magnitude 5, 0u - 5 is 4294967291, and the cast gives -5. An integer of
    // 2^32 + 7 truncates to 7.
    m_value = int32_t(negative ? 0u - magnitude : magnitude);
    on_change(*this);
    return true;
}

bool config_int::print(stream& out) const
{
    bool ok = config_var::print(out);
    return write_decimal(out, m_value) && ok;
}

bool config_int::print_value(stream& out, int32_t) const { return write_decimal(out, m_value); }

void config_int::register_var()
{
    config_var::register_var();
    // Unlike reset, registration sets the default without calling on_change.
    m_value = m_default;
}

void config_int::unregister_var()
{
    m_value = 0;
    // Handlers bound to on_change are dropped at shutdown and must be bound again after the next
    // create.
    on_change = delegate<void(config_int&)>();
    config_var::unregister_var();
}

// ---- registry -----------------------------------------------------------------------

namespace config_registry {

void create()
{
    registry_state& r = registry();
    // A second create while the registry is up changes nothing.
    if (r.up)
        return;
    for (config_var* v = config_var::first(); v; v = v->next()) {
        v->register_var();
        r.variables.push(v);
        // find_or_insert returns the entry's index. A repeated name reuses that entry, so the
        // later variable overwrites it.
        r.by_name.entries[r.by_name.find_or_insert(v->name_text())].value = v;
    }
    r.up = true;
}

void destroy()
{
    registry_state& r = registry();
    if (!r.up)
        return;
    // Unregistration walks the global list, not the registry's array.
    for (config_var* v = config_var::first(); v; v = v->next())
        v->unregister_var();
    r.by_name.release();
    r.variables.release();
    r.up = false;
}

bool is_up() { return registry().up; }

config_var* find(const char* name)
{
    registry_state& r = registry();
    // A null name or a registry that is down both give null before any lookup.
    if (!r.up || !name)
        return nullptr;
    config_var** found = r.by_name.lookup(name);
    return found ? *found : nullptr;
}

int32_t count() { return registry().variables.count; }

config_var* at(int32_t index)
{
    registry_state& r = registry();
    // An index out of range gives null instead of failing.
    return index >= 0 && index < r.variables.count ? r.variables[index] : nullptr;
}

void install_core_hooks()
{
    core_service_hooks& hooks = core_hooks();
    hooks.config_variables_create = &create;
    hooks.config_variables_destroy = &destroy;
}

}  // namespace config_registry

// Constructed in this order before main; the hooks follow them.
config_int s_logstreaminglags("s_logstreaminglags", 0);
config_int s_no_wasapi("s_no_wasapi", 0);

namespace {
// Defined after the variables in this file, so those variables are constructed before the hooks
// are installed.
struct hook_installer {
    hook_installer() { config_registry::install_core_hooks(); }
} g_hook_installer;
}  // namespace

}  // namespace tessel
