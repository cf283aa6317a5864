// The installed-resource half of the appearance record: the five scans of the virtual
// file system, the piece-set and texture loads, the lookups, and what start-up applies
// to the toolkit.
#include "configuration/appearance_config.h"

#include "framework/core/logger.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/theme.h"

#include <algorithm>
#include <vector>

namespace orvane {

using namespace tessel;

namespace {

// Folds only ASCII A-Z; other bytes, including those of UTF-8 sequences, compare by their unsigned
// value.
int ascii_fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Case-insensitive byte comparison that stops at the first difference or at the shared terminating
// zero; a prefix sorts first, so "dark" < "dark blue" because 0 is below the space.
bool name_less(const string& a, const string& b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.c_str());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.c_str());
    for (;; ++x, ++y) {
        int cx = ascii_fold(*x), cy = ascii_fold(*y);
        if (cx != cy || cx == 0)
            return cx < cy;
    }
}

template <class V>
struct scanned {
    string name;
    V value;
};

// Sorted by name, then the map emptied and filled; a repeated name keeps the later value.
template <class V, class Map>
void fill_sorted(std::vector<scanned<V>>& list, Map& map)
{
    // Names that differ only in case compare equal here, and std::sort does not keep their scan
    // order.
    std::sort(list.begin(), list.end(), [](const scanned<V>& a, const scanned<V>& b) { return name_less(a.name, b.name); });
    // Clearing drops every earlier entry, including the built-in ones the constructor adds after
    // the scans.
    map.clear();
    for (scanned<V>& e : list)
        map.value_of(e.name) = e.value;
}

void fill_sorted_set(std::vector<string>& list, string_set& set)
{
    std::sort(list.begin(), list.end(), name_less);
    set.clear();
    for (const string& n : list)
        set.find_or_insert(n);
}

// With no file system instance the list is empty, so the scan's map ends up empty.
array<string> list(const char* pattern, bool recursive)
{
    array<string> files;
    if (vfs* v = vfs::instance())
        v->list_files(files, string(pattern), recursive);
    return files;
}

// Points into p just after the last '/' or '\\', or at p itself when there is none;
// "pieces/a/b.svg" gives "b.svg".
const char* last_component(const string& p)
{
    const char* t = p.c_str();
    const char* s = t;
    for (const char* c = t; *c; ++c)
        if (*c == '/' || *c == '\\')
            s = c + 1;
    return s;
}

}  // namespace

void appearance_config::scan_ui_themes()
{
    std::vector<scanned<strong_ref<theme>>> found;
    for (const string& f : list("theme_ui/*.json5", true)) {
        string name;
        strong_ref<theme> t = read_ui_theme(f, name);
        if (t)
            found.push_back({name, t});
    }
    fill_sorted(found, ui_themes);
}

void appearance_config::scan_board_themes()
{
    std::vector<scanned<board_colors>> found;
    for (const string& f : list("theme_board/*.json5", true)) {
        string name;
        board_colors c;
        if (read_board_theme(f, name, c))
            found.push_back({name, c});
    }
    fill_sorted(found, board_themes);
}

void appearance_config::scan_piece_sets()
{
    std::vector<string> found;
    string_set seen;
    for (const string& f : list("pieces/*.svg", true)) {
        const char* t = f.c_str();
        const char* last = last_component(f);
        // A path with no separator or outside "pieces/" is skipped; "pieces/modern/wK.svg" gives
        // the folder "modern" and "pieces/a/b/wK.svg" gives "a/b".
        if (last == t || std::strncmp(t, "pieces/", 7) != 0)
            continue;
        // The folder between "pieces/" and the file name, nested folders with '/'.
        string folder = string::from_range(t + 7, last - 1);
        if (folder.is_empty())
            continue;
        bool inserted = false;
        // seen keeps only the first file of each folder, so a set made of many SVGs is listed
        // once.
        seen.find_or_insert(folder, &inserted);
        if (inserted)
            found.push_back(folder);
    }
    fill_sorted_set(found, piece_sets);
}

void appearance_config::scan_languages()
{
    std::vector<scanned<string>> found;
    for (const string& f : list("lang/*.txt", true)) {
        // A file that cannot be opened or loaded as a translation is left out of the list.
        strong_ref<vfs_file> in = make_ref<vfs_file>();
        if (!in->open(f, file_read, file_share_read))
            continue;
        translation table;
        if (!table.load(*in, f))
            continue;
        const string* id = table.find(text_ref::literal("__id"));
        // Without an __id entry the language is listed under the name "__id"; an empty __id drops
        // it. The value kept is the bare file name, which apply_to joins to "lang/".
        string name = id ? *id : string("__id");
        if (name.is_empty())
            continue;
        found.push_back({name, string(last_component(f))});
    }
    fill_sorted(found, languages);
}

void appearance_config::scan_board_textures()
{
    std::vector<string> found;
    for (const string& f : list("theme_board/textures/*.png", false)) {
        const char* last = last_component(f);
        const char* end = last + std::strlen(last);
        const char* dot = std::strrchr(last, '.');
        // The name is the file name without its last extension: "oak.png" gives "oak", "a.b.png"
        // gives "a.b", and ".png" keeps its whole text because the dot is its first character.
        found.push_back(string::from_range(last, dot && dot != last ? dot : end));
    }
    fill_sorted_set(found, board_textures);
}

bool appearance_config::load_piece_set()
{
    // The image map is made once and reused by every later load.
    if (!piece_images)
        piece_images = make_ref<piece_image_map>();
    string folder("pieces/");
    folder.append(piece_set);
    int32_t listed = 0;
    // listed receives the number of files load_folder saw; zero is what marks the folder as
    // missing for the fallback below.
    if (piece_images->load_folder(folder, &listed))
        return true;
    // The set's folder is gone (removed since the list was made, or a name edited into
    // the file): the default set is drawn instead, with a message. The chosen name
    // stays, so the set comes back when its folder does.
    if (listed == 0 && !piece_set.equals_cstr(default_piece_set)) {
        log_printf_level(4, "piece set %s not found - using %s", piece_set.c_str(), default_piece_set);
        string fallback("pieces/");
        fallback.append(string(default_piece_set));
        // The fallback's own result is ignored; false is still returned because the chosen set did
        // not load.
        piece_images->load_folder(fallback);
    }
    return false;
}

bool appearance_config::load_board_texture()
{
    // The empty name means no texture: any loaded one is dropped and this counts as success.
    if (board_texture.is_empty()) {
        board_texture_image.reset();
        return true;
    }
    strong_ref<texture_image> t;
    texture_load_result r = read_board_texture(board_texture, board_texture_downsample, t);
    // Only an unreadable file returns false, and only then does the old texture stay.
    if (r == texture_unreadable)
        return false;
    board_texture_image = t;  // none after a texture of the wrong shape
    return true;
}

theme* appearance_config::find_or_insert_ui_theme(const string& name)
{
    // value_of inserts an empty entry for an unknown name, which is then filled with
    // theme::light(), so the name stays in ui_themes afterwards.
    strong_ref<theme>& t = ui_themes.value_of(name);
    if (!t)
        t = theme::light();
    return t.get();
}

board_colors& appearance_config::find_or_insert_board_theme(const string& name)
{
    bool inserted = false;
    // A new entry gets default board_colors explicitly; an existing one is returned as it is.
    int32_t i = board_themes.find_or_insert(name, &inserted);
    if (inserted)
        board_themes[i].value = board_colors();
    return board_themes[i].value;
}

const string* appearance_config::find_language(const string& name) const
{
    int32_t i = languages.find(name);
    // Gives the language's file name without the "lang/" prefix, or null for an unknown display
    // name.
    return i < 0 ? nullptr : &languages[i].value;
}

void appearance_config::apply_to(app_base& app)
{
    // The results of both loads are ignored here.
    load_piece_set();
    load_board_texture();
    app.set_ui_scale(ui_scale);
    app.set_theme(strong_ref<theme>(find_or_insert_ui_theme(ui_theme)));
    // The colours are copied once before the four set_theme_color calls; an unknown board name is
    // added to board_themes with default colours.
    const board_colors c = find_or_insert_board_theme(board);
    app.set_theme_color(text_ref::literal("board_light"), c.light);
    app.set_theme_color(text_ref::literal("board_dark"), c.dark);
    app.set_theme_color(text_ref::literal("board_highlight_light"), c.highlight_light);
    app.set_theme_color(text_ref::literal("board_highlight_dark"), c.highlight_dark);
    app.notify_style_changed();
    // An unknown language loads no translation.
    if (const string* file = find_language(language)) {
        string path("lang/");
        path.append(*file);
        app.load_language(path);
    }
}

}  // namespace orvane
