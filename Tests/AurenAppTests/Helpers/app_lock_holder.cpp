// Takes the app's one-copy lock as Murmel does, starts a child that outlives
// it (fork and exec, so that only close-on-exec keeps the lock from the
// child), prints the child's process id and exits holding nothing else.
//
//     app_lock_holder <lock file>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "AurenApp/Entry/InstanceLock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::optional<auren::InstanceLock> lock = auren::InstanceLock::acquire(argv[1], auren::SystemEnv::host());
    if (!lock) return 3;
    const pid_t child = ::fork();
    if (child < 0) return 4;
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::printf("%d\n", static_cast<int>(child));
    std::fflush(stdout);
    return 0;
}
