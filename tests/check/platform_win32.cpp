#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace check {

// Commands write exact bytes (file members, hashes, moves): no CR LF translation.
void platform_init()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace check
