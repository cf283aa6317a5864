/*
 * Maps piece codes to image names and loads a folder of SVG piece images into the keyed map. find
 * hides any entry whose document holds no shapes.
 */
#include "configuration/piece_image_map.h"

#include "framework/io/path.h"
#include "framework/io/vfs.h"

namespace orvane {

using namespace tessel;

const char* piece_image_name(int piece)
{
    // The index is type | colour << 3: 1 to 6 are white pieces and 9 to 14 black, so 13 (5 | 1 <<
    // 3) gives "bq"; 0, 7, 8 and 15 have no image.
    static const char* const names[16] = {nullptr, "wp", "wn", "wb", "wr", "wq", "wk", nullptr,
                                          nullptr, "bp", "bn", "bb", "br", "bq", "bk", nullptr};
    return piece >= 0 && piece < 16 ? names[piece] : nullptr;
}

int32_t piece_image_map::find_or_insert(const string& key) { return images.find_or_insert(key); }

const svg_document* piece_image_map::find(text_ref key) const
{
    int32_t i = images.find(key);
    if (i < 0 || !images[i].value)
        return nullptr;
    const svg_document* d = images[i].value.get();
    // A file that failed to parse was reset, so its empty document reads as absent here.
    return d->shapes.count > 0 ? d : nullptr;
}

bool piece_image_map::load_folder(const string& folder, int32_t* listed)
{
    if (listed)
        *listed = 0;
    vfs* v = vfs::instance();
    if (!v)
        return false;
    string pattern = folder;
    if (!pattern.is_empty() && !pattern.ends_with("/"))
        pattern.append("/");
    pattern.append("*.svg");
    array<string> files;
    v->list_files(files, pattern, false);
    // A folder that is missing or holds no image is no piece set: nothing changes, and
    // the caller hears of it rather than drawing the board without pieces.
    int32_t images_listed = 0;
    for (const string& name : files)
        if (name.ends_with(".svg"))
            ++images_listed;
    if (listed)
        *listed = images_listed;
    bool ok = images_listed > 0;
    for (const string& name : files) {
        if (!name.ends_with(".svg"))
            continue;
        const char* text = name.c_str();
        int32_t end = name.length() - 4;
        int32_t start = end;
        // The key is the text between the last '/' or '\\' and the ".svg" suffix:
        // "sets/alpha/WK.svg" gives "WK", which is lower-cased to "wk".
        while (start > 0 && text[start - 1] != '/' && text[start - 1] != '\\')
            --start;
        string key = string::from_chars(text + start, end - start);
        key.to_lower();
        strong_ref<svg_document> doc = make_ref<svg_document>();
        // The new document replaces any earlier one under the key before parsing, so a file that
        // fails does not keep the previous set's image.
        images.value_of(key) = doc;
        if (!doc->load(name)) {
            doc->reset();
            ok = false;
        }
    }
    return ok;
}

}  // namespace orvane
