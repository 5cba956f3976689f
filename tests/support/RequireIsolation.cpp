// Linked into every test program. The tests empty and rewrite their home folder at will, so each
// runs only inside tests/run-isolated, which hands it a private one; started anywhere else (by
// hand, with the real HOME), it stops before main.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[maybe_unused]] const bool isolated = [] {
    const char* home = std::getenv("HOME");
    const char* privateHome = std::getenv("QUILLO_PRIVATE_HOME");
    if (home == nullptr || privateHome == nullptr || std::strcmp(home, privateHome) != 0) {
        std::fputs("This test empties its home folder: run it through tests/run-isolated (ctest does).\n", stderr);
        std::_Exit(2);
    }
    return true;
}();

}  // namespace
