// A second process for the session lock tests. It reports on standard output
// and, where it holds something, keeps it until its standard input closes.
//   session_lock_probe adopt <session> <fd>   adopts the processing lease
//                                             inherited as <fd>, then waits
//   session_lock_probe writer <session>       tries to take the writer lock
//                                             and reports "locked" or the error
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

void say(const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] auto n = ::write(STDOUT_FILENO, line.data(), line.size());
}

void waitForEndOfInput() {
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const std::filesystem::path session = argv[2];
    try {
        if (mode == "adopt" && argc == 4) {
            const auto lease = auren::SessionArchive::adoptProcessingLease(session, std::atoi(argv[3]),
                                                                     auren::SystemEnv::host());
            lease->verify(session);
            say("adopted");
            waitForEndOfInput();
            return 0;
        }
        if (mode == "writer") {
            auto lock = auren::SessionArchive::acquireLock(session, auren::SystemEnv::host());
            say("locked");
            return 0;
        }
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
    return 2;
}
