// orvane-pack: the build's archive maker, run on the build machine.
//
//   orvane-pack zip OUT NAME=FILE...   a zip of the files under the given member names,
//                                      sorted by name (see zip_writer.h)
//   orvane-pack gzip OUT FILE          FILE as one gzip member, no name, time 0
//
// The output is written beside OUT and renamed over it only when complete, so a failed
// run never leaves a half archive that a later build would take as up to date.
#include "data/tools/zip_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "orvane-pack: %s\n", message.c_str());
    return 1;
}

bool read_whole(const std::string& name, std::vector<uint8_t>& out)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Writes through a temporary file renamed over `out` on success.
template <class Body>
int write_output(const std::string& out, Body body)
{
    const std::string temp = out + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return fail("cannot create " + temp);
    std::string error = body(f);
    if (std::fclose(f) != 0 && error.empty())
        error = "cannot write " + temp;
    if (error.empty()) {
        std::remove(out.c_str());  // rename does not replace a file on Windows
        if (std::rename(temp.c_str(), out.c_str()) != 0)
            error = "cannot rename " + temp + " to " + out;
    }
    if (!error.empty()) {
        std::remove(temp.c_str());
        return fail(error);
    }
    return 0;
}

int make_zip(const std::string& out, int count, char** pairs)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < count; ++i) {
        const char* eq = std::strchr(pairs[i], '=');
        if (!eq)
            return fail(std::string("expected NAME=FILE, got ") + pairs[i]);
        std::string name(pairs[i], size_t(eq - pairs[i]));
        if (!data_tools::plain_member_name(name))
            return fail("not a plain member name: " + name);
        members.emplace_back(std::move(name), std::string(eq + 1));
    }
    std::sort(members.begin(), members.end());
    for (size_t i = 1; i < members.size(); ++i)
        if (members[i].first == members[i - 1].first)
            return fail("member named twice: " + members[i].first);
    return write_output(out, [&](std::FILE* f) -> std::string {
        data_tools::zip_writer zip(f);
        std::vector<uint8_t> bytes;
        for (const auto& [name, file] : members) {
            if (!read_whole(file, bytes))
                return "cannot read " + file;
            if (!zip.add(name, bytes))
                return "cannot add " + name + " to " + out;
        }
        if (!zip.finish())
            return "cannot write " + out;
        return {};
    });
}

int make_gzip(const std::string& out, const std::string& in)
{
    std::vector<uint8_t> bytes;
    if (!read_whole(in, bytes))
        return fail("cannot read " + in);
    std::vector<uint8_t> packed;
    if (!data_tools::deflate_bytes(bytes, true, packed))
        return fail("cannot compress " + in);
    return write_output(out, [&](std::FILE* f) -> std::string {
        if (std::fwrite(packed.data(), 1, packed.size(), f) != packed.size())
            return "cannot write " + out;
        return {};
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "zip") == 0)
        return make_zip(argv[2], argc - 3, argv + 3);
    if (argc == 4 && std::strcmp(argv[1], "gzip") == 0)
        return make_gzip(argv[2], argv[3]);
    std::fprintf(stderr, "usage: orvane-pack zip OUT NAME=FILE...\n"
                         "       orvane-pack gzip OUT FILE\n");
    return 2;
}
