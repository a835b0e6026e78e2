// Takes a reading lock or an output reservation in a process of its own for
// another process's test, and says on standard output what happened:
//   reading_lock_probe directory <cache folder>
//   reading_lock_probe reserve <output file>
//   reading_lock_probe race <output file>
//   reading_lock_probe machine
//   reading_lock_probe flock <lock file>
// "held <pid>" or "refused <message>" is written once the attempt is done;
// the lock or reservation is then kept until standard input closes. A
// race stops at each takeover step, writes "step found" or "step verified"
// and goes on when a line arrives on standard input. "machine" writes this
// computer's id as reservations record it. "flock" holds an exclusive
// flock on the file (created 0600 when missing), as another copy of the
// Reading list's store does.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

// Reads standard input up to a line feed; false at its end.
bool awaitLine() {
    char c = 0;
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count <= 0) return false;
        if (c == '\n') return true;
    }
}

void awaitEnd() {
    while (awaitLine()) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace auren;
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "machine" && argc == 2) {
        say(ReadingReservationRecord::machineID());
        return 0;
    }
    if (argc != 3 || (mode != "directory" && mode != "reserve" && mode != "race" && mode != "flock")) {
        std::fprintf(stderr, "usage: reading_lock_probe directory|reserve|race|flock <path> | machine\n");
        return 2;
    }
    const std::string path = argv[2];
    if (mode == "flock") {
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (file < 0 || ::flock(file, LOCK_EX) != 0) {
            say("refused flock");
            return 1;
        }
        say("held " + std::to_string(::getpid()));
        awaitEnd();
        return 0;
    }
    const SystemEnv env = SystemEnv::system();
    ReadingOverrides overrides;
    if (mode == "race") {
        overrides.takeoverStep = [](ReadingTakeoverStep step) {
            say(step == ReadingTakeoverStep::found ? "step found" : "step verified");
            awaitLine();
        };
    }
    const ReadingOverrides::Scope bound(std::move(overrides));
    std::unique_ptr<ReadingDirectoryLock> lock;
    std::unique_ptr<ReadingOutputReservation> reservation;
    try {
        if (mode == "directory") lock = ReadingDirectoryLock::acquire(env, path);
        else reservation = ReadingOutputReservation::acquire(env, path);
        say("held " + std::to_string(::getpid()));
    } catch (const std::exception& error) {
        say(std::string("refused ") + error.what());
    }
    awaitEnd();
    return 0;
}
