/*
 * Loads engine logos and caches them by path. get looks a path up under the read lock and, when it
 * is missing, loads it under the write lock. load decodes the file by its suffix, flips the rows,
 * halves the picture until it fits max_side, then stores a copy at each further halving. Chains
 * are built with mem_alloc and placement new, so the destructors free them by hand.
 */
#include "engines/logo_cache.h"

#include "framework/core/buffered_stream.h"
#include "framework/core/heap.h"
#include "framework/core/logger.h"
#include "framework/graphics/bmp_read.h"
#include "framework/graphics/gif_read.h"
#include "framework/graphics/image.h"
#include "framework/graphics/jpeg_read.h"
#include "framework/graphics/png_read.h"
#include "framework/io/file.h"

#include <new>

namespace orvane {

using namespace tessel;

namespace {

constexpr int32_t stream_buffer_bytes = 8192;

// Placement new into mem_alloc memory; null when the allocation fails.
image* new_image(const image& from)
{
    void* memory = mem_alloc(sizeof(image));
    return memory ? new (memory) image(from) : nullptr;
}

// Destroys and frees an image from new_image; null is ignored.
void delete_image(image* i)
{
    if (!i)
        return;
    i->~image();
    mem_free(i);
}

// Swaps rows from both ends toward the middle, so row 0 becomes the bottom row; the middle row of
// an odd height stays in place.
void flip_rows(image& picture)
{
    for (int32_t top = 0, bottom = picture.height - 1; top < bottom; ++top, --bottom) {
        uint32_t* a = picture.row(top);
        uint32_t* b = picture.row(bottom);
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t t = a[x];
            a[x] = b[x];
            b[x] = t;
        }
    }
}

}  // namespace

logo_images::~logo_images()
{
    for (image* i : images)
        delete_image(i);
}

logo_cache::~logo_cache()
{
    // Chains come from load, made with mem_alloc and placement new, so each is destroyed and freed
    // by hand.
    for (auto& e : m_entries.entries) {
        if (e.value) {
            e.value->~logo_images();
            mem_free(e.value);
        }
    }
}

const logo_images* logo_cache::get(const string& path)
{
    {
        rw_mutex::read_lock guard(m_lock);
        const int32_t i = m_entries.find(path);
        if (i >= 0)
            return m_entries.entries[i].value;
    }
    rw_mutex::write_lock guard(m_lock);
    // Checked again because another thread may have stored the path between the two locks.
    const int32_t found = m_entries.find(path);
    if (found >= 0)
        return m_entries.entries[found].value;
    // Loading while the write lock is held makes other callers wait, so each file is decoded once.
    logo_images* list = load(path);
    if (!list)
        return nullptr;
    const int32_t i = m_entries.find_or_insert(path);
    m_entries.entries[i].value = list;
    return list;
}

logo_images* logo_cache::load(const string& path)
{
    void* memory = mem_alloc(sizeof(logo_images));
    if (!memory)
        return nullptr;
    logo_images* list = new (memory) logo_images();
    file source;
    if (!source.open(path, file_read, file_share_read)) {
        log_printf_level(5, "failed to open %s", path.c_str());
        // The empty chain is stored like any other, so a missing file is logged only once.
        return list;
    }
    const text_ref name = path.view();
    // The decoder is picked by the file's suffix, not its contents.
    enum { png, gif, bmp, jpg, other } kind = other;
    if (name.ends_with_nocase(text_ref::literal(".png")))
        kind = png;
    else if (name.ends_with_nocase(text_ref::literal(".gif")))
        kind = gif;
    else if (name.ends_with_nocase(text_ref::literal(".bmp")))
        kind = bmp;
    else if (name.ends_with_nocase(text_ref::literal(".jpg")))
        kind = jpg;
    if (kind == other) {
        log_printf_level(5, "unsupported format %s", path.c_str());
        source.close();
        return list;
    }
    image picture;
    bool read;
    {
        // The buffered stream is scoped so that it is destroyed before the file is closed.
        buffered_stream buffered(&source, stream_buffer_bytes);
        switch (kind) {
        case png: read = png_read::read(buffered, picture); break;
        case gif: read = gif_read(buffered, picture); break;
        case bmp: read = bmp_read(buffered, picture); break;
        default: read = jpeg_read(buffered, picture); break;
        }
    }
    source.close();
    if (!read) {
        log_printf_level(5, "failed to read %s", path.c_str());
        return list;
    }
    if (picture.is_empty())
        return list;
    flip_rows(picture);
    // Halves until both sides are at most 512: 1500 x 800 becomes 750 x 400, then 375 x 200.
    while (picture.width > logo_images::max_side || picture.height > logo_images::max_side)
        picture.downsample_half(true);
    // Each size is copied into the chain and then halved; the loop ends once halving leaves an
    // empty image.
    while (!picture.is_empty()) {
        image* copy = new_image(picture);
        // When an allocation fails, the chain keeps the sizes stored so far.
        if (!copy)
            break;
        list->images.push(copy);
        picture.downsample_half(true);
    }
    return list;
}

}  // namespace orvane
