// A recorder-like process guarded by a SignalStopController, for the tests
// that send it real signals. It prints "ready", then answers one line on
// standard output per command read from standard input:
//   ask          "stop=yes" or "stop=no"
//   signal       "signal=<number>" of the signal that asked the stop, or
//                "signal=none"
//   restore      restores the default handlers, then "restored"
//   notice TEXT  sets the interrupt notice to TEXT, then "noticed"
//   clear        sets no interrupt notice, then "cleared"
//   destroy      destroys the controller, then "destroyed"
//   write        writes to standard output (whose reader the test has closed),
//                then exits with 0 when the write failed with a broken pipe
// The controller tells its notice as the line "told: <notice>". With the
// argument "nohup" the probe starts as nohup starts a program: with hangups
// ignored. It exits with 0 when its input ends.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "AurenMeeting/Live/Control/SignalStopController.hpp"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "nohup") == 0) std::signal(SIGHUP, SIG_IGN);
    std::optional<auren::SignalStopController> stop;
    stop.emplace([](const std::string& line) { say("told: " + line); });
    say("ready");
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "ask") {
            say(stop->shouldStop() ? "stop=yes" : "stop=no");
        } else if (command == "signal") {
            const auto signal = stop->stopSignal();
            say("signal=" + (signal ? std::to_string(*signal) : std::string("none")));
        } else if (command == "restore") {
            stop->restoreDefaultHandlers();
            say("restored");
        } else if (command.starts_with("notice ")) {
            stop->setInterruptNotice(command.substr(7));
            say("noticed");
        } else if (command == "clear") {
            stop->setInterruptNotice(std::nullopt);
            say("cleared");
        } else if (command == "destroy") {
            stop.reset();
            say("destroyed");
        } else if (command == "write") {
            const char text[] = "into a closed pipe\n";
            const auto written = ::write(STDOUT_FILENO, text, sizeof text - 1);
            return written < 0 && errno == EPIPE ? 0 : 2;
        }
    }
    return 0;
}
