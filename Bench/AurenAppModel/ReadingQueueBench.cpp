// A ten-minute Markdown text (2,100 words in five chapters) made into an
// audio book with espeak-ng through the Reading list's queue, as the app
// makes it (the list saved, the parts rendered and joined by the
// controller's work queue), beside `murmel read` of the same file with the
// same voice, a process of its own (target: ours within 1.1x).
//
// Both sides run the whole making; the bound's process start and its
// dynamic loading are part of its figure, as the user waits for them too.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenAppModel/Reading/ReadingPreferences.hpp"
#include "AurenAppModel/Reading/ReadingRenderers.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace {

namespace fs = std::filesystem;

// Each chapter runs through the 30-entry word list a whole 14 times (420 / 30), so the chapters
// carry the same words; 5 x 420 gives the 2,100 words.
constexpr int chapters = 5;
constexpr int wordsPerChapter = 420;

// Owns one folder for one iteration. Copying is deleted because two owners would both remove the
// same path.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "auren-reading-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be a mutable
        // string and is taken as the path only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path path;
};

// Plain prose of ordinary words, a heading before each chapter.
void writeText(const fs::path& file) {
    static const std::vector<std::string> words{
        "the",   "river", "ran",    "past",  "a",      "quiet", "town",  "where", "people", "walked",
        "slowly", "in",   "the",    "early", "light",  "and",   "spoke", "about", "their",  "plans",
        "for",   "the",   "coming", "days",  "while",  "birds", "sang",  "above", "green",  "fields"};
    std::ofstream out(file);
    std::size_t next = 0;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        out << "# Chapter " << chapter << "\n\n";
        for (int word = 0; word < wordsPerChapter; ++word) {
            // The index runs on across chapters and wraps at the end of the list.
            out << words[next++ % words.size()];
            // Words 14, 28, 42 and so on end a sentence. As 70 is a multiple of 14, the blank line
            // that makes a new Markdown paragraph comes right after a full stop, six times in a
            // chapter.
            out << ((word + 1) % 14 == 0 ? ".\n" : " ");
            if ((word + 1) % 70 == 0) out << "\n";
        }
        out << ".\n\n";
    }
}

// Takes the first listed espeak-ng voice whose language starts with "en", such as "en" or "en-GB".
// Both benchmarks pick their voice here, before their loops, so the search is in neither figure.
std::string espeakEnglish() {
    using namespace auren;
    const NativeSpeechRenderer system({}, NativeSpeechRenderer::Services::system(SystemEnv::system()));
    for (const VoiceDescriptor& voice : system.voices()) {
        if (voice.id.starts_with("espeak-ng:") && voice.language.starts_with("en")) return voice.id;
    }
    throw std::runtime_error("no English espeak-ng voice");
}

// Each iteration builds a new controller over an empty home and waits for it to settle. Only then
// does it time the work from adding the file to the end of the reading. This thread plays the
// app's main thread by running the manual executor itself.
void BM_ReadingQueueTenMinutesOurs(benchmark::State& state) {
    using namespace auren;
    const std::string voice = espeakEnglish();
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the workers, the executor and the controller, so the folder is removed
        // after they are gone.
        ScratchFolder home;
        writeText(home.path / "Notes.md");
        WorkerPool workers(4, "reading-bench");
        auto main = std::make_shared<ManualExecutor>(workers);
        ReadingController::Request request{
            .main = main,
            .support = (home.path / "support").string(),
            .preferences = ReadingPreferences(ReadingPreferences::Request{
                .defaults = UserDefaults(home.path / "config", SystemEnv::system()),
                .home = home.path.string(),
                .musicFolder = [] { return std::optional<std::string>(); },
            }),
            .env = SystemEnv::host(),
        };
        // Home and data folder lie in the scratch folder, as they do for the bound's child
        // process.
        request.environment = {{"HOME", home.path.string()}, {"XDG_DATA_HOME", (home.path / "data").string()}};
        request.renderer = ReadingRenderers::make([] { return PronunciationList(); }, nullptr, SystemEnv::system());
        // No natural voice packs are reported as installed, whatever the machine holds.
        request.installedNaturalVoices = [] { return std::set<NaturalVoicePack>{}; };
        auto controller = ReadingController::make(std::move(request));
        bool ended = false;
        // Set before start(), so that no ending can come before the flag is listened for.
        controller->onEnded = [&](const UUID&) { ended = true; };
        controller->start();
        // Runs the main executor's work until the condition holds, sleeping 1 ms between rounds
        // while other threads are busy. The second check saves the sleep when the round just run
        // met the condition. There is no time limit: a condition that never comes true keeps it
        // here.
        const auto pump = [&](const std::function<bool()>& done) {
            while (!done()) {
                main->runUntilIdle();
                if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        // Loading the list and checking its files belong to the app's start, so they end before
        // the clock runs.
        pump([&] { return controller->listLoaded() && !controller->fileChecks().isChecking(); });
        state.ResumeTiming();

        LaunchedTask<UUID> added =
            launch(std::shared_ptr<Executor>(main),
                   controller->add(ReadingSource::file((home.path / "Notes.md").string()), voice, 1.0, std::nullopt));
        // Both conditions are needed: the finished task holds the new entry's id, read below,
        // while the flag tells that the reading itself has ended.
        pump([&] { return added.isFinished() && ended; });

        state.PauseTiming();
        const std::optional<ReadingEntry> made = controller->entry(added.get());
        // An ending alone does not prove success, so the entry must also be done and name an
        // output. SkipWithError does not leave the loop body, and the clean-up below still runs.
        if (!made || made->state != ReadingEntry::State::done || !made->output) {
            state.SkipWithError(made && made->message ? made->message->c_str() : "the reading was not made");
        }
        // Waits until the last list write issued has been applied, so no save is pending when the
        // folder is removed.
        pump([&] { return controller->writes().appliedSequence() == controller->writes().writeSequence(); });
        // The controller goes first, then the executor runs whatever its release left queued,
        // while the locals its callbacks refer to still exist.
        controller.reset();
        main->runUntilIdle();
        state.ResumeTiming();
    }
}
// Real time is measured because the work is spread over worker threads, which this thread's CPU
// time would miss.
BENCHMARK(BM_ReadingQueueTenMinutesOurs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_ReadingQueueTenMinutesBoundMurmelRead(benchmark::State& state) {
    const std::string voice = espeakEnglish();
    const std::string murmel = std::string(AUREN_TEST_HELPERS_DIR) + "/murmel";
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder home;
        writeText(home.path / "Notes.md");
        const std::string output = (home.path / "Notes.m4a").string();
        // putenv keeps the pointer it is given instead of copying, so these strings are built
        // before the fork and stay alive in the child until exec.
        const std::string homeVariable = "HOME=" + home.path.string();
        const std::string dataVariable = "XDG_DATA_HOME=" + (home.path / "data").string();
        const std::string configVariable = "XDG_CONFIG_HOME=" + (home.path / "config").string();
        state.ResumeTiming();

        // The clock already runs here, so the fork, the exec and the child's loading all count.
        const pid_t child = ::fork();
        if (child == 0) {
            ::putenv(const_cast<char*>(homeVariable.c_str()));
            ::putenv(const_cast<char*>(dataVariable.c_str()));
            ::putenv(const_cast<char*>(configVariable.c_str()));
            // The printed path is not the benchmark's output.
            const int null = ::open("/dev/null", O_WRONLY);
            // Should /dev/null not open, the child simply keeps the benchmark's standard output.
            if (null >= 0) ::dup2(null, STDOUT_FILENO);
            const std::string text = (home.path / "Notes.md").string();
            ::execl(murmel.c_str(), "murmel", "read", "--voice", voice.c_str(), "--output", output.c_str(),
                    text.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);

        state.PauseTiming();
        // A child that could not exec leaves with 127 and so fails here like any other non-zero
        // status. One ended by a signal fails WIFEXITED, and a clean exit without the output file
        // fails too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(output)) {
            state.SkipWithError("murmel read failed");
        }
        // The timer must be running when the loop comes round, since the library stops it itself
        // after the last iteration.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadingQueueTenMinutesBoundMurmelRead)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
