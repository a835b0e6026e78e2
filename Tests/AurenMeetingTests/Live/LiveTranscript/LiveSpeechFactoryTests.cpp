/*
 * Checks how speechFactory turns a SpeechService into a LiveSpeechFactory. Two tests give the
 * service a fake makeSession, to see which arguments reach it and what happens to the errors it
 * throws. The last test runs generated speech through the default factory and compares the text
 * with the sentence spoken.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"

namespace auren {
namespace LiveSpeechFactoryTests {

using namespace auren::testsupport;

// A session that does nothing, for tests that look only at how it was asked for.
class NoSession final : public LiveSpeechSession {
public:
    void append(const PCMFrame&, std::stop_token) override {}
    std::vector<TranscriptSegment> finish(std::stop_token) override { return {}; }
    void cancel() noexcept override {}
};

// The arguments of one makeSession call, copied so they can be checked after it returns.
struct Call {
    std::string locale;
    SpeechBackend backend;
    std::vector<std::string> contextualStrings;
    bool accurate;
    bool stopRequested;
};

TEST(LiveSpeechFactory, AsksTheEngineForSessionsThatAreNotAccurate) {
    std::vector<Call> calls;
    std::vector<TranscriptUpdate> delivered;
    SpeechService service;
    service.makeSession = [&](const std::string& locale, SpeechBackend backend,
                              const std::vector<std::string>& contextualStrings, bool accurate,
                              TranscriptUpdateHandler onUpdate, std::stop_token caller) {
        // The token's state is read during the call, which shows that the caller's own token
        // arrives: false for the empty token, true for the one already stopped.
        calls.push_back({locale, backend, contextualStrings, accurate, caller.stop_requested()});
        // Sends an update at once, so two calls must leave two entries in delivered if the handler
        // is passed on.
        onUpdate(TranscriptUpdate{TranscriptSegment{"s", 0, 1, "hi"}, false});
        return std::make_shared<NoSession>();
    };
    const LiveSpeechFactory factory = speechFactory(service);

    std::stop_source stopped;
    stopped.request_stop();
    const auto collect = [&](const TranscriptUpdate& update) { delivered.push_back(update); };
    EXPECT_NE(factory("en-US", SpeechBackend::speech, {"Kubernetes"}, collect, {}), nullptr);
    EXPECT_NE(factory("fr-CA", SpeechBackend::dictation, {}, collect, stopped.get_token()), nullptr);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].locale, "en-US");
    EXPECT_EQ(calls[0].backend, SpeechBackend::speech);
    EXPECT_EQ(calls[0].contextualStrings, std::vector<std::string>{"Kubernetes"});
    EXPECT_FALSE(calls[0].stopRequested);
    EXPECT_EQ(calls[1].locale, "fr-CA");
    EXPECT_EQ(calls[1].backend, SpeechBackend::dictation);
    EXPECT_TRUE(calls[1].stopRequested);
    // The factory's callers have no accurate argument; the factory itself must pass false.
    for (const auto& call : calls) EXPECT_FALSE(call.accurate);
    EXPECT_EQ(delivered.size(), 2u);
}

// Both error types must keep their type, so that a cancellation is not mistaken for a missing
// model. The count of two calls shows that neither failure is retried.
TEST(LiveSpeechFactory, PassesTheEnginesErrorThroughUnchanged) {
    int calls = 0;
    SpeechService service;
    service.makeSession = [&](const std::string& locale, SpeechBackend, const std::vector<std::string>&, bool,
                              TranscriptUpdateHandler, std::stop_token) -> std::shared_ptr<SpeechSession> {
        ++calls;
        if (locale == "xx") throw CancellationError();
        throw AurenError::unavailable("Speech assets for de-DE are missing. Run setup first.");
    };
    const auto factory = speechFactory(service);

    try {
        // The handler may be null here because the fake throws before it would use one.
        factory("de-DE", SpeechBackend::speech, {}, nullptr, {});
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("Speech assets for de-DE are missing. Run setup first."));
    }
    EXPECT_THROW(factory("xx", SpeechBackend::speech, {}, nullptr, {}), CancellationError);
    EXPECT_EQ(calls, 2);
}

TEST(LiveSpeechFactory, TheDefaultFactoryMakesARealSessionThatTranscribesSpeech) {
    TemporaryFolder folder;
    writeSpeech(folder / "speech.wav", testSentence);
    const Sound sound = readSound(folder / "speech.wav");

    std::mutex mutex;
    std::vector<TranscriptUpdate> updates;
    const LiveSpeechFactory factory = appleSpeechFactory;
    const auto session = factory("en-US", SpeechBackend::speech, {}, [&](const TranscriptUpdate& update) {
        // Updates may arrive on another thread while frames are still being appended, hence the
        // lock here and around the final check.
        std::lock_guard lock(mutex);
        updates.push_back(update);
    }, {});
    ASSERT_NE(session, nullptr);
    for (const auto& frame : framesOf(sound, 0.1)) session->append(frame);
    const auto segments = session->finish();
    // Cancelling after finish, and cancelling twice, must do no harm.
    session->cancel();
    session->cancel();

    ASSERT_FALSE(segments.empty());
    std::string text;
    for (const auto& segment : segments) text += segment.text + " ";
    // Recognition is not exact, so an overlap of 0.6 with the spoken sentence is enough.
    EXPECT_GE(wordOverlap(testSentence, text), 0.6) << text;
    // Samples divided by rate give the length of the sound; the last phrase may end at most 0.5 s
    // past it.
    EXPECT_LE(segments.back().end, static_cast<double>(sound.samples.size()) / sound.sampleRate + 0.5);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(updates.empty());
}

}  // namespace LiveSpeechFactoryTests
}  // namespace auren
