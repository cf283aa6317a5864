/*
 * Computes SHA-512 digests: init loads the starting chaining words, and update runs compress on
 * each 128-byte block. Once a call's length is zero or not a multiple of 128, update hands the
 * rest to finalise, which pads, compresses the last one or two blocks and marks length_ as -1.
 * compress builds the message schedule on the fly in a 16-word ring and runs 80 rounds in groups
 * of eight, changing which variable plays which role instead of moving values. digest only reads
 * words_, so it gives the hash only after finalise has run, through update or finish.
 */
#include "framework/core/sha512.h"

#include <cstring>

namespace tessel {
namespace {

// One constant per round; compress adds it to that round's schedule word before calling sha_round.
constexpr uint64_t round_constants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// Callers pass n from 1 to 63 only; n of 0 would shift by 64, which C++ leaves undefined.
inline uint64_t rotate_right(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Reads eight bytes as one word with the first byte most significant: bytes 01 02 .. 08 give
// 0x0102030405060708.
inline uint64_t load_be64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

inline void store_be64(uint8_t* p, uint64_t v)
{
    // Fills from the last byte back, so the lowest byte of v lands at p[7] and the word reads
    // big-endian.
    for (int i = 7; i >= 0; --i) {
        p[i] = uint8_t(v);
        v >>= 8;
    }
}

inline uint64_t big_sigma0(uint64_t x) { return rotate_right(x, 28) ^ rotate_right(x, 34) ^ rotate_right(x, 39); }
inline uint64_t big_sigma1(uint64_t x) { return rotate_right(x, 14) ^ rotate_right(x, 18) ^ rotate_right(x, 41); }
inline uint64_t small_sigma0(uint64_t x) { return rotate_right(x, 1) ^ rotate_right(x, 8) ^ (x >> 7); }
inline uint64_t small_sigma1(uint64_t x) { return rotate_right(x, 19) ^ rotate_right(x, 61) ^ (x >> 6); }

// One round with the working variables named in place: instead of shifting all eight
// variables along, the caller rotates the names, so a round only writes d and h.
inline void sha_round(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f,
                      uint64_t g, uint64_t& h, uint64_t constant_plus_word)
{
    // Takes f's bit where e is 1 and g's where e is 0, written with one AND instead of two.
    uint64_t choose = g ^ (e & (f ^ g));
    // Each bit is the value held by at least two of a, b and c.
    uint64_t majority = (a & b) | (c & (a | b));
    uint64_t t1 = h + big_sigma1(e) + choose + constant_plus_word;
    // d becomes the next round's e and h the next round's a; the other six keep their values and
    // only change roles through the caller's renaming.
    d += t1;
    h = t1 + big_sigma0(a) + majority;
}

}  // namespace

void sha512::init()
{
    static constexpr uint64_t initial[8] = {
        0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
        0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
    };
    std::memcpy(words_, initial, sizeof(words_));
    // Also clears the -1 finalised mark, so init starts a new message on a used object.
    length_ = 0;
}

void sha512::compress(const uint8_t* block)
{
    // The schedule lives in a 16-word ring; rounds from 16 on extend it in place.
    uint64_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = load_be64(block + 8 * i);
    // Words 0 to 15 come straight from the block. Word i from 16 on overwrites w[i & 15], which
    // held word i - 16, so words must be asked for in increasing order, as the round loop does.
    // Example: word 16 adds sigma1(w[14]), w[9] and sigma0(w[1]) to w[0].
    auto word = [&w](int i) -> uint64_t {
        if (i < 16)
            return w[i];
        return w[i & 15] += small_sigma1(w[(i - 2) & 15]) + w[(i - 7) & 15] +
                            small_sigma0(w[(i - 15) & 15]);
    };

    uint64_t a = words_[0], b = words_[1], c = words_[2], d = words_[3];
    uint64_t e = words_[4], f = words_[5], g = words_[6], h = words_[7];
    // Each call shifts the names by one place, so after eight rounds every variable is back in its
    // starting role and the loop repeats 80 / 8 = 10 times.
    for (int i = 0; i < 80; i += 8) {
        sha_round(a, b, c, d, e, f, g, h, round_constants[i] + word(i));
        sha_round(h, a, b, c, d, e, f, g, round_constants[i + 1] + word(i + 1));
        sha_round(g, h, a, b, c, d, e, f, round_constants[i + 2] + word(i + 2));
        sha_round(f, g, h, a, b, c, d, e, round_constants[i + 3] + word(i + 3));
        sha_round(e, f, g, h, a, b, c, d, round_constants[i + 4] + word(i + 4));
        sha_round(d, e, f, g, h, a, b, c, round_constants[i + 5] + word(i + 5));
        sha_round(c, d, e, f, g, h, a, b, round_constants[i + 6] + word(i + 6));
        sha_round(b, c, d, e, f, g, h, a, round_constants[i + 7] + word(i + 7));
    }

    // Adds this block's result to the previous chaining words, so words_ carries the state from
    // block to block.
    words_[0] += a;
    words_[1] += b;
    words_[2] += c;
    words_[3] += d;
    words_[4] += e;
    words_[5] += f;
    words_[6] += g;
    words_[7] += h;
}

// Pads the last 0 to 127 bytes: 0x80, zeros, then the 128-bit bit length whose high
// half is always zero here.
void sha512::finalise(const uint8_t* tail, int size)
{
    // Two zero-filled blocks, so the padding zeros need no explicit writes.
    uint8_t block[2 * block_size] = {};
    if (size > 0)
        std::memcpy(block, tail, size_t(size));
    block[size] = 0x80;
    // The 0x80 byte and 16 length bytes must fit after the tail: a 111-byte tail gives 128 and one
    // block, a 112-byte tail gives 129 and two blocks.
    int total = size + 1 + 16 <= block_size ? block_size : 2 * block_size;
    // Only the low 64 bits of the 128-bit length field are written; the high half stays zero from
    // the fill. Example: a 3-byte message stores 24 in bytes 120 to 127.
    store_be64(block + total - 8, uint64_t(length_) * 8);
    compress(block);
    if (total > block_size)
        compress(block + block_size);
    // Marks the message finished, so update fails and finish does nothing until init is called.
    length_ = -1;
}

bool sha512::update(const void* data, int32_t size)
{
    if (size < 0 || (!data && size != 0) || finished())
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Example: 300 bytes give whole = 256, so two blocks are compressed and a 44-byte tail is
    // finalised.
    int32_t whole = size - size % block_size;
    for (int32_t done = 0; done < whole; done += block_size)
        compress(p + done);
    // Counted before finalise, which writes the total length into the padding.
    length_ += size;
    // A positive multiple of 128 leaves the message open for another call; an empty call ends it
    // with a padding-only block.
    if (size == 0 || size % block_size != 0)
        finalise(p + whole, size - whole);
    return true;
}

void sha512::finish()
{
    // Finalises with an empty tail; the earlier bytes are already in words_ and length_.
    if (!finished())
        finalise(nullptr, 0);
}

void sha512::digest(uint8_t out[digest_size]) const
{
    // Writes whatever chaining words are held, which are the hash only once the message is
    // finalised.
    for (int i = 0; i < 8; ++i)
        store_be64(out + 8 * i, words_[i]);
}

}  // namespace tessel
