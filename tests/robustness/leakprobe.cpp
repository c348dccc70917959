// Loaded into the program only by the leak test's control run (LD_PRELOAD): leaks one
// block at load time, which LeakSanitizer must then report when the program ends. It
// shows that the leak check really runs in the test's setting.
#include <cstdlib>

namespace {

void *volatile leaked;

__attribute__((constructor)) void LeakOneBlock()
{
    leaked = std::malloc(4711);
    leaked = nullptr;
}

} // namespace
