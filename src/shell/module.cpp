// The window module's one entry point, found by the program with dlsym when
// it opens a window. Everything else of the module stays hidden.

#include "shell/shell.hpp"

extern "C" __attribute__((visibility("default"))) int orvik_run_desktop(int automation) {
    return orvik::shell::run_desktop({.automation = automation != 0});
}
