/*
 * Each detector builds a fresh engine player for one protocol, starts it in probe mode and reads
 * back its entry and id. probe does this shared round and puts the earlier option values onto the
 * options the engine just announced. Before probing, the detectors move the entry's options aside,
 * so the engine starts with none, and they restore them when every start fails.
 */
#include "dialogs/engine_probe.h"

#include "engines/engine_player.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// One probe start with the given protocol; on success the player's entry copy with
// the values of `previous` applied, and the engine's id name.
bool probe(int32_t protocol, const engine_entry& entry, const json_value& previous, int32_t timeout_ms,
           engine_entry& result, string& id_name, string* error = nullptr)
{
    strong_ref<engine_player> player = create_engine_player(protocol, nullptr);
    // protocol_bye is refused even when the factory returned a player.
    if (!player || protocol == protocol_bye)
        return false;
    engine_entry start = entry;
    // The start copy carries the protocol being tried, whatever the entry held.
    start.protocol = protocol;
    if (!player->start(true, start, timeout_ms)) {
        if (error)
            *error = player->start_error();
        return false;
    }
    result = player->get_entry();
    result.protocol = protocol;
    // The earlier values go onto the option list the engine has just announced.
    result.apply_option_values(previous);
    id_name = player->get_id().name;
    return true;
}

}  // namespace

string detect_engine_name(const engine_entry& entry, int32_t timeout_ms)
{
    if (entry.command.is_empty())
        return string();
    strong_ref<engine_player> player = create_engine_player(entry.protocol, nullptr);
    if (!player || entry.protocol == protocol_bye || !player->start(true, entry, timeout_ms)) {
        log_printf_level(5, "engine failed to start: %s", entry.command.c_str());
        return string();
    }
    string name = player->get_id().name;
    // An engine that sends no id name keeps the entry's own name.
    return name.is_empty() ? entry.name : name;
}

engine_entry detect_engine_protocol(engine_entry entry, int32_t timeout_ms, string* error)
{
    if (error)
        error->release();
    if (entry.command.is_empty()) {
        entry.protocol = protocol_none;
        return entry;
    }
    // Options are moved aside so each start sees an empty option list; the old values are
    // reapplied after a successful handshake.
    json_value previous = std::move(entry.options);
    entry.options = json_value();
    string reasons[2];
    // i = 0 tries UCI and i = 1 tries xboard. The first success returns at once, so xboard is
    // tried only after UCI fails.
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t protocol = i == 0 ? int32_t(protocol_uci) : int32_t(protocol_xboard);
        engine_entry result;
        string id_name;
        if (probe(protocol, entry, previous, timeout_ms, result, id_name, &reasons[i])) {
            result.name = id_name.is_empty() ? entry.name : id_name;
            return result;
        }
    }
    if (error) {
        // One reason when both starts failed alike (a missing program), else both.
        string_builder text;
        // Equal reasons collapse into one; different ones read "UCI: <first>; xboard: <second>".
        if (reasons[0].equals(reasons[1]))
            text.append(reasons[0]);
        else
            text.appendf("UCI: %s; xboard: %s", reasons[0].c_str(), reasons[1].c_str());
        *error = string::from_text_ref(text.view());
    }
    // On failure the entry gets back its original options with protocol_none.
    entry.options = std::move(previous);
    entry.protocol = protocol_none;
    return entry;
}

engine_entry detect_engine_options(engine_entry entry, int32_t timeout_ms)
{
    if (entry.command.is_empty())
        return entry;
    json_value previous = std::move(entry.options);
    entry.options = json_value();
    engine_entry result;
    string id_name;
    if (probe(entry.protocol, entry, previous, timeout_ms, result, id_name)) {
        // Keeps the entry's own name and ignores the engine's id name.
        result.name = entry.name;
        return result;
    }
    log_printf_level(5, "engine failed to start: %s", entry.command.c_str());
    entry.options = std::move(previous);
    return entry;
}

}  // namespace orvane
