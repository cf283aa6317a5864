#include "configuration/engine_entry.h"

#include "framework/io/path.h"

#include <cmath>
#include <utility>

namespace orvane {

using namespace tessel;

int32_t round_clamp_int(double value, int32_t lo, int32_t hi)
{
    if (std::isnan(value))
        return lo > 0 ? lo : (hi < 0 ? hi : 0);
    double r = std::round(value);  // halves away from zero
    if (r <= double(lo))
        return lo;
    if (r >= double(hi))
        return hi;
    return int32_t(r);
}

void engine_entry::move_from(engine_entry& source)
{
    name = std::move(source.name);
    command = std::move(source.command);
    arguments.move_assign(source.arguments);
    working_folder = std::move(source.working_folder);
    logo = std::move(source.logo);
    comment = std::move(source.comment);
    elo = source.elo;
    time_odds = source.time_odds;
    gpu = source.gpu;
    crlf = source.crlf;
    old_protocol = source.old_protocol;
    white_pov = source.white_pov;
    white_pov_analysis = source.white_pov_analysis;
    init_strings.move_assign(source.init_strings);
    protocol = source.protocol;
    force_ponder = source.force_ponder;
    force_own_book = std::move(source.force_own_book);
    force_own_book_randomness = source.force_own_book_randomness;
    variants.entries.move_assign(source.variants.entries);
    variants.buckets.move_assign(source.variants.buckets);
    options = std::move(source.options);
    source.options = json_value();
}

void engine_entry::destroy()
{
    *this = engine_entry();
}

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
    return option_number(*this, key, v) ? round_clamp_int(v, 1, INT32_MAX) : 1;
}

int32_t engine_entry::hash_mb() const
{
    double v;
    text_ref key = protocol == protocol_xboard ? text_ref::literal("memory") : text_ref::literal("Hash");
    return option_number(*this, key, v) ? round_clamp_int(v, 0, INT32_MAX) : 0;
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

void engine_entry::add_variant(const string& variant)
{
    if (!variant.is_empty())
        variants.find_or_insert(variant);
}

string engine_entry::logo_file() const
{
    if (logo.is_empty())
        return string();
    path file(logo);
    if (file.is_relative()) {
        path folder(working_folder);
        folder.append(file);
        return folder.str();
    }
    return file.str();
}

}  // namespace orvane
