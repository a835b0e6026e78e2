#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/CoreSample.hpp"
#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenCore/Env/SystemCores.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"

// The engines on a computer that other programs keep busy: busy loops that
// start halfway through a decode on all but one of the cores the process may
// use, on the tiny Whisper model.

namespace auren {
namespace BusyNeighbourRealModelTests {

using testsupport::BusyLoops;
using testsupport::KeptToCores;
using testsupport::TemporaryFolder;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

struct TimedTranscript {
    std::vector<std::string> words;
    double cpuSeconds = 0;
    bool neighbourStarted = false;
    // The threads a lease of the decode's budget gets once it is done, the
    // loops still running (0: threads set by hand).
    int threadsLeftBeside = 0;
};

// The readings of the cores a budget takes: recorded from this machine's
// cores, or given again in the order recorded, so that a second decode
// leases the same threads at every span as the first one did whatever
// else this machine runs meanwhile.
class Readings {
public:
    CoreSampler recording() {
        CoreSampler cores = SystemCores::sampler();
        return {[this, sample = cores.sample] {
                    CoreSample reading = sample();
                    const MutexLock lock(mutex_);
                    kept_.push_back(reading);
                    return reading;
                },
                cores.pause};
    }
    CoreSampler replaying() {
        return {[this] {
                    const MutexLock lock(mutex_);
                    if (kept_.empty()) return CoreSample{};
                    const std::size_t index = std::min(next_++, kept_.size() - 1);
                    return kept_[index];
                },
                [](std::chrono::milliseconds) {}};
    }

private:
    Mutex mutex_;
    std::vector<CoreSample> kept_ AUREN_GUARDED_BY(mutex_);
    std::size_t next_ AUREN_GUARDED_BY(mutex_) = 0;
};

// The final transcript of `samples` on `threads` threads, or (0) as the tool
// makes it, its threads from a thread budget over `cores`; with `busy`,
// busy loops start on those cores once half of the audio is decoded.
TimedTranscript finalTranscript(const std::filesystem::path& model, const std::vector<float>& samples, int threads,
                                CoreSampler cores, const std::vector<int>& busy) {
    ThreadBudget budget(std::move(cores));
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = threads;
    settings.budget = &budget;
    WhisperTranscriber transcriber("tiny", std::make_unique<WhisperCppEngine>(model, settings));
    DeepTranscriptionRequest request;
    request.samples = samples;
    request.language = "en";
    BusyLoops neighbour;
    TimedTranscript timed;
    const double before = testsupport::processCpuSeconds();
    std::string heard;
    for (const DeepTranscribedSegment& segment : transcriber.transcribe(
             request,
             [&](double fraction) {
                 if (!busy.empty() && fraction >= 0.5 && !neighbour.running()) neighbour.start(busy);
             },
             {}))
        heard += segment.text + " ";
    timed.cpuSeconds = testsupport::processCpuSeconds() - before;
    timed.neighbourStarted = neighbour.running();
    if (threads <= 0 && neighbour.running()) timed.threadsLeftBeside = budget.take(0).threads();
    neighbour.stop();
    timed.words = testsupport::TwoVoiceMeeting::wordsOf(heard);
    return timed;
}

TEST(BusyNeighbourRealModel, AFinalTranscriptBesideBusyLoopsThatStartHalfwayCostsAboutItsCpuTimeAlone) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    const KeptToCores kept(4);
    if (kept.cores().size() < 2) GTEST_SKIP() << "one core: no core for a neighbour beside the decode";
    const std::vector<int> busy(kept.cores().begin() + 1, kept.cores().end());
    TemporaryFolder folder;
    const std::vector<float> samples = testsupport::spokenMeeting(folder.path(), 90.0);

    // On the budget the busy cores are seen at the next span, and the
    // decode alone is given the readings the decode beside the loops had,
    // so that both take the same threads for each span whatever else runs
    // here (other programs make the budget's choice, and with it the CPU
    // time, differ from one run to the next); on threads set by hand every
    // thread of the decode meets the loops from halfway on.
    //
    // The CPU time beside the loops may be at most `bound` times the time
    // alone. On threads set by hand each wait at ggml's barrier for a thread
    // whose core a loop holds spins a little before it sleeps: 1.2 to 1.4
    // times alone with nothing else running, 1.40 to 1.53 beside a busy loop
    // on every core (make test-busy), 1.58 beside a whole run of the suites;
    // a barrier that spins until the others come held such a decode for more
    // than 8 minutes instead of 20 s.
    const struct {
        const char* name;
        int threads;
        double bound;
    } cases[] = {{"on the thread budget", 0, 1.5},
                 {"on a thread for each core", static_cast<int>(kept.cores().size()), 2.0}};
    for (const auto& c : cases) {
        Readings readings;
        const TimedTranscript beside = finalTranscript(converted.path, samples, c.threads, readings.recording(), busy);
        const TimedTranscript alone = finalTranscript(converted.path, samples, c.threads, readings.replaying(), {});
        std::cout << c.name << ": CPU seconds alone " << alone.cpuSeconds << ", beside the loops " << beside.cpuSeconds
                  << "\n";
        ASSERT_TRUE(beside.neighbourStarted) << c.name << ": the loops start once half of the audio is decoded";
        ASSERT_GT(alone.words.size(), 50U) << c.name;
        // With all but one of its cores held by others, one is left.
        if (c.threads == 0) EXPECT_EQ(beside.threadsLeftBeside, 1) << c.name;
        // ggml's threads that wait for one another sleep instead of spinning
        // against the loops.
        EXPECT_LE(beside.cpuSeconds, c.bound * alone.cpuSeconds)
            << c.name << ": alone " << alone.cpuSeconds << " CPU-s, beside the loops " << beside.cpuSeconds << " CPU-s";
        // The same words, give or take a few where the threads differ.
        std::size_t same = 0;
        for (std::size_t index = 0; index < std::min(alone.words.size(), beside.words.size()); ++index)
            same += alone.words[index] == beside.words[index] ? 1 : 0;
        EXPECT_GE(static_cast<double>(same), 0.9 * static_cast<double>(alone.words.size())) << c.name;
    }
}

}  // namespace BusyNeighbourRealModelTests
}  // namespace auren
