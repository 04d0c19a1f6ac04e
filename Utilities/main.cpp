#include <iostream>

#include "connector.h"
#include "runtime/platform/platform.h"

int main() {
    // A standard stream the caller closed (a batch script's "1>&-") is
    // connected to the null device before anything is opened: the next file
    // opened would otherwise take its place, and console lines would be
    // written into that file.
    rt::platform::connect_standard_streams();
    std::ios::sync_with_stdio(false);
    return run_connector(std::cin, std::cout, std::cerr);
}
