#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "connector.h"

namespace {

// A standard input, output or error that the caller closed (a batch script's
// "1>&-") is connected to the null device before anything is opened: the
// next file opened would otherwise take its number, and console lines would
// be written into that file.
void connect_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace

int main() {
    connect_closed_standard_descriptors();
    std::ios::sync_with_stdio(false);
    return run_connector(std::cin, std::cout, std::cerr);
}
