// Command of the inflater: inflate.
#include "framework/io/file.h"
#include "framework/io/inflate.h"
#include "tests/check/check.h"

#include <cstring>

namespace check_inflate {

// -1 marks an unknown name; cmd_inflate rejects it before opening any file.
int32_t format_by_name(const char* name)
{
    if (std::strcmp(name, "raw") == 0)
        return tessel::format_raw;
    if (std::strcmp(name, "zlib") == 0)
        return tessel::format_zlib;
    if (std::strcmp(name, "gzip") == 0)
        return tessel::format_gzip;
    return -1;
}

// inflate --format raw|zlib|gzip IN OUT. OUT is replaced only when the whole input
// decoded correctly.
int cmd_inflate(int argc, char** argv)
{
    // Exactly four arguments, with --format first: inflate --format zlib in.z out.bin.
    if (argc != 5 || std::strcmp(argv[1], "--format") != 0)
        return check::fail("usage: inflate --format raw|zlib|gzip IN OUT");
    int32_t format = format_by_name(argv[2]);
    if (format < 0)
        return check::fail("unknown format %s", argv[2]);
    tessel::file in;
    if (!in.open(tessel::string(argv[3]), tessel::file_read, 7))
        return check::fail("cannot open %s", argv[3]);
    tessel::file out;
    // OUT is opened for replacement before decoding; whether the target is replaced only on
    // success depends on the close that follows.
    if (!out.open_replace(tessel::string(argv[4]), 1))
        return check::fail("cannot write %s", argv[4]);
    tessel::inflate decoder(&in, &out);
    decoder.set_format(format);
    // false from process covers corrupt data as well as input that ends before the stream is
    // complete.
    if (!decoder.process())
        return check::fail("%s: corrupt or truncated %s data", argv[3], argv[2]);
    // A failed close is reported as a write failure, after decoding has succeeded.
    if (!out.close())
        return check::fail("cannot write %s", argv[4]);
    return 0;
}

CHECK_COMMAND("inflate", "--format raw|zlib|gzip IN OUT: decodes IN into OUT (replaced only on success)", cmd_inflate);

}  // namespace check_inflate
