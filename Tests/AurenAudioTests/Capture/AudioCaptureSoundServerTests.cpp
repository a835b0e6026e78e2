// AudioCapture against a private sound server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "CaptureTestSupport.hpp"
#include "FakeCapturePlatform.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioCaptureSoundServerTests {

using testsupport::PrivatePulseServer;

TEST(AudioCapture, recordsTwoSecondsOfTheSineSourceAtItsLevelAndPitch) {
    PrivatePulseServer server;
    AudioCapture capture(256, CaptureOverflow::fail, false);
    capture.start(AudioSource::microphone, std::nullopt);
    // Two seconds of audio, counted by the frames' durations: the stream
    // hands over its first buffer at 100 ms and longer ones after it.
    std::vector<CapturedAudio> frames;
    std::vector<double> arrivals;  // on the capture timeline
    for (double seconds = 0; seconds < 2.0; seconds += frames.back().frame.duration()) {
        frames.push_back(*testsupport::nextWithin(*capture.frames()));
        arrivals.push_back(AudioCapture::hostSeconds() - capture.hostTimeOrigin());
    }
    capture.stop();
    // What was queued is still read, then the frames end normally.
    while (testsupport::nextWithin(*capture.frames())) {
    }

    const auto samples = testsupport::firstChannel(frames);
    EXPECT_EQ(frames.front().frame.sampleRate(), 48000);
    EXPECT_EQ(frames.front().frame.channels(), 1);
    EXPECT_NEAR(testsupport::rms(samples, 4800), PrivatePulseServer::sineAmplitude / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(testsupport::frequency(samples, 48000, 4800), PrivatePulseServer::sineFrequency, 1.0);
    // Frames follow each other on the timeline by their sample counts, and
    // none starts later than it arrived.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].track, "mic");
        EXPECT_FALSE(frames[i].followsDrop);
        EXPECT_LE(frames[i].frame.startTime(), arrivals[i]);
        if (i > 0) {
            EXPECT_NEAR(frames[i].frame.startTime(),
                        frames[i - 1].frame.startTime() + frames[i - 1].frame.duration(), 1e-9);
        }
    }
}

// The index of the record stream the capture has open on the server (the
// others belong to modules, which have no client).
std::optional<std::string> captureStream(const PrivatePulseServer& server) {
    for (const auto& row : server.listShort("source-outputs")) {
        if (row.size() > 2 && row[2] != "-") return row[0];
    }
    return std::nullopt;
}

// How many record streams the capture has open on the server.
std::size_t captureStreamCount(const PrivatePulseServer& server) {
    std::size_t count = 0;
    for (const auto& row : server.listShort("source-outputs")) count += row.size() > 2 && row[2] != "-";
    return count;
}

// Someone moves the capture's stream to another microphone (in the sound
// settings) while the default stays: the capture starts again on the default.
TEST(AudioCapture, restartsWhenItsStreamIsMovedAndGivesUpAfterThree) {
    PrivatePulseServer server;
    server.loadSineSource("othermic", 880);
    AudioCapture capture(256, CaptureOverflow::dropAndCount, true);
    capture.start(AudioSource::microphone, std::nullopt);
    for (int restart = 0; restart < 3; ++restart) {
        const auto stream = captureStream(server);
        ASSERT_TRUE(stream);
        server.pactl({"move-source-output", *stream, "othermic"});
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto now = captureStream(server);
            return now && *now != *stream;
        })) << restart;
    }
    EXPECT_TRUE(testsupport::nextWithin(*capture.frames()).has_value());  // still recording
    server.pactl({"move-source-output", *captureStream(server), "othermic"});
    EXPECT_TRUE(testsupport::endsWithConfigurationChange(*capture.frames()));
    capture.stop();
}

TEST(AudioCapture, endsWhenTheDefaultInputItFollowsChanges) {
    PrivatePulseServer server;
    server.loadSineSource("othermic", 880);
    AudioCapture capture(256, CaptureOverflow::dropAndCount, true);
    capture.start(AudioSource::microphone, std::nullopt);
    server.setDefaultSource("othermic");
    EXPECT_TRUE(testsupport::endsWithConfigurationChange(*capture.frames()));
}

TEST(AudioCapture, keepsAPinnedMicrophoneUntilItGoesAway) {
    PrivatePulseServer server;
    const auto laptop = server.loadSineSource("laptopmic", 1000, "device.form_factor=internal");
    AudioCapture capture(256, CaptureOverflow::dropAndCount, true);
    capture.start(AudioSource::microphone, std::nullopt, 0, MicrophoneSelection::builtIn, std::nullopt);
    server.loadSineSource("othermic", 880);
    server.setDefaultSource("othermic");
    const auto frames = testsupport::collect(*capture.frames(), "mic", 1.0);
    EXPECT_NEAR(testsupport::frequency(testsupport::firstChannel(frames), 48000, 4800), 1000, 2);

    server.unloadSineSource(laptop);
    EXPECT_TRUE(testsupport::endsWithConfigurationChange(*capture.frames()));
}

TEST(AudioCapture, recordsTheDefaultOutputAtItsLevelMixedDownByUs) {
    PrivatePulseServer server;
    // A stereo tone of amplitude 0.3 on both channels: mono keeps the 0.3.
    const auto player = server.play(server.writeTone(1000, 30, 0.3, 2));
    AudioCapture capture(256, CaptureOverflow::fail, false);
    capture.start(AudioSource::system, std::nullopt);
    const auto frames = testsupport::collect(*capture.frames(), "system", 1.5);
    capture.stop();
    const auto samples = testsupport::firstChannel(frames);
    EXPECT_EQ(frames.front().frame.channels(), 1);
    EXPECT_EQ(frames.front().frame.sampleRate(), 48000);
    EXPECT_NEAR(testsupport::rms(samples, 9600), 0.3 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(testsupport::frequency(samples, 48000, 9600), 1000, 2);
}

TEST(AudioCapture, endsTheSystemAudioWhenTheServerSwitchesOutputs) {
    PrivatePulseServer server;
    server.loadNullSink("headphones");
    AudioCapture capture(256, CaptureOverflow::dropAndCount, true);
    capture.start(AudioSource::system, std::nullopt);
    server.setDefaultSink("headphones");
    EXPECT_TRUE(testsupport::endsWithConfigurationChange(*capture.frames()));
}

TEST(AudioCapture, recordsOnlyTheApplicationAskedFor) {
    PrivatePulseServer server;
    const auto low = server.play(server.writeTone(300, 30, 0.3, 2), {"application.id=org.example.low"}, "low");
    const auto high = server.play(server.writeTone(1000, 30, 0.3, 2), {"application.id=org.example.high"}, "high");

    AudioCapture capture(256, CaptureOverflow::fail, false);
    capture.start(AudioSource::system, std::string("org.example.low"));
    auto frames = testsupport::collect(*capture.frames(), "system", 2.0);
    capture.stop();
    auto samples = testsupport::firstChannel(frames);
    EXPECT_NEAR(testsupport::rms(samples, 24000), 0.3 / std::sqrt(2.0), 0.02);
    // The other application plays 1000 Hz; a dropout on a busy machine has
    // moved the estimate of the 300 Hz tone by 4 Hz.
    EXPECT_NEAR(testsupport::frequency(samples, 48000, 24000), 300, 10);

    // Both players are processes of pacat: asked by binary, both are mixed.
    AudioCapture both(256, CaptureOverflow::fail, false);
    both.start(AudioSource::system, std::string("pacat"));
    frames = testsupport::collect(*both.frames(), "system", 2.0);
    both.stop();
    samples = testsupport::firstChannel(frames);
    EXPECT_NEAR(testsupport::rms(samples, 24000), 0.3, 0.03);
}

// The application plays on a connection it opens after the capture started
// (a call joined once the recording runs): that is the application's audio
// too. Another application that starts meanwhile stays out.
TEST(AudioCapture, recordsWhatTheApplicationPlaysOnAConnectionItOpensLater) {
    PrivatePulseServer server;
    const auto idle = server.play(server.writeTone(300, 30, 0.0, 2), {"application.id=org.example.call"}, "call");
    AudioCapture capture(256, CaptureOverflow::fail, false);
    capture.start(AudioSource::system, std::string("org.example.call"));
    testsupport::collect(*capture.frames(), "system", 0.5);
    const auto other = server.play(server.writeTone(1000, 30, 0.3, 2), {"application.id=org.example.other"}, "other");
    const auto call = server.play(server.writeTone(300, 30, 0.3, 2), {"application.id=org.example.call"}, "call-audio");

    // The capture opens a record stream on the new connection's stream (one
    // beside those on the output and on the idle stream), however long a
    // busy machine takes; then the new stream is heard, within a minute of
    // audio (a guard against hanging), and two seconds more are read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return captureStreamCount(server) >= 3; }))
        << "the capture opened no stream on the application's new connection";
    bool heard = false;
    for (double seconds = 0; !heard && seconds < 60;) {
        const auto frames = testsupport::collect(*capture.frames(), "system", 0.1);
        for (const auto& frame : frames) seconds += frame.frame.duration();
        const auto samples = testsupport::firstChannel(frames);
        heard = std::any_of(samples.begin(), samples.end(), [](float sample) { return std::abs(sample) > 0.1F; });
    }
    ASSERT_TRUE(heard) << "the application's new stream was not recorded";
    const auto samples = testsupport::firstChannel(testsupport::collect(*capture.frames(), "system", 2.0));
    capture.stop();
    EXPECT_NEAR(testsupport::rms(samples, 4800), 0.3 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(testsupport::frequency(samples, 48000, 4800), 300, 10);
}

TEST(AudioCapture, recordsTheMicrophoneBesideTheSystemAudio) {
    PrivatePulseServer server;
    const auto player = server.play(server.writeTone(1000, 30, 0.3, 2));
    AudioCapture capture(256, CaptureOverflow::dropAndCount, true);
    capture.start(AudioSource::microphoneAndSystem, std::nullopt);
    // A second and a half of each track, counted by the frames' durations
    // (the first buffer of a stream is shorter than the ones after it).
    std::vector<CapturedAudio> mic;
    std::vector<CapturedAudio> system;
    double micSeconds = 0;
    double systemSeconds = 0;
    while (micSeconds < 1.5 || systemSeconds < 1.5) {
        auto frame = testsupport::nextWithin(*capture.frames());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frame.sampleRate(), 48000);
        EXPECT_EQ(frame->frame.channels(), 1);
        (frame->track == "mic" ? micSeconds : systemSeconds) += frame->frame.duration();
        (frame->track == "mic" ? mic : system).push_back(std::move(*frame));
    }
    capture.stop();
    EXPECT_NEAR(testsupport::frequency(testsupport::firstChannel(mic), 48000, 4800), 440, 2);
    EXPECT_NEAR(testsupport::frequency(testsupport::firstChannel(system), 48000, 4800), 1000, 2);
}

// Without a sound server a capture cannot start; it says so in a sentence.
TEST(AudioCapture, explainsThatThereIsNothingToRecordWithoutASoundServer) {
    testsupport::TemporaryFolder folder;
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    struct Case {
        AudioSource source;
        std::string message;
    };
    const Case cases[] = {
        {AudioSource::microphone, "No usable microphone input is available."},
        {AudioSource::system, "System audio capture requires a running sound server in the logged-in session."},
        {AudioSource::microphoneAndSystem,
         "System audio capture requires a running sound server in the logged-in session."},
    };
    for (const auto& test : cases) {
        AudioCapture capture(8, CaptureOverflow::fail, false);
        try {
            capture.start(test.source, std::nullopt);
            ADD_FAILURE() << "started";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.message(), test.message);
        }
    }
    ::unsetenv("PULSE_SERVER");
}

TEST(AudioCapture, refusesAnApplicationThatIsNotRunning) {
    PrivatePulseServer server;
    AudioCapture capture(256, CaptureOverflow::fail, false);
    try {
        capture.start(AudioSource::system, std::string("org.example.none"));
        FAIL() << "started";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "No running application matches org.example.none.");
    }
}

}  // namespace AudioCaptureSoundServerTests
}  // namespace auren
