// The option lookups of an engine entry: an option by name or alias, its value, the
// thread count and hash size that the scheduler's budgets are made from, and the
// carrying over of the user's values after an engine declared its options again.
#include "configuration/config_read.h"
#include "configuration/engine_entry.h"

namespace orvane {

using namespace tessel;

json_value* engine_entry::find_option(const text_ref& option_name)
{
    int32_t i = options.find(option_name);
    if (i >= 0)
        return &options.members[i].value;
    // An "alias" that is not a string has an empty text and matches only "".
    for (json_member& m : options.members) {
        const json_value* alias = m.value.member(text_ref::literal("alias"));
        if (alias && alias->text.equals_text_ref(option_name))
            return &m.value;
    }
    return nullptr;
}

const json_value* engine_entry::find_option(const text_ref& option_name) const
{
    return const_cast<engine_entry*>(this)->find_option(option_name);
}

const json_value* engine_entry::option_value(const text_ref& option_name) const
{
    const json_value* option = find_option(option_name);
    return option ? option->member(text_ref::literal("value")) : nullptr;
}

namespace {

// The rounded number value of an option, or nothing.
bool option_number(const engine_entry& entry, const text_ref& option_name, double& out)
{
    const json_value* value = entry.option_value(option_name);
    if (!value || value->type != json_number)
        return false;
    out = value->number;
    return true;
}

}  // namespace

int32_t engine_entry::threads() const
{
    double v;
    text_ref key = protocol == protocol_xboard ? text_ref::literal("cores") : text_ref::literal("Threads");
    // The scheduler reserves what this says: a game never asks for fewer than one core.
    return option_number(*this, key, v) ? config_round(v, 1, config_int_max) : 1;
}

int32_t engine_entry::hash_mb() const
{
    double v;
    text_ref key = protocol == protocol_xboard ? text_ref::literal("memory") : text_ref::literal("Hash");
    return option_number(*this, key, v) ? config_round(v, 0, config_int_max) : 0;
}

void engine_entry::apply_option_values(const json_value& other_options)
{
    if (&other_options == &options)
        return;
    for (json_member& m : options.members) {
        if (m.value.type != json_object)
            continue;
        const json_value* other = other_options.member(m.key.view());
        const json_value* value = other ? other->member(text_ref::literal("value")) : nullptr;
        if (value)
            m.value.set(string("value"), *value);
    }
}

}  // namespace orvane
