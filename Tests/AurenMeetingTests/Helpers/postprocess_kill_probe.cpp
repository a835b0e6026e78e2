// The child of the interrupted post-processing tests: runs the post-processing
// pipeline on a finished meeting, as a recorder does after it stopped, and
// kills itself with SIGKILL at one change the file layer makes (a folder
// changed or flushed, a file flushed) in the run's environment, counted from
// 0 across every thread.
//   postprocess_kill_probe <session> <people folder> <change to die at, -1: none>
// A run that ends prints "changes <count>" and "state <state>" on two lines,
// or "error <message>"; exits with 0 then (2 for a bad call).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/FileHooksEnv.hpp"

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
    if (argc != 4) return 2;
    using namespace auren;
    const std::filesystem::path session = argv[1];
    const std::int64_t dieAt = std::stoll(argv[3]);

    std::atomic<std::int64_t> changes{0};
    FaultPlan plan;
    plan.observe([&](const FaultPlan::Event&) {
        if (changes.fetch_add(1) == dieAt) ::raise(SIGKILL);
    });
    FileHooks hooks;
    hooks.faultPlan = &plan;
    const SystemEnv env = testsupport::envWithHooks(hooks);
    const auto people = std::make_shared<SpeakerProfileStore>(std::filesystem::path(argv[2]), env);

    const DiarizerOutput turns = FakeDiarizer::alternating({"A", "B"}, 1.0, 2.0, 8);
    auto diarizer =
        std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{{"mic", turns}, {"system", turns}},
                                       FakeDiarizer::fakeInfo(), std::nullopt);
    const MeetingPostProcessor processor(
        {.diarizer = diarizer,
         .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .profiles = people,
         .workers = WorkerPool::current(),
         .env = env},
        PostProcessingOptions{});

    try {
        const PostProcessingRecord record = processor.run(session, nullptr, [](const PostProcessingProgress&) {});
        say("changes " + std::to_string(changes.load()));
        say("state " + record.state.rawValue);
    } catch (const std::exception& error) {
        say(std::string("error ") + error.what());
    }
    return 0;
}
