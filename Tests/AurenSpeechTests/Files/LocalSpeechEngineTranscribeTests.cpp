/*
 * Runs whole transcriptions, from a location to a Transcript. Most tests use the fake platform:
 * prepareAnalyzer scripts the analyzer as the engine makes it, and onAnalyze then pushes results
 * or throws while the engine has the file analysed. Two tests use the live recognizer instead and
 * need a working en-US model. The spoken files are made once, shared by the tests and must not be
 * changed by them.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "FakeSpeechPlatform.hpp"
#include "SpeechTestSupport.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace LocalSpeechEngineTranscribeTests {

using testsupport::thrownMessage;
using namespace std::chrono_literals;
using testsupport::FakeAnalyzer;
using testsupport::FakeEngine;
using testsupport::FakePlatformState;

// Sets an environment variable for the scope of a test.
class EnvironmentScope {
public:
    // A null value unsets the variable, which differs from setting it to an empty string. Only the
    // pointer to the name is kept, so the name must outlive the scope, as a literal does.
    EnvironmentScope(const char* name, const char* value) : name_(name) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Leaves the variable unset, whatever it held before the scope.
    ~EnvironmentScope() { ::unsetenv(name_); }

private:
    const char* name_;
};

// The test sentence as WAV and M4A, made once.
struct SpokenFiles {
    // Must come before the two paths, whose initializers use it.
    testsupport::TemporaryFolder folder;
    std::filesystem::path wav = folder / "sentence.wav";
    std::filesystem::path m4a = folder / "sentence.m4a";
    SpokenFiles() {
        // The WAV has to exist first, because the M4A is encoded from it; both therefore hold the
        // same speech.
        testsupport::writeSpeech(wav, testsupport::testSentence);
        testsupport::writeM4A(wav, m4a);
    }
};

const SpokenFiles& spokenFiles() {
    // Built at the first call, so a run of tests without audio does not pay for it, and the folder
    // lives until the process ends.
    static const SpokenFiles files;
    return files;
}

TEST(LocalSpeechEngineTranscribe, AWebAddressFailsBeforeAnythingIsAsked) {
    FakeEngine fake;
    EXPECT_EQ(thrownMessage([&] {
                  fake.engine.transcribe("https://example.com/talk.m4a", "en-US", SpeechBackend::speech, nullptr);
              }),
              "Transcription needs a local audio file.");
    // No status request means that the address was refused before the engine looked at the model's
    // assets.
    EXPECT_EQ(fake.state->statusRequests, 0);
}

TEST(LocalSpeechEngineTranscribe, FailuresComeBeforeOrAfterTheCleanUpButNeverAsATranscript) {
    FakeEngine fake;
    // An unreadable file is refused before any analyzer exists.
    EXPECT_EQ(thrownMessage([&] {
                  fake.engine.transcribe(spokenFiles().folder.path() / "missing.wav", "en-US", SpeechBackend::speech,
                                         nullptr);
              }),
              "Cannot read the audio file missing.wav: No such file or directory.");
    EXPECT_EQ(fake.state->lastAnalyzer(), nullptr);

    // A cancelled caller: the analyzer and the result task are cancelled.
    std::stop_source cancelled;
    // Runs inside makeAnalyzer, so the stop always falls at the same point: after the analyzer
    // exists and before it is given the file.
    fake.state->prepareAnalyzer = [&](FakeAnalyzer&) { cancelled.request_stop(); };
    EXPECT_EQ(thrownMessage([&] {
                  fake.engine.transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr,
                                         cancelled.get_token());
              }),
              "cancelled");
    EXPECT_GE(fake.state->lastAnalyzer()->cancellations(), 1);
    // Cancelling and finalizing are alternative endings; a cancelled transcription must not also
    // wait for the end of input.
    EXPECT_EQ(fake.state->lastAnalyzer()->finalizations(), 0);

    // An analyzer error after some results.
    fake.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) {
        analyzer.onAnalyze = [&analyzer](AudioFileDecoder&, std::stop_token) {
            // A final result is already queued when the analyzer throws. The error must still
            // reach the caller, not a transcript holding only "partial".
            analyzer.results.push(SpeechResult{{{{"partial", TimeRange{0, 1}, std::nullopt}}}, {0, 1}, 1, true});
            throw AurenError::io("The live recognizer failed while analysing audio.");
        };
    };
    EXPECT_EQ(thrownMessage([&] { fake.engine.transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr); }),
              "The live recognizer failed while analysing audio.");
    EXPECT_GE(fake.state->lastAnalyzer()->cancellations(), 1);
}

TEST(LocalSpeechEngineTranscribe, TheTranscriptKeepsTheLocaleAsPassedAndTheFilesPathAndIsDatedByTheEnv) {
    // The extra 250 ms shows that createdAt keeps fractions of a second.
    const Date transcribedAt = dateFromUnixSeconds(1'760'000'000) + 250ms;
    FakeEngine fake(5s, testsupport::wallClockAt(transcribedAt));
    fake.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) {
        analyzer.onAnalyze = [&analyzer](AudioFileDecoder&, std::stop_token) {
            // Pushed out of time order: the volatile result for seconds 2 to 3 comes before the
            // final one for 0 to 1. The transcript must put "first" ahead of "later".
            analyzer.results.push(SpeechResult{{{{"later", TimeRange{2, 3}, std::nullopt}}}, {2, 3}, 0, false});
            // No final result ever replaces "later", so it survives only by being promoted once
            // the results end.
            analyzer.results.push(SpeechResult{{{{"first", TimeRange{0, 1}, 0.5}}}, {0, 1}, 1, true});
        };
    };
    std::vector<TranscriptUpdate> updates;
    // The location is passed as a file URL but the source is expected as a plain path, while the
    // locale keeps the caller's spelling, en_us.
    const Transcript transcript =
        fake.engine.transcribe("file://" + spokenFiles().wav.string(), "en_us", SpeechBackend::speech,
                               [&](const TranscriptUpdate& update) { updates.push_back(update); });
    EXPECT_EQ(transcript.schemaVersion, 1);
    EXPECT_EQ(transcript.id.size(), 36u);
    EXPECT_EQ(transcript.createdAt, transcribedAt);
    EXPECT_EQ(transcript.source, spokenFiles().wav.string());
    EXPECT_EQ(transcript.locale, "en_us");
    EXPECT_EQ(transcript.backend, SpeechBackend::speech);
    ASSERT_EQ(transcript.segments.size(), 2u);
    EXPECT_EQ(transcript.segments[0].text, "first");
    EXPECT_EQ(transcript.segments[1].text, "later");
    EXPECT_EQ(updates.size(), 3u);  // later (volatile), first, later promoted at the end
    // Passes only if all four optional fields are empty; engine is empty because this analyzer has
    // no engineName.
    EXPECT_FALSE(transcript.languages || transcript.fixedFrom || transcript.liveCorrectedFrom || transcript.engine);
}

TEST(LocalSpeechEngineTranscribe, TheTranscriptNamesTheModelAnAnalyzerSaysItRunsOn) {
    FakeEngine fake;
    fake.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) { analyzer.engineName = "Whisper base"; };
    EXPECT_EQ(fake.engine.transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr).engine,
              "Whisper base");
}

// The real recognizer on the same speech in two containers.
TEST(LocalSpeechEngineTranscribe, AnM4AAndAWAVOfTheSameSpeechGiveTheSameWords) {
    const auto engine = LocalSpeechEngine::live();
    const Transcript fromWAV = engine->transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr);
    const Transcript fromM4A = engine->transcribe(spokenFiles().m4a, "en-US", SpeechBackend::speech, nullptr);
    // Recognition need not be perfect: an overlap of 0.6 with the spoken sentence is enough. The
    // two containers, however, must agree with each other word for word.
    EXPECT_GE(testsupport::wordOverlap(testsupport::testSentence, fromWAV.text()), 0.6) << fromWAV.text();
    EXPECT_EQ(testsupport::wordsOf(fromM4A.text()), testsupport::wordsOf(fromWAV.text()))
        << fromWAV.text() << " / " << fromM4A.text();
    for (const Transcript* transcript : {&fromWAV, &fromM4A}) {
        // Starts again for each transcript but carries over from segment to segment, so words may
        // not overlap across a segment border either. The 1e-9 allows for rounding where one word
        // starts as the last one ends.
        double previous = 0;
        for (const auto& segment : transcript->segments)
            for (const auto& word : segment.words) {
                EXPECT_GE(word.start, previous - 1e-9);
                previous = word.end;
            }
    }
}

TEST(LocalSpeechEngineTranscribe, TheProbePrintsOneLineOfCountersOnlyWhenAskedFor) {
    FakeEngine fake;
    // Only the exact text "1" turns the probe on. The cast gives all entries one type; a bare
    // nullptr beside the literals would not compile.
    for (const char* value : {static_cast<const char*>(nullptr), "true", "01", ""}) {
        EnvironmentScope probe("AUREN_SPEECH_PROBE", value);
        testing::internal::CaptureStderr();
        fake.engine.transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (value ? value : "unset");
    }

    // Made before the capture starts, so anything written while the engine is set up stays out of
    // the captured text.
    const auto engine = LocalSpeechEngine::live();
    EnvironmentScope probe("AUREN_SPEECH_PROBE", "1");
    testing::internal::CaptureStderr();
    const Transcript transcript = engine->transcribe(spokenFiles().wav, "en-US", SpeechBackend::speech, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Stops the test here, because the checks below need at least one character.
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.find('\n'), printed.size() - 1);  // one line
    // The ordered kind keeps keys as printed; plain nlohmann::json would sort them and hide a
    // changed order.
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(printed);
    std::vector<std::string> keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"nativeFinalResults", "nativeFinalWords", "nativeVolatileResults",
                                              "acceptedFinalResults", "acceptedFinalWords", "droppedFinalResults",
                                              "droppedFinalWords", "droppedFinalOverlapSeconds",
                                              "droppedFinalNovelSeconds", "promotedVolatileResults",
                                              "outputFinalResults", "outputFinalWords"}));
    // Ties the counters to the real outcome: the count printed must equal the segments returned.
    EXPECT_EQ(line["outputFinalResults"].get<std::size_t>(), transcript.segments.size());
    EXPECT_GT(line["nativeFinalResults"].get<int>(), 0);
}

}  // namespace LocalSpeechEngineTranscribeTests
}  // namespace auren
