// Commands of the zip reader: zip-ls, zip-cat.
#include "framework/io/file.h"
#include "framework/io/zip_archive.h"
#include "framework/io/zip_keys.h"
#include "tests/check/check.h"

#include <cstdio>
#include <cstring>

namespace check_zip {

// Standard output as a stream (binary on every platform).
class stdout_stream : public tessel::stream {
public:
    int32_t caps() const override { return tessel::stream_open | tessel::stream_writable; }
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        // fwrite reports how many bytes reached stdout, so a short count from an output error
        // makes write return false.
        done = int32_t(std::fwrite(data, 1, size_t(n), stdout));
        return done == n;
    }
    bool flush() override { return std::fflush(stdout) == 0; }
};

bool open_archive(const char* name, tessel::file& source, tessel::zip_archive& archive)
{
    if (!source.open(tessel::string(name), tessel::file_read, 7)) {
        check::fail("cannot open %s", name);
        return false;
    }
    // The archive reads through source, so both belong to the caller; the commands declare source
    // before archive so that archive is destroyed first.
    if (!archive.open_stream(&source, false)) {
        check::fail("%s: not a readable zip archive", name);
        return false;
    }
    return true;
}

// zip-ls ARCHIVE: the member names in directory order.
int cmd_zip_ls(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: zip-ls ARCHIVE");
    tessel::file source;
    tessel::zip_archive archive;
    if (!open_archive(argv[1], source, archive))
        return 1;
    // Entries are printed in index order, one name per line.
    for (int32_t i = 0; i < archive.entry_count(); ++i)
        std::printf("%s\n", archive.entry(i)->name.c_str());
    return 0;
}

// zip-cat ARCHIVE MEMBER [--password P]: the member's bytes on standard output.
int cmd_zip_cat(int argc, char** argv)
{
    const char* password = nullptr;
    // A password is taken only with exactly five arguments and the literal flag in third place;
    // "zip-cat a.zip m -p x" has five arguments but fails the usage check.
    if (argc == 5 && std::strcmp(argv[3], "--password") == 0)
        password = argv[4];
    else if (argc != 3)
        return check::fail("usage: zip-cat ARCHIVE MEMBER [--password P]");
    tessel::file source;
    tessel::zip_archive archive;
    if (!open_archive(argv[1], source, archive))
        return 1;
    // The keys are built even without a password, but they are passed to open_member only when one
    // was given.
    tessel::zip_keys keys(password, -1);
    tessel::string name(argv[2]);
    // The member is looked up first so that a missing name gets its own message, separate from a
    // failure to open it.
    if (archive.find(name) < 0)
        return check::fail("%s: no member %s", argv[1], argv[2]);
    tessel::stream* member = archive.open_member(name, password ? &keys : nullptr);
    if (!member)
        return check::fail("%s: cannot open member %s (method, password or header)", argv[1], argv[2]);
    // held takes ownership of member, so the stream is released on every return below, including a
    // failed copy.
    tessel::strong_ref<tessel::stream> held(member);
    stdout_stream out;
    if (!tessel::stream::copy_from(out, *member, -1))
        return check::fail("%s: member %s is corrupt or its password wrong", argv[1], argv[2]);
    out.flush();
    return 0;
}

CHECK_COMMAND("zip-ls", "ARCHIVE: member names in directory order", cmd_zip_ls);
CHECK_COMMAND("zip-cat", "ARCHIVE MEMBER [--password P]: the member bytes on stdout", cmd_zip_cat);

}  // namespace check_zip
