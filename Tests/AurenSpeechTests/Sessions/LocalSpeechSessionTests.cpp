/*
 * Covers a session's whole life: making it, appending frames, then finishing or cancelling. Most
 * tests run over a fake platform, where they can hold back the analyzer's input, push results by
 * hand and count its calls. Some states are reached on other threads, so those tests wait for an
 * expected error message to appear. The last test replaces the fake with the live engine and real
 * speech.
 */
#include "AurenSpeech/Sessions/LocalSpeechSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "FakeSpeechPlatform.hpp"
#include "SpeechTestSupport.hpp"

namespace auren {
namespace LocalSpeechSessionTests {

using testsupport::thrownMessage;
using namespace std::chrono_literals;
using testsupport::FakeAnalyzer;
using testsupport::FakePlatformState;
using testsupport::silence;

// Repeats `call` until it fails with `message` (a state another thread is
// about to reach); false when that does not happen within 30 s.
bool eventuallyFailsWith(const std::function<void()>& call, const std::string& message) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The call runs again every millisecond, so it must be harmless each time it does not
        // fail.
        if (thrownMessage(call) == message) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

SpeechResult finalResult(const std::string& text, double start, double end) {
    // The finalization time is the end of the range, and the single run covers the whole of it
    // with one timed word.
    return SpeechResult{{{{text, TimeRange{start, end}, 0.9}}}, {start, end}, end, true};
}

// Bundles the fake engine with a record of the updates its sessions send, so that each test starts
// from a fresh platform.
struct SessionFixture : testsupport::FakeEngine {
    // Guards the updates, which may arrive on a thread other than the test's own. Tests take it
    // before reading the list.
    std::mutex mutex;
    std::vector<TranscriptUpdate> updates;

    std::shared_ptr<LocalSpeechSession> make(const std::vector<std::string>& contextual = {}) {
        return LocalSpeechSession::make(engine, "en-US", SpeechBackend::speech, contextual, false,
                                        [this](const TranscriptUpdate& update) {
                                            std::lock_guard lock(mutex);
                                            updates.push_back(update);
                                        });
    }
    // The analyzer made last, or null when none has been made yet, which one test uses to show
    // that a failure came early.
    std::shared_ptr<FakeAnalyzer> analyzer() { return state->lastAnalyzer(); }
};

TEST(LocalSpeechSession, FramesMayStartAtMostAMicrosecondBeforeThePreviousEnd) {
    SessionFixture fixture;
    auto session = fixture.make();
    const std::string refused = "Audio frames must be ordered and nonoverlapping.";
    session->append(silence(0, 0.1));
    // Begins half a microsecond before the previous end at 0.1, within the allowed microsecond, so
    // it is accepted.
    session->append(silence(0.1 - 0.0000005, 0.1));  // ends at 0.2 - 0.0000005
    // The previous end is 0.1999995 and this frame starts at 0.19999, 9.5 microseconds earlier,
    // which is too much.
    EXPECT_EQ(thrownMessage([&] { session->append(silence(0.2 - 0.00001, 0.1)); }), refused);
    // The order is checked even for a frame without samples, so an empty one that lies back in
    // time is refused as well.
    EXPECT_EQ(thrownMessage([&] { session->append(PCMFrame(std::vector<float>{}, 16000, 1, 0.05)); }), refused);
    session->append(PCMFrame(std::vector<float>{}, 16000, 1, 50));  // no samples: ignored
    // Accepted only because the empty frame at 50 s left the end where it was; otherwise this
    // would lie far in the past.
    session->append(silence(0.2 - 0.0000005, 0.1));                  // the end did not move
    // The inputs reach the analyzer on another thread, so the list is read only after all three
    // have arrived.
    fixture.analyzer()->waitForInputs(3);
    const auto inputs = fixture.analyzer()->inputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_NEAR(inputs[2].startTime, 0.2, 0.0001);
    EXPECT_TRUE(session->finish().empty());
}

TEST(LocalSpeechSession, FramesBeyondTheConverterLimitsAreRefused) {
    SessionFixture fixture;
    auto session = fixture.make();
    const std::string tooLarge = "PCM frame is too large for the audio converter.";
    // 33 channels are one too many; the same frame with 32 is accepted below.
    EXPECT_EQ(thrownMessage([&] { session->append(silence(0, 0.01, 16000, 33)); }), tooLarge);
    // 2e14 s at 48 kHz is sample 9.6e18, more than the roughly 9.22e18 that a signed 64-bit number
    // holds.
    EXPECT_EQ(thrownMessage([&] { session->append(silence(2e14, 0.01, 48000)); }), tooLarge);
    // A refused frame does not end the session: later ones are taken, even when the sample rate
    // and channel count change between them.
    session->append(silence(0, 0.01, 16000, 32));
    session->append(silence(0.01, 0.01, 44100, 2));
    EXPECT_TRUE(session->finish().empty());
}

TEST(LocalSpeechSession, OneAppendAtATimeAndFinishWaitsForIt) {
    SessionFixture fixture;
    // The analyzer takes no input until told to, which keeps the second append waiting for as long
    // as the test needs.
    fixture.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) { analyzer.holdInput(true); };
    auto session = fixture.make();
    // Used as a probe: an empty frame is ignored when accepted, so repeating it adds no audio, yet
    // it still meets the checks on the session's state.
    auto empty = [&] { session->append(PCMFrame(std::vector<float>{}, 16000, 1, 10)); };

    session->append(silence(0, 0.1));  // fills the input's one slot
    auto blocked = std::async(std::launch::async, [&] { session->append(silence(0.1, 0.1)); });
    // Shows that the other thread is now inside its append. Without this wait, finish could come
    // first and the second frame would be refused.
    ASSERT_TRUE(eventuallyFailsWith(empty, "Only one task may append speech audio at a time."));

    fixture.analyzer()->results.push(finalResult("hello there", 0.05, 0.15));
    auto finished = std::async(std::launch::async, [&] { return session->finish(); });
    // Finish closes the session to new frames at once, even while it still waits for the append in
    // progress.
    ASSERT_TRUE(eventuallyFailsWith(empty, "The speech session has ended."));
    EXPECT_EQ(thrownMessage([&] { session->append(silence(0.2, 0.1)); }), "The speech session has ended.");

    fixture.analyzer()->holdInput(false);
    // Rethrows anything the waiting append threw, so this also checks that finish did not make it
    // fail.
    blocked.get();
    const auto segments = finished.get();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "hello there");
    EXPECT_EQ(segments[0].words.size(), 1u);
    const auto inputs = fixture.analyzer()->inputs();
    // The frame that was waiting when finish was called is delivered and not lost.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].startTime, 0.1);
    EXPECT_TRUE(fixture.analyzer()->inputEnded());
    // Read before the second finish below, which returns the stored segments.
    EXPECT_EQ(fixture.analyzer()->finalizations(), 1);

    EXPECT_EQ(session->finish(), segments);  // again: the same segments
    std::lock_guard lock(fixture.mutex);
    ASSERT_EQ(fixture.updates.size(), 1u);
    EXPECT_TRUE(fixture.updates[0].isFinal);
}

TEST(LocalSpeechSession, ResultsEndingEarlyFailTheNextAppendAndFinish) {
    SessionFixture fixture;
    auto session = fixture.make();
    session->append(silence(0, 0.1));
    fixture.analyzer()->results.finish();  // the analyzer stops delivering
    const std::string early = "Speech results ended before audio input was finished.";
    double start = 0.1;
    ASSERT_TRUE(eventuallyFailsWith(
        [&] {
            // The session notices the end of the results on another thread, so a few appends may
            // still succeed. The start moves on only after a success, which keeps the frames in
            // order until the expected error appears.
            session->append(silence(start, 0.01));
            start += 0.01;
        },
        early));
    // The failure stays: a further append throws again, and here its kind is checked too.
    try {
        session->append(silence(start, 0.01));
        FAIL() << "appended after the results ended";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::incomplete);
        EXPECT_EQ(error.what(), early);
    }
    EXPECT_EQ(thrownMessage([&] { session->finish(); }), early);
    // The session cancels the analyzer by itself, although the test never calls cancel.
    EXPECT_GE(fixture.analyzer()->cancellations(), 1);
}

TEST(LocalSpeechSession, CancelIsFinalAndHarmlessTwice) {
    SessionFixture fixture;
    auto session = fixture.make();
    session->append(silence(0, 0.1));
    session->cancel();
    session->cancel();
    // Finishing after a cancel reports the cancellation, while appending reports an ended session,
    // so the two calls differ in their message.
    EXPECT_EQ(thrownMessage([&] { session->finish(); }), "cancelled");
    EXPECT_EQ(thrownMessage([&] { session->append(silence(0.1, 0.1)); }), "The speech session has ended.");
    EXPECT_GE(fixture.analyzer()->cancellations(), 1);
}

TEST(LocalSpeechSession, ContextualStringsAreSetOnlyWhenThereAreAny) {
    SessionFixture fixture;
    // Made without contextual strings, so the analyzer must never have been given any, not even an
    // empty list.
    fixture.make()->cancel();
    EXPECT_TRUE(fixture.analyzer()->contexts().empty());

    fixture.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) {
        // Refused context is not fatal: the session is still made, takes audio and finishes.
        analyzer.onSetContext = [](const std::vector<std::string>&) { throw AurenError::io("context refused"); };
    };
    auto session = fixture.make({"Murmel", "Tavaro"});
    EXPECT_EQ(fixture.analyzer()->contexts(), (std::vector<std::vector<std::string>>{{"Murmel", "Tavaro"}}));
    session->append(silence(0, 0.1));
    EXPECT_TRUE(session->finish().empty());
}

TEST(LocalSpeechSession, MakingFailsWithoutAssetsOrWhenTheAnalyzerCannotStart) {
    SessionFixture fixture;
    EXPECT_EQ(thrownMessage([&] {
                  LocalSpeechSession::make(fixture.engine, "fr-FR", SpeechBackend::speech, {}, false, nullptr);
              }),
              "Speech assets for fr-FR are missing. Run murmel setup --locale fr-FR first.");
    // No analyzer exists, so the missing assets were found before one was made.
    EXPECT_EQ(fixture.analyzer(), nullptr);

    fixture.state->prepareAnalyzer = [](FakeAnalyzer& analyzer) {
        analyzer.onStart = [] { throw AurenError::io("The analyzer could not start."); };
    };
    EXPECT_EQ(thrownMessage([&] { fixture.make(); }), "The analyzer could not start.");
    // An analyzer whose start failed is still cancelled, so nothing of it is left running when the
    // error reaches the caller.
    EXPECT_GE(fixture.analyzer()->cancellations(), 1);
}

// The real recognizer, fed the test sentence at 48 kHz stereo from 30 s on.
TEST(LocalSpeechSession, RecognisesSpeechWithWordTimesInOrder) {
    testsupport::TemporaryFolder folder;
    testsupport::writeSpeech(folder / "sentence.wav", testsupport::testSentence);
    // The speech is converted by an external program so that the session has to resample it and
    // mix it down. The test stops here if the conversion fails.
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i",
                                                                  (folder / "sentence.wav").string(), "-ar", "48000",
                                                                  "-ac", "2", (folder / "stereo.wav").string()}),
              0);
    const testsupport::Sound sound = testsupport::readSound(folder / "stereo.wav");
    ASSERT_EQ(sound.sampleRate, 48000);

    std::mutex mutex;
    std::size_t volatileUpdates = 0;
    auto session = LocalSpeechSession::make(*LocalSpeechEngine::live(), "en-US", SpeechBackend::speech, {}, false,
                                            [&](const TranscriptUpdate& update) {
                                                std::lock_guard lock(mutex);
                                                if (!update.isFinal) ++volatileUpdates;
                                            });
    for (const auto& frame : testsupport::framesOf(sound, 0.02, 30.0)) {
        // Stereo, as a meeting track might be.
        std::vector<float> stereo;
        // Each sample is written twice, once for each channel, since stereo samples are
        // interleaved: a, b becomes a, a, b, b.
        for (float sample : frame.samples()) stereo.insert(stereo.end(), {sample, sample});
        session->append(PCMFrame(std::move(stereo), frame.sampleRate(), 2, frame.startTime()));
    }
    // The silence begins exactly where the speech ends, as frames must not overlap, and gives the
    // recognizer a pause after the last word.
    session->append(silence(30.0 + static_cast<double>(sound.samples.size()) / 48000, 1.0, 48000));
    const auto segments = session->finish();

    std::string text;
    // Starts at the time of the first frame, so words timed from zero would fail. It runs on
    // across segments, so the order holds over the whole transcript.
    double previous = 30.0;
    for (const auto& segment : segments) {
        text += segment.text + " ";
        for (const auto& word : segment.words) {
            EXPECT_GE(word.start, previous - 1e-9) << word.text;
            EXPECT_LT(word.start, word.end);
            EXPECT_TRUE(word.confidence);
            previous = word.end;
        }
    }
    EXPECT_GE(testsupport::wordOverlap(testsupport::testSentence, text), 0.6) << text;
    // The speech ends at 30 s plus its length; the other 2 s cover the second of silence and one
    // more of tolerance.
    EXPECT_LE(previous, 32.0 + static_cast<double>(sound.samples.size()) / 48000);
    std::lock_guard lock(mutex);
    EXPECT_GT(volatileUpdates, 0u);
}

}  // namespace LocalSpeechSessionTests
}  // namespace auren
