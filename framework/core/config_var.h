// Configuration variables: named, process-wide settings declared as static objects
// anywhere in the program. Each one links itself into a global list while static
// objects are constructed; core start-up builds the registry that finds them by name
// (setting each to its default), core shutdown takes it down again (values back to 0).
// A variable resets itself, reads a new value from a lexer's tokens and prints itself
// as "name = value".
//
// Construction, registration and unregistration happen on the main thread before
// other threads start or after they end; values are plain int32 reads.
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {

class lexer;
class stream;

class config_var {
public:
    // Refuses parsing.
    static constexpr int32_t read_only = 0x10;

    // Links the variable at the end of the global list. `name` is a literal.
    config_var(const char* name, int32_t flags, int32_t count);
    // Unlinks it.
    virtual ~config_var();
    config_var(const config_var&) = delete;
    config_var& operator=(const config_var&) = delete;

    virtual void reset() {}
    // Reads a new value; false when the tokens do not make one.
    virtual bool parse(lexer& in);
    // Writes the name and " = " (kinds add their value); true when every byte went out.
    virtual bool print(stream& out) const;
    virtual bool print_value(stream& out, int32_t index) const;
    virtual const void* value_address() const { return nullptr; }
    // Registry start-up and shutdown.
    virtual void register_var();
    virtual void unregister_var();

    const char* name() const { return m_name; }
    // The name as a string while the registry is up, else empty.
    const string& name_text() const { return m_name_text; }
    int32_t flags() const { return m_flags; }
    int32_t count() const { return m_count; }

    config_var* previous() const { return m_previous; }
    config_var* next() const { return m_next; }
    // The global list, in order of construction.
    static config_var* first();
    static int32_t constructed_count();

protected:
    string m_name_text;

private:
    config_var* m_previous = nullptr;
    config_var* m_next = nullptr;
    bool m_linked = false;
    const char* m_name;
    int32_t m_flags;
    int32_t m_count;
};

// An integer variable.
class config_int : public config_var {
public:
    config_int(const char* name, int32_t default_value, int32_t flags = 0);

    // value = default, then on_change.
    void reset() override;
    // An optional "+" or "-", then an integer token (truncated to 32 bits); on_change
    // follows a successful read.
    bool parse(lexer& in) override;
    bool print(stream& out) const override;
    bool print_value(stream& out, int32_t index) const override;
    const void* value_address() const override { return &m_default; }
    void register_var() override;
    void unregister_var() override;

    int32_t value() const { return m_value; }
    int32_t default_value() const { return m_default; }

    // Called after every reset and every successful parse; does nothing by default.
    delegate<void(config_int&)> on_change;

private:
    int32_t m_value = 0;
    int32_t m_default;
};

// The registry of all variables, up between core start-up and shutdown.
namespace config_registry {
// Registers every listed variable in order (each takes its default) and indexes it by
// name; a repeated name keeps its first place and finds the later variable.
void create();
// Unregisters every listed variable and frees the index.
void destroy();
bool is_up();
// By name; null when unknown or the registry is down.
config_var* find(const char* name);
// The registered variables in list order.
int32_t count();
config_var* at(int32_t index);
// Puts create and destroy in the core's start-up and shutdown hooks (done by a static
// initialiser of this library; callers that replaced the hooks may do it again).
void install_core_hooks();
}  // namespace config_registry

// The variables of the program, both 0. s_no_wasapi: when non-zero the audio layer's
// WASAPI back end is not used. s_logstreaminglags: read by nothing.
extern config_int s_logstreaminglags;
extern config_int s_no_wasapi;

}  // namespace tessel
