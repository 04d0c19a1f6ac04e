#include <iostream>

#include "connector.h"

int main() {
    std::ios::sync_with_stdio(false);
    return run_connector(std::cin, std::cout, std::cerr);
}
