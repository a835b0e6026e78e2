// A recorder-like process guarded by a SignalStopController, for the tests
// that send it real signals. It prints "ready", then answers one line on
// standard output per command read from standard input:
//   ask      "stop=yes" or "stop=no"
//   restore  restores the default handlers, then "restored"
//   write    writes to standard output (whose reader the test has closed),
//            then exits with 0 when the write failed with a broken pipe
// It exits with 0 when its input ends.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "AurenMeeting/Control/SignalStopController.hpp"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main() {
    auren::SignalStopController stop;
    say("ready");
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "ask") {
            say(stop.shouldStop() ? "stop=yes" : "stop=no");
        } else if (command == "restore") {
            stop.restoreDefaultHandlers();
            say("restored");
        } else if (command == "write") {
            const char text[] = "into a closed pipe\n";
            const auto written = ::write(STDOUT_FILENO, text, sizeof text - 1);
            return written < 0 && errno == EPIPE ? 0 : 2;
        }
    }
    return 0;
}
