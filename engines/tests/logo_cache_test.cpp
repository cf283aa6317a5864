/*
 * Checks that a logo_cache hands every thread asking for the same image file one shared
 * logo_images chain, and that the chain matches what logo_cache::load builds alone. write_bmp
 * writes a 24-bit BMP to a temporary file, and sizes turns a chain into a "WxH " string that the
 * test can compare. Each of five rounds makes a fresh cache and releases four threads together
 * through a countdown, so their first requests overlap. The direct load is freed by hand at the
 * end, and the file is removed.
 */
#include "engines/logo_cache.h"

#include "framework/core/heap.h"
#include "framework/graphics/image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Writes the low 16 bits of v as two bytes, low byte first.
void put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

// Writes v as four bytes, low half first, so the file's numbers are little-endian on any host.
void put32(std::vector<unsigned char>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A 24-bit bottom-up BMP with a colour ramp, so halving has something to average.
bool write_bmp(const std::string& path, int32_t width, int32_t height)
{
    // Each row is padded to a multiple of 4 bytes: width 1200 gives 3600, already aligned, while
    // width 5 gives 15 + 3 = 18, masked down to 16.
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    // The headers written below total 54 bytes (14 for the file header, 40 for the info header),
    // so pixel data starts at offset 54 and the file is 54 plus the padded pixel rows.
    put32(out, 54 + stride * uint32_t(height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, stride * uint32_t(height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // Rows are written bottom-up. The first byte of each pixel ramps with the column, the second
    // with the row, and the third is fixed.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            out.push_back((unsigned char)(x * 255 / width));
            out.push_back((unsigned char)(y * 255 / height));
            out.push_back(0x40);
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Reports failure if the write came up short or the close failed.
    return std::fclose(f) == 0 && ok;
}

// Gives one "WxH " entry per image in list order, each with a trailing space, so two chains
// compare equal only if all their sizes match in order.
std::string sizes(const logo_images* list)
{
    std::string out;
    for (const image* picture : list->images)
        out += std::to_string(picture->width) + "x" + std::to_string(picture->height) + " ";
    return out;
}

}  // namespace

TEST(logo_cache, threads_asking_for_one_path_share_one_chain)
{
    const std::string path = testing::TempDir() + "logo_cache_threads.bmp";
    ASSERT_TRUE(write_bmp(path, 1200, 80));
    logo_images* alone = logo_cache::load(string::from_cstr(path.c_str()));
    ASSERT_TRUE(alone);
    ASSERT_GT(alone->images.count, 0);
    const std::string expected = sizes(alone);
    // The chain built from the 1200x80 file must begin with 300x20 and then 150x10.
    EXPECT_EQ(expected.rfind("300x20 150x10 ", 0), 0u) << expected;

    // Several rounds of fresh caches, each asked by threads that start together.
    constexpr int thread_count = 4;
    for (int round = 0; round < 5; ++round) {
        strong_ref<logo_cache> cache = make_ref<logo_cache>();
        std::atomic<int> waiting{thread_count};
        const logo_images* got[thread_count] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&, t] {
                // Each thread counts itself in and spins until all four have, so the get calls
                // start as close together as the scheduler allows.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                got[t] = cache->get(string::from_cstr(path.c_str()));
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_TRUE(got[0]);
        for (int t = 1; t < thread_count; ++t)
            EXPECT_EQ(got[t], got[0]) << "round " << round << " thread " << t;
        EXPECT_EQ(sizes(got[0]), expected);
        for (int32_t i = 0; i < alone->images.count; ++i) {
            const image& a = *alone->images[i];
            const image& b = *got[0]->images[i];
            // Spot-checks the first and last pixel of every level against the chain loaded
            // directly.
            EXPECT_EQ(a.row(0)[0], b.row(0)[0]) << i;
            EXPECT_EQ(a.row(a.height - 1)[a.width - 1], b.row(b.height - 1)[b.width - 1]) << i;
        }
        // A later request is answered from the cache.
        EXPECT_EQ(cache->get(string::from_cstr(path.c_str())), got[0]);
    }
    // load hands ownership of its result to the caller, so it is destroyed by hand and its memory
    // given back with mem_free.
    alone->~logo_images();
    mem_free(alone);
    std::remove(path.c_str());
}
