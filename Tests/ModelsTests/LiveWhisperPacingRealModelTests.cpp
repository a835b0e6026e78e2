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
#include "Support/TimedWindowDecoder.hpp"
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
using testsupport::TimedWindowDecoder;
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

// The live text of `meeting` where the decodes take `seconds` in turn, the
// capture handing each 100 ms input over once its audio has been said, on
// the analyzer's own clock: the windows a run whose decodes took those times
// decoded, whatever the computer running it.
std::string replayedLiveText(const std::shared_ptr<const WhisperModelContext>& model, const TwoVoiceMeeting& meeting,
                             std::vector<double> seconds) {
    using Clock = std::chrono::steady_clock;
    auto now = std::make_shared<Clock::time_point>();
    // The decodes' seconds in turn, 0.2 s once they run out.
    auto decodeSeconds = [seconds = std::move(seconds), next = std::size_t{0}]() mutable {
        return next < seconds.size() ? seconds[next++] : 0.2;
    };
    WhisperCppWindowSettings settings;
    settings.threads = 2;
    WhisperAnalyzerTuning tuning;
    tuning.clock = [now] { return *now; };
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-GB", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::make_unique<TimedWindowDecoder>(std::make_unique<WhisperCppWindowDecoder>(model, settings),
                                             std::move(decodeSeconds), now),
        tuning);
    return testsupport::liveAnalyzedText(*analyzer, meeting, [&](std::size_t end) {
        const auto said = std::chrono::duration<double>(static_cast<double>(end) / WhisperAnalyzer::sampleRate);
        *now = std::max(*now, Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(said));
    });
}

// Tiny's converted weights, loaded with whisper.cpp's log off, and a folder
// for the meeting's speech.
class LiveWhisperPacingRealModel : public ::testing::Test {
protected:
    void SetUp() override {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        AUREN_REQUIRE_TEST_MODEL(converted, models_.converted(TestModelConversions::whisperTiny("q8_0")));
        model = WhisperModelContext::load(converted.path);
    }

    std::shared_ptr<const WhisperModelContext> model;
    TemporaryFolder folder;

private:
    testsupport::TestModels models_;
};

// The five turns played in real time on two of the process's cores, once
// quiet and once beside a busy loop on each: the live text beside the loops
// mishears no more than 3 points more of the words than the quiet one (with
// the windows on the stream's own steps and the decodes the same on any
// count of threads, both read the same words here; before, 1.4 % and 5.6 %).
TEST_F(LiveWhisperPacingRealModel, BesideBusyLoopsTheLiveTextReadsAsItDoesQuiet) {
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    const testsupport::KeptToCores kept(2);
    ThreadBudget budget(SystemCores::sampler());
    const PacedRun quiet = pacedLiveText(model, meeting, budget);
    PacedRun busy;
    {
        const BusyLoops loops(kept.cores());
        busy = pacedLiveText(model, meeting, budget);
    }
    const double quietRate = meeting.wordErrorRate(quiet.text);
    const double busyRate = meeting.wordErrorRate(busy.text);
    std::cout << "quiet: WER " << quietRate * 100 << " %, windows" << quiet.windows << "\nbusy: WER " << busyRate * 100
              << " %, windows" << busy.windows << std::endl;
    EXPECT_LE(quietRate, 0.3) << quiet.text;
    EXPECT_LE(busyRate, quietRate + 0.03) << "quiet heard \"" << quiet.text << "\"\nbusy heard \"" << busy.text << "\"";
}

// The five turns decoded as runs beside busy loops that doubled the load on
// the two cores decoded them (each decode's seconds as those runs took
// them): a few slow decodes in a row, after which a window takes in six
// seconds of new audio at once, mishear at most one word more than decodes
// of 0.2 s every time do.
// Before, the decodes that followed such a window began with a mark and
// lost the word after the settled audio ("started on the first version",
// 8.3 % where the quiet decodes read 4.2 %), and the last decode, its window
// mostly after the last turn, wrote words into no time over the silence
// there ("... than expected. The team has been the first and the last",
// 18.1 %).
TEST_F(LiveWhisperPacingRealModel, DecodesAsSlowAsBesideDoubledBusyLoopsReadAsQuickOnes) {
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    const double quickRate = meeting.wordErrorRate(replayedLiveText(model, meeting, {}));
    EXPECT_LE(quickRate, 0.3);
    const std::vector<std::vector<double>> loadedRuns = {
        {0.345, 3.36, 0.705, 0.796, 0.502, 0.901, 2.97, 0.834, 0.937, 0.578, 0.599, 0.663, 0.863, 0.576, 3.18, 3.16,
         1.33, 3.69, 4, 3.19},
        {0.232, 2.8, 0.567, 0.58, 0.457, 0.803, 2.52, 0.762, 0.819, 0.524, 0.538, 0.603, 0.823, 0.525, 2.8, 2.89,
         0.679, 0.438, 2.6, 1.53, 1.18, 0.643, 0.525, 2.38, 2.65},
    };
    for (std::size_t run = 0; run < loadedRuns.size(); ++run) {
        const std::string text = replayedLiveText(model, meeting, loadedRuns[run]);
        const double oneWord = 1.0 / static_cast<double>(meeting.words.size());
        EXPECT_LE(meeting.wordErrorRate(text), quickRate + oneWord + 1e-9)
            << "run " << run << " heard \"" << text << "\"";
    }
}

// Off: a measurement. `AUREN_PACED_TURNS` turns (5 unless set, about 30 s;
// 25 make 2.5 minutes) played in real time `AUREN_PACED_RUNS` times (4 unless
// set) quiet and as many beside busy loops on every allowed core: each run's
// rate, its text and where its windows ended (and what their decodes took).
// On the five turns every run, quiet or beside the loops, now reads 4.2 %
// (where windows ended where an input did, 2.8-20.8 % quiet and 1.4-11.1 %
// busy; on the stream's steps with decodes that changed with their threads,
// 5.6 % quiet and 1.4 % busy).
TEST_F(LiveWhisperPacingRealModel, DISABLED_TheLiveTranscriptPlayedInRealTimeMeasuredOverRuns) {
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

// A window of the five turns decoded on 1 to 4 threads: the same words, times
// and probabilities on each count, so that the live text does not change
// with how busy the computer is. Before, the engines' ggml split a decoded
// token's attention to the audio into one run of keys per thread and
// whisper.cpp's spectrogram rounded by its buffers' addresses: a 3 s window
// on 4 threads came back as "your good morning everyone…" over and over,
// and windows of 5 s or more with other times or words on each count.
TEST_F(LiveWhisperPacingRealModel, AWindowComesBackTheSameOnEveryCountOfThreads) {
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    const auto describe = [](const std::vector<WhisperWindowWord>& words) {
        std::ostringstream text;
        for (const auto& word : words) text << word.text << "[" << word.start << "-" << word.end << " " << word.probability << "] ";
        return text.str();
    };
    for (const double seconds : {3.0, 7.0, 13.0, 20.0}) {
        const std::vector<float> window(meeting.samples.begin(),
                                        meeting.samples.begin() + static_cast<std::ptrdiff_t>(seconds * 16000));
        std::optional<std::vector<WhisperWindowWord>> onOne;
        for (const int threads : {1, 2, 3, 4}) {
            WhisperCppWindowSettings settings;
            settings.threads = threads;
            WhisperCppWindowDecoder decoder(model, settings);
            const auto words = decoder.decode({window, 0, "en", ""}, {});
            if (!onOne) {
                EXPECT_FALSE(words.empty()) << seconds << " s";
                onOne = words;
                continue;
            }
            EXPECT_EQ(words, *onOne) << seconds << " s on " << threads << " threads: " << describe(words)
                                     << "\n  on 1 thread: " << describe(*onOne);
        }
    }
}

}  // namespace LiveWhisperPacingRealModelTests
}  // namespace auren
