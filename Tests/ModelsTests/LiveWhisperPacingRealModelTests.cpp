#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenCore/Env/SystemCores.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/LiveAnalyzedMeeting.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"

// The live Whisper transcript (tiny, real weights) of a meeting played in
// real time, as a capture hands it over, on a quiet computer and beside busy
// loops on every core it may use.

namespace auren {
namespace LiveWhisperPacingRealModelTests {

using testsupport::BusyLoops;
using testsupport::TemporaryFolder;
using testsupport::TwoVoiceMeeting;
namespace TestModelConversions = testsupport::TestModelConversions;

// A window decoder that notes where each window ended and what it took.
class NotedWindowDecoder final : public WhisperWindowDecoder {
public:
    explicit NotedWindowDecoder(std::unique_ptr<WhisperWindowDecoder> inner, std::shared_ptr<std::string> notes)
        : inner_(std::move(inner)), notes_(std::move(notes)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override {
        const auto began = std::chrono::steady_clock::now();
        std::vector<WhisperWindowWord> words = inner_->decode(window, token);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::ostringstream note;
        note.precision(3);
        note << " " << window.streamStart + static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate
             << "(" << took << ")";
        *notes_ += note.str();
        return words;
    }

private:
    std::unique_ptr<WhisperWindowDecoder> inner_;
    std::shared_ptr<std::string> notes_;
};

struct PacedRun {
    std::string text;
    std::string windows;  // each window's end and its decode's seconds
};

// The live analyzer of en-GB over `model`, fed `meeting` in 100 ms inputs as a
// capture hands them over (each once its audio has been said), decoding on
// the threads the process's budget grants, timed on the steady clock.
PacedRun pacedLiveText(const std::shared_ptr<const WhisperModelContext>& model, const TwoVoiceMeeting& meeting,
                       ThreadBudget& budget) {
    WhisperCppWindowSettings settings;
    settings.budget = &budget;
    // AUREN_PACED_THREADS: every decode on that many threads instead.
    if (const char* threads = std::getenv("AUREN_PACED_THREADS")) settings.threads = std::atoi(threads);
    WhisperAnalyzerTuning tuning;
    tuning.clock = [] { return std::chrono::steady_clock::now(); };
    auto notes = std::make_shared<std::string>();
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-GB", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::make_unique<NotedWindowDecoder>(std::make_unique<WhisperCppWindowDecoder>(model, settings), notes),
        tuning);
    const auto began = std::chrono::steady_clock::now();
    PacedRun run;
    run.text = testsupport::liveAnalyzedText(*analyzer, meeting, [&](std::size_t end) {
        // The capture hands audio over once it has been said (unless
        // AUREN_PACED_AT_ONCE is set: as fast as the analyzer takes it).
        if (std::getenv("AUREN_PACED_AT_ONCE") == nullptr)
            std::this_thread::sleep_until(began + std::chrono::microseconds(static_cast<long>(end) * 1000000 / 16000));
    });
    run.windows = *notes;
    return run;
}

// Off: a measurement. `AUREN_PACED_TURNS` turns (5 unless set, about 30 s;
// 25 make 2.5 minutes) played in real time `AUREN_PACED_RUNS` times (4 unless
// set) quiet and as many beside busy loops on every allowed core: each run's
// rate, its text and where its windows ended (and what their decodes took).
// On the five turns each run now reads the same rate (5.6 % quiet, 1.4 %
// beside the loops, where windows ended where an input did 2.8-20.8 % and
// 1.4-11.1 %); quiet and busy still differ, as whisper.cpp's words change with
// the threads a decode runs on (the budget's 4 quiet, 1 beside the loops):
// AUREN_PACED_THREADS=1 to 4 read 1.4, 2.8, 8.3 and 5.6 % on the five turns,
// 12.8, 12.6, 18.4 and 12.8 % on 25 (AUREN_PACED_AT_ONCE), quiet and busy
// alike.
TEST(LiveWhisperPacingRealModel, DISABLED_TheLiveTranscriptPlayedInRealTimeMeasuredOverRuns) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    const auto model = WhisperModelContext::load(converted.path);
    TemporaryFolder folder;
    const char* turns = std::getenv("AUREN_PACED_TURNS");
    const TwoVoiceMeeting meeting(folder.path(), turns != nullptr ? static_cast<std::size_t>(std::atoi(turns)) : 5, 1.0);
    ThreadBudget budget(SystemCores::sampler());
    const int runs = std::getenv("AUREN_PACED_RUNS") != nullptr ? std::atoi(std::getenv("AUREN_PACED_RUNS")) : 4;
    // AUREN_PACED_ONLY=quiet or busy: those runs alone.
    const char* only = std::getenv("AUREN_PACED_ONLY");
    for (const bool busy : {false, true}) {
        if (only != nullptr && std::string(only) != (busy ? "busy" : "quiet")) continue;
        for (int index = 0; index < runs; ++index) {
            BusyLoops loops;
            if (busy) loops.start(testsupport::allowedCores());
            const PacedRun run = pacedLiveText(model, meeting, budget);
            loops.stop();
            std::cout << (busy ? "busy" : "quiet") << " run " << index << ": WER "
                      << meeting.wordErrorRate(run.text) * 100 << " %\n  heard \"" << run.text
                      << "\"\n  windows" << run.windows << std::endl;
        }
    }
}

// Off: a measurement. One window of the five turns decoded on 1 to 8
// threads: whether the words and their times change with the threads.
TEST(LiveWhisperPacingRealModel, DISABLED_AWindowDecodedOnEachCountOfThreads) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    const auto model = WhisperModelContext::load(converted.path);
    TemporaryFolder folder;
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    for (const double seconds : {2.0, 3.0, 7.0, 13.0, 20.0}) {
        const std::vector<float> window(meeting.samples.begin(),
                                        meeting.samples.begin() + static_cast<std::ptrdiff_t>(seconds * 16000));
        for (const int threads : {1, 2, 3, 4, 8}) {
            WhisperCppWindowSettings settings;
            settings.threads = threads;
            WhisperCppWindowDecoder decoder(model, settings);
            const auto began = std::chrono::steady_clock::now();
            const auto words = decoder.decode({window, 0, "en", ""}, {});
            std::cout << seconds << " s on " << threads << " threads ("
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() << " s):";
            for (const auto& word : words) std::cout << word.text << "[" << word.start << "-" << word.end << "]";
            std::cout << "\n";
        }
    }
}

}  // namespace LiveWhisperPacingRealModelTests
}  // namespace auren
