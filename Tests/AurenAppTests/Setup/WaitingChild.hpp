#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren::apptests {

// A shell that runs until the test closes its standard input (`end`), with
// `arguments` after its script as its $0, $1, …: a process of known id whose
// end the test decides.
struct WaitingChild {
    int pid = -1;
    int input = -1;

    explicit WaitingChild(std::vector<std::string> arguments = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> all{"-c", "read line"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        pid = ProcessSpawner::spawnProgram(
            ProcessSpawner::Request{.executable = "/bin/sh", .arguments = all, .standardInput = fds[0]});
        ::close(fds[0]);
        input = fds[1];
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;
    void end() {
        if (input >= 0) ::close(input);
        input = -1;
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~WaitingChild() {
        if (pid > 0) ::kill(pid, SIGKILL);
        end();
    }
};

}  // namespace auren::apptests
