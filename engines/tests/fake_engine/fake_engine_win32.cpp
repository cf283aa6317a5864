#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace fake_engine {

// Byte-exact streams: the tests compare the line ends the engine writes.
void platform_init()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace fake_engine
