/*
 * Asks python3 through the shell whether zlib decodes the file, and maps a missing python3 or zlib
 * module to -1.
 */
#include "tests/check/tests/check_deflate_test.h"

#include <cstdlib>
#include <sys/wait.h>

int zlib_decodes(const std::string& original, const std::string& compressed, int window_bits)
{
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0)
        return -1;
    std::string command =
        "python3 -c 'import sys, zlib\n"
        "d = zlib.decompressobj(int(sys.argv[3]))\n"
        "out = d.decompress(open(sys.argv[2], \"rb\").read()) + d.flush()\n"
        "sys.exit(0 if d.eof and not d.unused_data and out == open(sys.argv[1], \"rb\").read() else 1)' '" +
        original + "' '" + compressed + "' " + std::to_string(window_bits);
    int status = std::system(command.c_str());
    // Yes means a normal exit with status 0: the stream ended, nothing follows it, and the output
    // equals the original.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}
