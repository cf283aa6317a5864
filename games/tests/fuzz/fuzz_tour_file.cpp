// libFuzzer target: the ".tour" reader. The first byte picks the version (2 to 12) and
// whether the rest is taken as a whole file (odd) or as a body that is packed here
// (even), so the fuzzer reaches the body's fields instead of the zlib checks. A file
// that is accepted names nothing outside its schedule, and what it writes back reads
// back.
#include "chess/tables.h"
#include "framework/core/memory_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate_stream.h"
#include "games/tournament.h"

#include <cstdlib>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

std::string packed(int32_t version, const uint8_t* body, size_t size)
{
    memory_stream out;
    {
        deflate_stream z(&out, format_zlib, 1);
        stream::write_exact(z, body, int32_t(size));
        z.close();
    }
    std::string file(tour_magic, 9);
    for (int i = 0; i < 4; ++i)
        file.push_back(char(uint32_t(version) >> (8 * i)));
    file.append(reinterpret_cast<const char*>(out.data()), size_t(out.length()));
    return file;
}

void check(const tournament& t)
{
    int32_t scheduled = t.pairings.pairings.count;
    if (t.next_game < 0 || t.next_game > scheduled || t.table.player_count() > t.participants.count)
        std::abort();
    for (int32_t i = 0; i < t.replay_queue.count; ++i) {
        if (t.replay_queue.at(i) < 0 || t.replay_queue.at(i) >= scheduled)
            std::abort();
    }
    for (const pairing& p : t.pairings.pairings) {
        if (p.white < 0 || p.black < 0 || p.white >= t.participants.count || p.black >= t.participants.count)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (init_chess_tables(), true);
    (void)ready;
    if (size < 1 || size > (1 << 20))
        return 0;
    std::string file;
    if (data[0] & 1)
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    else
        file = packed(2 + (data[0] >> 1) % 11, data + 1, size - 1);
    string error;
    strong_ref<tournament> t = read_tour_data(file.data(), int32_t(file.size()), &error);
    if (!t)
        return 0;
    check(*t);
    memory_stream body;
    if (!t->write_body(body))
        std::abort();
    std::string again = packed(tour_version_current, body.data(), size_t(body.length()));
    strong_ref<tournament> back = read_tour_data(again.data(), int32_t(again.size()), &error);
    if (!back)
        std::abort();
    check(*back);
    return 0;
}
