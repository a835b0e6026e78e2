// Holds an exclusive flock on a file for another process's test: creates the
// file when missing, locks it, writes "locked" and a line feed to standard
// output, then keeps the lock until standard input closes (or 30 seconds pass).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_lock_holder <lock file>\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::perror("file_lock_holder");
        return 1;
    }
    if (::write(STDOUT_FILENO, "locked\n", 7) != 7) return 1;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    ::poll(&input, 1, 30000);
    return 0;
}
