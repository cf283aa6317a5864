/*
 * Moves an engine entry, resets it, adds variants, and resolves the logo's path against the
 * working folder.
 */
#include "configuration/engine_entry.h"

#include "framework/io/path.h"

#include <utility>

namespace orvane {

using namespace tessel;

void engine_entry::move_from(engine_entry& source)
{
    name = std::move(source.name);
    command = std::move(source.command);
    // Arrays and the variant set's tables are handed over through move_assign, field by field.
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
    // The source's options are put back to unset explicitly, so after the move it no longer holds
    // an options object.
    source.options = json_value();
}

// Assigning a default-constructed entry frees every field and restores every default in one step.
void engine_entry::destroy() { *this = engine_entry(); }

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
    // A relative logo goes under the working folder: "img/a.png" with folder "/eng" gives
    // "/eng/img/a.png"; an absolute logo comes back in normalised form.
    if (file.is_relative()) {
        path folder(working_folder);
        folder.append(file);
        return folder.str();
    }
    return file.str();
}

}  // namespace orvane
