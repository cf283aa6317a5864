#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>

namespace child_echo {

// Byte-exact streams: the tests compare what arrives with what was written.
void platform_init()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

long process_id() { return long(_getpid()); }

}  // namespace child_echo
