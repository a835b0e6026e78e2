// The child of the launch tests. Its arguments are steps, run in order:
//   report          prints one JSON line: its open descriptors and what
//                   each names, whether it leads its session, its blocked
//                   and ignored signals, AUREN_RECORDER_PARENT and its
//                   arguments
//   out:TEXT        prints TEXT and a line feed on standard output
//   err:TEXT        the same on standard error
//   errbytes:N      prints N bytes of lines of "e" on standard error
//   args-err        prints its arguments, joined by spaces, on standard error
//   args-to:PATH    writes its arguments to PATH, one a line
//   touch:PATH      creates PATH (tells the test it got that far)
//   await:PATH      waits until PATH exists
//   progress:FOLDER:MESSAGE
//                   writes FOLDER's postprocess.json: running, with a
//                   progress whose message is MESSAGE
//   final:FOLDER    writes FOLDER's postprocess.json: succeeded
//   record:ID       prints a succeeded post-processing record of session ID
//   wait            waits for a signal (for ever)
//   exit:N          exits with N
// It exits with 0 after the last step. Started with the tool's command lines
// ("record start ...", "session diarize ..."), it takes its steps from the
// variable LAUNCH_PROBE_STEPS (separated by "|") instead.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace {

using nlohmann::json;

void writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const auto count = ::write(fd, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

std::vector<int> openDescriptors() {
    std::vector<int> descriptors;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return descriptors;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) descriptors.push_back(fd);
    }
    ::closedir(folder);
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

json report(const std::vector<std::string>& arguments) {
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    json blockedList = json::array();
    json ignoredList = json::array();
    for (int signal = 1; signal < SIGRTMIN; ++signal) {
        if (::sigismember(&blocked, signal) == 1) blockedList.push_back(signal);
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) ignoredList.push_back(signal);
    }
    const char* parent = std::getenv("AUREN_RECORDER_PARENT");
    const auto descriptors = openDescriptors();
    json targets = json::object();
    for (const int fd : descriptors) {
        std::error_code error;
        targets[std::to_string(fd)] = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    }
    return {{"descriptors", descriptors},
            {"targets", targets},
            {"sessionLeader", ::getsid(0) == ::getpid()},
            {"blocked", blockedList},
            {"ignored", ignoredList},
            {"parent", parent != nullptr ? json(parent) : json(nullptr)},
            {"arguments", arguments}};
}

auren::PostProcessingRecord record(const std::string& sessionID, auren::PostProcessingState state) {
    auren::PostProcessingRecord value;
    value.sessionID = sessionID;
    value.state = std::move(state);
    value.pid = static_cast<std::int32_t>(::getpid());
    value.startedAt = auren::dateFromUnixSeconds(1'700'000'000);
    value.updatedAt = auren::dateFromUnixSeconds(1'700'000'060);
    value.message = "Labelled by the probe.";
    return value;
}

std::string sessionIDOf(const std::filesystem::path& folder) {
    return auren::SessionPaths::stem(folder.filename().string());
}

// "a:b:c" after the step's name, split at the first colon.
std::pair<std::string, std::string> splitOnce(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return {text, ""};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> steps = arguments;
    if (!arguments.empty() && (arguments.front() == "session" || arguments.front() == "record")) {
        steps.clear();
        std::istringstream list(std::getenv("LAUNCH_PROBE_STEPS") != nullptr ? std::getenv("LAUNCH_PROBE_STEPS") : "");
        for (std::string step; std::getline(list, step, '|');) {
            if (!step.empty()) steps.push_back(step);
        }
    }
    for (const auto& step : steps) {
        const auto [name, rest] = splitOnce(step);
        if (name == "report") {
            writeLine(STDOUT_FILENO, report(arguments).dump());
        } else if (name == "out") {
            writeLine(STDOUT_FILENO, rest);
        } else if (name == "err") {
            writeLine(STDERR_FILENO, rest);
        } else if (name == "errbytes") {
            const std::size_t count = std::strtoul(rest.c_str(), nullptr, 10);
            std::string bytes;
            for (std::size_t i = 0; i < count; ++i) bytes += (i % 100 == 99) ? '\n' : 'e';
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        } else if (name == "args-err") {
            std::string line;
            for (const auto& argument : arguments) line += (line.empty() ? "" : " ") + argument;
            writeLine(STDERR_FILENO, line);
        } else if (name == "args-to") {
            std::string lines;
            for (const auto& argument : arguments) lines += argument + "\n";
            auren::AtomicFile::write(lines, rest, 0600, auren::SystemEnv::host());
        } else if (name == "touch") {
            auren::AtomicFile::write("", rest, 0600, auren::SystemEnv::host());
        } else if (name == "await") {
            while (!std::filesystem::exists(rest)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (name == "progress") {
            const auto [folder, message] = splitOnce(rest);
            auto value = record(sessionIDOf(folder), auren::PostProcessingState::running);
            value.progress = auren::PostProcessingProgress{auren::PostProcessingStage::diarize, std::nullopt, 0.5,
                                                           message};
            auren::AtomicFile::writeJSON(value, auren::SessionPaths::postprocess(folder), 0600,
                                         auren::SystemEnv::host());
        } else if (name == "final") {
            auren::AtomicFile::writeJSON(record(sessionIDOf(rest), auren::PostProcessingState::succeeded),
                                         auren::SessionPaths::postprocess(rest), 0600, auren::SystemEnv::host());
        } else if (name == "record") {
            writeLine(STDOUT_FILENO, auren::AurenJSON::encode(record(rest, auren::PostProcessingState::succeeded), false));
        } else if (name == "wait") {
            for (;;) ::pause();
        } else if (name == "exit") {
            return std::atoi(rest.c_str());
        } else {
            writeLine(STDERR_FILENO, "unknown step " + step);
            return 64;
        }
    }
    return 0;
}
