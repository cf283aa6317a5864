/*
 * Keeps the installed engines in list order, with a name-to-index map that add, remove and
 * rebuild_index keep in step with entries. Lookups go through the map, and the bye entry is
 * answered only after the map misses. The deferred save is driven by save_tick and the destructor,
 * both writing to file_name.
 */
#include "configuration/engine_list.h"

#include "framework/core/string_map.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"

namespace orvane {

using namespace tessel;

engine_list::engine_list() : file_name(engine_list_file_name)
{
    // The bye entry is built once and lives beside the list, never inside entries, so it is never
    // written.
    bye_entry.name = string(bye_engine_name);
    bye_entry.protocol = protocol_bye;
}

engine_list::~engine_list()
{
    // A pending save is written at destruction, to the last loaded path.
    if (save_pending())
        write(file_name);
}

engine_list* engine_list::construct() { return config_record_create<engine_list>(); }

void engine_list::release(engine_list* list) { config_record_release(list); }

bool engine_list::save() { return write(file_name); }

void engine_list::save_tick(float dt)
{
    if (tick_due(dt))
        write(file_name);
}

int32_t engine_list::add(engine_entry& entry)
{
    // An empty name, a name already in the map, or "_BYE_" is refused before anything changes.
    if (entry.name.is_empty() || name_index.find(entry.name) >= 0 || entry.name.equals_cstr(bye_engine_name))
        return -1;
    int32_t index = entries.count;
    // The new index is the current count, recorded before the entry is appended at exactly that
    // position.
    name_index.value_of(entry.name) = index;
    entries.emplace().move_from(entry);
    return index;
}

bool engine_list::remove(int32_t index)
{
    if (index < 0 || index >= entries.count)
        return false;
    // After the name's mapping is erased, every index above the removed one moves down by one;
    // removing index 1 of three entries maps the old entry 2 to 1.
    int32_t mapping = name_index.find(entries[index].name);
    if (mapping >= 0)
        name_index.erase(mapping);
    for (auto& m : name_index) {
        if (m.value > index)
            --m.value;
    }
    entries.remove_at(index);
    return true;
}

int32_t engine_list::index_of(const text_ref& name) const
{
    int32_t mapping = name_index.find(name);
    return mapping >= 0 ? name_index[mapping].value : -1;
}

engine_entry* engine_list::find(const text_ref& name)
{
    int32_t index = index_of(name);
    if (index >= 0)
        return &entries[index];
    // "_BYE_" is checked only after the map misses; add refuses that name, so the two never clash.
    if (name.equals(text_ref::literal("_BYE_")))
        return &bye_entry;
    return nullptr;
}

const engine_entry* engine_list::find(const text_ref& name) const { return const_cast<engine_list*>(this)->find(name); }

void engine_list::rebuild_index()
{
    name_index.clear();
    for (int32_t i = 0; i < entries.count; ++i)
        name_index.value_of(entries[i].name) = i;
}

bool engine_list::is_available(const text_ref& name) const
{
    const engine_entry* entry = find(name);
    if (!entry)
        return false;
    if (entry->protocol == protocol_bye)
        return true;
    path folder(entry->working_folder);
    if (!folder.is_empty() && !is_directory(folder.str()))
        return false;
    // An empty or relative folder is taken from the current directory, so an empty folder means
    // the current one.
    if (folder.is_relative())
        folder.make_absolute(get_current_directory());
    path command(entry->command);
    if (command.is_empty())
        return false;
    if (command.is_relative()) {
        path joined = folder;
        joined.append(command);
        command = joined;
    }
    // A folder is no program.
    return file_exists(command.str()) && !is_directory(command.str());
}

const char* engine_list::protocol_name(int32_t protocol)
{
    static const char* const names[] = {"none", "uci", "xboard", "bye"};
    // Any value outside 0 to 3 gives "none".
    return protocol >= 0 && protocol < 4 ? names[protocol] : names[0];
}

}  // namespace orvane
