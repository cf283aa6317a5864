// orvane-check commands of the file layer: path-norm (normal forms of paths),
// write-replace (a write through the safe replacement) and vfs (cat and ls through the
// virtual file system, with archives mounted first).
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/io/file.h"
#include "framework/io/path.h"
#include "framework/io/vfs.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cstdio>
#include <cstring>

using namespace tessel;

namespace check_files {

// Each argument is printed as the path type's normal form, one per line; at least one argument is
// required.
int cmd_path_norm(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: path-norm TEXT...");
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", path(argv[i]).c_str());
    return 0;
}

// The replacement is reported as done only when close succeeds. A failed open or write returns
// before that explicit close.
int cmd_write_replace(int argc, char** argv)
{
    if (argc != 3)
        return check::fail("usage: write-replace TARGET TEXT");
    strong_ref<file> f = make_ref<file>();
    if (!f->open_replace(string(argv[1]), file_share_read))
        return check::fail("cannot open %s for replacement", argv[1]);
    const int32_t length = int32_t(std::strlen(argv[2]));
    if (!stream::write_exact(*f, argv[2], length))
        return check::fail("write to %s failed", argv[1]);
    if (!f->close())
        return check::fail("replacing %s failed", argv[1]);
    return 0;
}

// Warnings and failures of the virtual file system go to stderr.
using check::stderr_log;

// Leading "--mount ARCHIVE" pairs are mounted in order, and the first failure stops the command.
// What remains must be exactly "cat NAME", "ls PATTERN" or "ls -r PATTERN". For example, in "vfs
// --mount a.zip ls -r *.txt", i is 3 after the mount, argc is 6, i + 3 == argc, and the pattern is
// argv[5].
int run_vfs(int argc, char** argv)
{
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--mount") == 0; i += 2)
        if (!vfs::instance()->mount(string(argv[i + 1]), nullptr, false))
            return check::fail("cannot mount %s", argv[i + 1]);
    if (i + 2 == argc && std::strcmp(argv[i], "cat") == 0) {
        strong_ref<vfs_file> f = make_ref<vfs_file>();
        if (!f->open(string(argv[i + 1]), file_read, 7))
            return check::fail("cannot open %s", argv[i + 1]);
        char buffer[8192];
        int32_t done = 0;
        // The file is copied in chunks of up to 8192 bytes, unchanged, until a read fails or
        // returns nothing.
        while (f->read(buffer, sizeof buffer, done) && done > 0)
            std::fwrite(buffer, 1, size_t(done), stdout);
        return 0;
    }
    bool recursive = i + 3 == argc && std::strcmp(argv[i], "ls") == 0 && std::strcmp(argv[i + 1], "-r") == 0;
    if ((i + 2 == argc && std::strcmp(argv[i], "ls") == 0) || recursive) {
        array<string> names;
        vfs::instance()->list_files(names, string(argv[argc - 1]), recursive);
        for (const string& name : names)
            std::printf("%s\n", name.c_str());
        return 0;
    }
    return check::fail("usage: vfs [--mount ARCHIVE]... cat NAME | ls [-r] PATTERN");
}

// The callback is removed before core_shutdown. path-norm and write-replace run without core_init
// or a log sink.
int cmd_vfs(int argc, char** argv)
{
    core_init();
    stderr_log sink{4};
    log_callback callback;
    callback.bind_method<&stderr_log::receive>(&sink);
    logger::instance()->add_callback(callback);
    int result = run_vfs(argc, argv);
    logger::instance()->remove_callback(callback);
    core_shutdown();
    return result;
}

// Registered at static initialization, each with the usage text it shows.
CHECK_COMMAND("path-norm", "TEXT...", cmd_path_norm);
CHECK_COMMAND("write-replace", "TARGET TEXT", cmd_write_replace);
CHECK_COMMAND("vfs", "[--mount ARCHIVE]... cat NAME | ls [-r] PATTERN", cmd_vfs);

}  // namespace check_files
