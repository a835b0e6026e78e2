// The recorder's side of the control inbox alone, as fast as it can go: it
// polls the inbox of a session without pause and prints "took <id>" for each
// request it takes. When its standard input ends it polls once more, prints
// "done" and exits.
//   inbox_taker <session folder> <session ID>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "AurenMeeting/Live/Control/ControlInbox.hpp"

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

bool inputEnded() {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    char byte;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    auren::ControlInbox inbox(argv[1], argv[2], auren::SystemEnv::host());
    say("ready");
    for (bool last = false;;) {
        last = inputEnded();
        for (const auto& item : inbox.poll()) {
            if (const auto* request = std::get_if<auren::ControlRequest>(&item)) say("took " + request->id);
        }
        if (last) break;
    }
    say("done");
    return 0;
}
