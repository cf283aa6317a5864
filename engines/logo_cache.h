// logo_cache: the engine logos of the whole program. Each logo file is read once and
// kept decoded as a chain of ever smaller images, largest first: the logo itself, or
// its first halving whose sides are both at most 512 pixels, then each previous image
// halved in linear light down to 1 x 1. Images are stored bottom-up (row 0 is the
// bottom row, as the canvas draws with y upwards). A file that cannot be read gets an
// empty chain, so it is read and its failure logged once. Nothing is ever evicted.
//
// get may be called from any thread; a first load runs under the write lock, so a
// file is decoded once even when several threads ask for it at once. A chain never
// changes after it is stored and stays valid while the cache lives.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

namespace tessel {
class image;
}

namespace orvane {

struct logo_images {
    static constexpr int32_t max_side = 512;

    logo_images() = default;
    ~logo_images();
    logo_images(const logo_images&) = delete;
    logo_images& operator=(const logo_images&) = delete;

    // Owned, largest first.
    tessel::array<tessel::image*> images;
};

class logo_cache : public tessel::ref_counted {
public:
    logo_cache() = default;
    ~logo_cache() override;

    // The chain of the path, loaded on the first request; never null.
    const logo_images* get(const tessel::string& path);
    // Reads and decodes one file (".png", ".gif", ".bmp", ".jpg", any letter case);
    // an empty chain on failure.
    static logo_images* load(const tessel::string& path);

private:
    tessel::rw_mutex m_lock;
    tessel::hash_map<tessel::string, logo_images*> m_entries;
};

}  // namespace orvane
