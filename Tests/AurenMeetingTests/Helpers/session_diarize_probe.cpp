// The child of the session diarize tests: runs the command body on a session
// after a recording, with the processing lease inherited as descriptor 3, a
// scripted diarizer (two speakers taking turns on every track) and no
// language, word-fix or people dependencies.
//   session_diarize_probe <session>
// Prints "exit <code>" and the summary on two lines, or "error <message>"
// when the run failed; exits with 0 either way (2 for a bad call).
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"

namespace {

void say(const std::string& text) {
    const std::string line = text + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const auto count = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace auren;
    const DiarizerOutput turns = FakeDiarizer::alternating({"A", "B"}, 1.0, 2.0, 8);
    auto diarizer =
        std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{{"mic", turns}, {"system", turns}},
                                       FakeDiarizer::fakeInfo(), std::nullopt);
    SessionDiarizeCommand::Request request;
    request.session = argv[1];
    request.afterRecording = true;
    request.leaseDescriptor = 3;
    try {
        const SessionDiarizeCommand::Outcome outcome = SessionDiarizeCommand::run(
            request,
            {.diarizer = diarizer,
             .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
             .workers = WorkerPool::current(),
             .env = SystemEnv::host()},
            [](const PostProcessingProgress&) {});
        say("exit " + std::to_string(outcome.exitCode));
        say(outcome.summary);
    } catch (const std::exception& error) {
        say(std::string("error ") + error.what());
    }
    return 0;
}
