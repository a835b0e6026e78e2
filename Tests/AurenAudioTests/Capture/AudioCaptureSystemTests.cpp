// AudioCapture's system and application audio path, against a fake platform.

#include <gtest/gtest.h>

#include <limits>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "CaptureTestSupport.hpp"
#include "FakeCapturePlatform.hpp"

namespace auren {
namespace AudioCaptureSystemTests {

using testsupport::FakeCapturePlatform;

// The microphone that the pinned case below must resolve to: its uid is what the stream's
// configuration has to carry.
const InputDevice builtInDevice{7, "alsa_input.pci-internal", "Internal Microphone"};

using testsupport::endOf;
using testsupport::endingAs;

// Starts several captures on one fake platform; each successful start replaces the configuration
// the fake stream holds, so it is checked before the next capture starts.
TEST(AudioCapture, findsTheApplicationByProcessBinaryOrDesktopID) {
    FakeCapturePlatform fake;
    // Two entries share the binary "firefox" and one has no desktop ID, so a match by binary has
    // to cope with both.
    fake.state->content.applications = {{3, "firefox", "org.mozilla.firefox"},
                                         {4, "pacat", "org.example.player"},
                                         {5, "firefox", ""},
                                         {6, "chromium", "org.chromium.Chromium"}};
    {
        AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
        capture.start(AudioSource::system, std::string("firefox"));
        ASSERT_TRUE(fake.stream->configuration);
        // The stream takes the application by the identifier asked for, and
        // so every client it has or connects later.
        EXPECT_EQ(fake.stream->configuration->application, "firefox");
        EXPECT_FALSE(fake.stream->configuration->captureMicrophone);
    }
    {
        // This identifier equals no binary in the list, only the desktop ID of the "pacat" entry.
        AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
        capture.start(AudioSource::system, std::string("org.example.player"));
        EXPECT_EQ(fake.stream->configuration->application, "org.example.player");
    }
    {
        // With no application asked for, the list of running ones plays no part and the
        // configuration names none.
        AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
        capture.start(AudioSource::system, std::nullopt);
        EXPECT_EQ(fake.stream->configuration->application, std::nullopt);
    }
    AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
    try {
        capture.start(AudioSource::system, std::string("org.example.none"));
        FAIL() << "started";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "No running application matches org.example.none.");
    }
    // "firefox.desktop" is not "org.mozilla.firefox": identifiers compare exactly.
    EXPECT_THROW(capture.start(AudioSource::system, std::string("Firefox")), AurenError);
}

// The output is checked before the stream is set up: the start throws and the fake stream never
// receives a configuration.
TEST(AudioCapture, needsASoundOutputForSystemAudio) {
    FakeCapturePlatform fake;
    fake.state->content.hasOutput = false;
    AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
    try {
        capture.start(AudioSource::system, std::nullopt);
        FAIL() << "started";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "System audio capture requires a sound output in the logged-in session.");
    }
    EXPECT_FALSE(fake.stream->configuration);
}

TEST(AudioCapture, systemAudioAloneNeverAsksForTheMicrophone) {
    FakeCapturePlatform fake;
    // Access is refused here, so a start that needed the microphone could not pass unnoticed; the
    // request count proves that it was not even asked for.
    fake.state->accessAllowed = false;
    AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
    capture.start(AudioSource::system, std::nullopt);
    EXPECT_EQ(fake.state->accessRequests, 0);
    // Change reports are switched on for this capture, so the missing watch is due to the source
    // having no microphone.
    EXPECT_TRUE(fake.watches(SystemAudioListener::Selector::defaultInput).empty());
    EXPECT_EQ(fake.stream->starts, 1);
}

// The default output matters just when the whole output is recorded and changes are to be
// reported. An application's audio is not tied to that output, so the third case expects no watch
// although it reports.
TEST(AudioCapture, endsTheSystemAudioWhenAnotherOutputBecomesTheDefault) {
    struct Case {
        std::optional<std::string> application;
        bool reports;
        bool watched;
    };
    const Case cases[] = {{std::nullopt, true, true}, {std::nullopt, false, false}, {"pacat", true, false}};
    for (const auto& test : cases) {
        FakeCapturePlatform fake;
        fake.state->content.applications = {{4, "pacat", ""}};
        AudioCapture capture(8, CaptureOverflow::dropAndCount, test.reports, fake.platform());
        capture.start(AudioSource::system, test.application);
        const auto watches = fake.watches(SystemAudioListener::Selector::defaultOutput);
        ASSERT_EQ(watches.size(), test.watched ? 1u : 0u);
        // The steps below use the first watch, which these cases do not have.
        if (!test.watched) continue;
        EXPECT_EQ(watches[0].label, "ca.tavaro.auren.default-output");
        // Calling the handler plays the part of the sound server announcing a new default output.
        watches[0].handler();
        EXPECT_EQ(endingAs<CaptureInterruption>(endOf(*capture.frames())), CaptureInterruption::configurationChanged());
        capture.stop();
        // Asks the fake again, because `watches` was taken before the stop and would still show
        // the old state.
        EXPECT_TRUE(fake.watches(SystemAudioListener::Selector::defaultOutput)[0].removed);
    }
}

// A pinned microphone does not follow the default input, so it needs no watch; its uid goes to the
// stream instead. For the system default the uid stays empty, which leaves the choice open.
TEST(AudioCapture, watchesTheDefaultInputOnlyForAnUnpinnedMicrophoneThatReportsChanges) {
    struct Case {
        MicrophoneSelection microphone;
        bool reports;
        std::optional<std::string> microphoneUID;
        int listeners;
    };
    const Case cases[] = {
        {MicrophoneSelection::systemDefault, true, std::nullopt, 1},
        {MicrophoneSelection::systemDefault, false, std::nullopt, 0},
        {MicrophoneSelection::builtIn, true, builtInDevice.uid, 0},
    };
    for (const auto& test : cases) {
        FakeCapturePlatform fake;
        fake.setDevices({builtInDevice, std::nullopt});
        AudioCapture capture(8, CaptureOverflow::dropAndCount, test.reports, fake.platform());
        capture.start(AudioSource::microphoneAndSystem, std::nullopt, 0, test.microphone, std::nullopt);
        EXPECT_TRUE(fake.stream->configuration->captureMicrophone);
        EXPECT_EQ(fake.stream->configuration->microphoneUID, test.microphoneUID);
        const auto watches = fake.watches(SystemAudioListener::Selector::defaultInput);
        EXPECT_EQ(static_cast<int>(watches.size()), test.listeners);
        // One start asks for access once, whichever microphone is selected.
        EXPECT_EQ(fake.state->accessRequests, 1);
        EXPECT_EQ(fake.engine->startCount(), 0);  // the stream records the microphone itself
        // Only a watched case can be ended from here; the other captures end with their scope.
        if (test.listeners == 1) {
            EXPECT_EQ(watches[0].label, "ca.tavaro.auren.default-input");
            watches[0].handler();  // the default input changed
            EXPECT_EQ(endingAs<CaptureInterruption>(endOf(*capture.frames())),
                      CaptureInterruption::configurationChanged());
            capture.stop();
            EXPECT_TRUE(fake.watches(SystemAudioListener::Selector::defaultInput)[0].removed);
        }
    }
}

// Checks three things about a buffer from the stream: its channels are averaged to mono, its host
// time becomes seconds since the origin, and a time that is no finite number ends the capture.
TEST(AudioCapture, stampsSystemBuffersOnTheTimelineAsMono) {
    FakeCapturePlatform fake;
    AudioCapture capture(8, CaptureOverflow::dropAndCount, false, fake.platform());
    capture.start(AudioSource::system, std::nullopt, 1.5, MicrophoneSelection::systemDefault, std::nullopt);
    // The start offset of 1.5 moves the origin back from 1000 to 998.5, so that audio arriving at
    // 1000 is stamped 1.5.
    EXPECT_EQ(capture.hostTimeOrigin(), 998.5);
    const auto& output = fake.stream->output;
    // Four interleaved samples on two channels are two frames: (0.5 + 0.1) / 2 = 0.3 and (-0.5 -
    // 0.1) / 2 = -0.3. The start is 1000.25 - 998.5 = 1.75.
    output.buffer("system", {0.5F, 0.1F, -0.5F, -0.1F}, 2, 1000.25);
    // 998.0 - 998.5 would be -0.5; the timeline has no negative times, so it is raised to 0.
    output.buffer("mic", {0.2F, 0.4F}, 1, 998.0);  // before the origin: starts at 0
    // Frames come out in the order the buffers arrived, not by start time: the system frame at
    // 1.75 is read before the microphone frame at 0.
    auto system = *testsupport::nextWithin(*capture.frames());
    EXPECT_EQ(system.track, "system");
    EXPECT_EQ(system.frame.channels(), 1);
    EXPECT_EQ(system.frame.sampleRate(), 48000);
    EXPECT_EQ(system.frame.samples(), (std::vector<float>{0.3F, -0.3F}));
    EXPECT_EQ(system.frame.startTime(), 1.75);
    auto mic = *testsupport::nextWithin(*capture.frames());
    EXPECT_EQ(mic.track, "mic");
    EXPECT_EQ(mic.frame.startTime(), 0);

    // Infinity has no place on the timeline. The buffer is not delivered as a frame; the frames
    // end with an error instead.
    output.buffer("system", {0.1F}, 1, std::numeric_limits<double>::infinity());
    const auto error = endingAs<AurenError>(endOf(*capture.frames()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Capture returned an invalid audio timestamp.");
}

// A stream that stops by itself reports through its `stopped` callback, and the reader of the
// frames gets that same error, its type and message kept.
TEST(AudioCapture, endsWithTheErrorThatStoppedTheStream) {
    FakeCapturePlatform fake;
    AudioCapture capture(8, CaptureOverflow::dropAndCount, false, fake.platform());
    capture.start(AudioSource::system, std::nullopt);
    fake.stream->output.stopped(std::make_exception_ptr(CaptureInterruption::userStoppedSharing()));
    const auto interruption = endingAs<CaptureInterruption>(endOf(*capture.frames()));
    ASSERT_TRUE(interruption);
    EXPECT_STREQ(interruption->what(), "Screen and system audio sharing was stopped.");
}

// A start that throws must undo its watches at once but hold on to the stream, since the stream
// may be partly running. The caller's stop then still reaches it.
TEST(AudioCapture, aFailedSystemStartKeepsTheStreamForStop) {
    FakeCapturePlatform fake;
    fake.state->accessAllowed = true;
    // Set before the start, because the fake fails from within it.
    fake.stream->startFailure = AurenError::unavailable("Cannot start system audio capture: Access denied.");
    AudioCapture capture(8, CaptureOverflow::dropAndCount, true, fake.platform());
    // Microphone and system audio together, with reports on, give both an input and an output
    // watch to clean up.
    EXPECT_THROW(capture.start(AudioSource::microphoneAndSystem, std::nullopt), AurenError);
    const auto watches = fake.watches(SystemAudioListener::Selector::defaultInput);
    // The fake keeps removed watches in its list and marks them, so one entry shows that the watch
    // was made before the start failed.
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_TRUE(watches[0].removed);  // the failed start removed its watchers
    EXPECT_TRUE(fake.watches(SystemAudioListener::Selector::defaultOutput)[0].removed);
    capture.stop();
    EXPECT_EQ(fake.stream->stops, 1);  // the stream that failed to start is still asked to stop
    // A null end means that the frames finished normally: the start's error went to the caller and
    // is not repeated to the reader.
    EXPECT_EQ(endOf(*capture.frames()), nullptr);
}

// A failing stop must not leave a reader waiting: the frames are finished even though stop throws,
// and the error goes to the caller of stop alone.
TEST(AudioCapture, reportsAFailedStopAfterEndingTheFrames) {
    FakeCapturePlatform fake;
    fake.stream->stopFailure = AurenError::io("The sound server did not stop the stream.");
    AudioCapture capture(8, CaptureOverflow::dropAndCount, false, fake.platform());
    capture.start(AudioSource::system, std::nullopt);
    EXPECT_THROW(capture.stop(), AurenError);
    EXPECT_TRUE(capture.frames()->isFinished());
    EXPECT_EQ(endOf(*capture.frames()), nullptr);
    // Lets the next attempt succeed. The fake counts attempts, the failed one included, so the
    // second stop brings the count to 2.
    fake.stream->stopFailure.reset();
    capture.stop();  // the stream was kept: asked again
    EXPECT_EQ(fake.stream->stops, 2);
}

}  // namespace AudioCaptureSystemTests
}  // namespace auren
