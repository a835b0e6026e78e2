// AudioCapture's decisions for the microphone, against a fake platform.

#include "AurenAudio/Capture/AudioCapture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "CaptureTestSupport.hpp"
#include "FakeCapturePlatform.hpp"

namespace auren {
namespace AudioCaptureTests {

using testsupport::FakeCapturePlatform;

const InputDevice builtInDevice{7, "alsa_input.pci-internal", "Internal Microphone"};
const InputDevice usbDevice{9, "alsa_input.usb-mic", "USB Microphone"};

std::optional<AurenError> startError(AudioCapture& capture, double offset, std::optional<double> hostTime = {},
                                     MicrophoneSelection microphone = MicrophoneSelection::systemDefault) {
    try {
        capture.start(AudioSource::microphone, std::nullopt, offset, microphone, hostTime);
    } catch (const AurenError& error) {
        return error;
    }
    return std::nullopt;
}

using testsupport::endOf;
using testsupport::endsWithConfigurationChange;

TEST(AudioCapture, checksTheTimelineOffsetAndHostTimeBeforeAnythingStarts) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string offsetMessage = "The capture timeline offset must be a finite, non-negative number.";
    const std::string hostTimeMessage = "The capture timeline offset's host time must be a finite number.";
    struct Case {
        double offset;
        std::optional<double> hostTime;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {-1, {}, offsetMessage}, {infinity, {}, offsetMessage}, {nan, {}, offsetMessage},
        {0, nan, hostTimeMessage}, {0, -infinity, hostTimeMessage},
        {-0.0, {}, std::nullopt}, {12.5, 990.0, std::nullopt},
    };
    for (const auto& test : cases) {
        FakeCapturePlatform fake;
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        const auto error = startError(capture, test.offset, test.hostTime);
        EXPECT_EQ(error ? std::optional(error->message()) : std::nullopt, test.message) << test.offset;
        EXPECT_EQ(fake.engine->startCount(), test.message ? 0 : 1);
    }
}

TEST(AudioCapture, placesTheTimelineOriginAtTheEarlierOfNowAndTheGivenHostTime) {
    EXPECT_EQ(AudioCapture::timelineOrigin(5, std::nullopt, 100), 95);
    EXPECT_EQ(AudioCapture::timelineOrigin(5, 90, 100), 85);
    EXPECT_EQ(AudioCapture::timelineOrigin(5, 120, 100), 95);  // a host time in the future counts as now

    FakeCapturePlatform fake;
    AudioCapture capture(8, CaptureOverflow::fail, false, fake.platform());
    EXPECT_EQ(capture.hostTimeOrigin(), 1000);  // the clock at construction
    capture.start(AudioSource::microphone, std::nullopt, 2, MicrophoneSelection::systemDefault, 999.0);
    EXPECT_EQ(capture.hostTimeOrigin(), 997);

    // The first buffer anchors the clock; later ones are placed by their
    // sample counts, not by their own host times. One before the origin starts at 0.
    fake.engine->deliver(std::vector<float>(4800, 0.25F), 996.5, 0);
    fake.engine->deliver(std::vector<float>(4800, 0.25F), 999.0, 4800);
    fake.engine->deliver(std::vector<float>(4800, 0.25F), 999.0, 96000);
    auto frames = testsupport::collect(*capture.frames(), "mic", 0.3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame.startTime(), 0);
    EXPECT_EQ(frames[1].frame.startTime(), 0);  // 996.6 still lies before 997
    EXPECT_DOUBLE_EQ(frames[2].frame.startTime(), 996.5 + 2.0 - 997);
    EXPECT_EQ(frames[2].frame.sampleRate(), 48000);
    EXPECT_EQ(frames[2].frame.samples().front(), 0.25F);
    EXPECT_EQ(fake.engine->bufferFrames, 4800u);  // about 100 ms
}

TEST(AudioCapture, refusesASecondStartAndAnyStartAfterStop) {
    FakeCapturePlatform fake;
    AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
    capture.start(AudioSource::microphone, std::nullopt);
    const auto again = startError(capture, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message(), "Capture is already running.");
    EXPECT_EQ(again->kind(), AurenError::Kind::invalidInput);

    capture.stop();
    capture.stop();  // harmless
    EXPECT_THROW(capture.start(AudioSource::microphone, std::nullopt), CancellationError);
    EXPECT_FALSE(fake.engine->running);
    EXPECT_FALSE(fake.engine->tapInstalled);
    EXPECT_EQ(endOf(*capture.frames()), nullptr);  // ended normally, once

    FakeCapturePlatform other;
    AudioCapture cancelled(4, CaptureOverflow::fail, false, other.platform());
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(cancelled.start(AudioSource::microphone, std::nullopt, source.get_token()), CancellationError);
}

TEST(AudioCapture, needsTheServerToLetItRecord) {
    FakeCapturePlatform fake;
    fake.state->accessAllowed = false;
    AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
    const auto error = startError(capture, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::permissionDenied);
    EXPECT_EQ(error->message(),
              "Microphone access is required. Check that a microphone is connected and not muted in the sound "
              "settings.");
    EXPECT_EQ(fake.engine->startCount(), 0);
}

TEST(AudioCapture, pinsTheBuiltInMicrophoneOnlyWhenItIsNotTheDefault) {
    {
        FakeCapturePlatform fake;
        fake.setDevices({std::nullopt, usbDevice});
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        const auto error = startError(capture, 0, {}, MicrophoneSelection::builtIn);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error->message(), "The built-in microphone is unavailable. Open the lid and try again.");
    }
    {
        FakeCapturePlatform fake;
        fake.setDevices({builtInDevice, builtInDevice});
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        capture.start(AudioSource::microphone, std::nullopt, 0, MicrophoneSelection::builtIn, std::nullopt);
        EXPECT_EQ(fake.engine->pinned, std::nullopt);
    }
    {
        FakeCapturePlatform fake;
        fake.setDevices({builtInDevice, usbDevice});
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        capture.start(AudioSource::microphone, std::nullopt, 0, MicrophoneSelection::builtIn, std::nullopt);
        EXPECT_EQ(fake.engine->pinned, builtInDevice);
    }
    {
        FakeCapturePlatform fake;
        fake.setDevices({builtInDevice, usbDevice});
        fake.engine->pinFailure = AurenError::unavailable("Cannot select the built-in microphone (sound server error 5).");
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        const auto error = startError(capture, 0, {}, MicrophoneSelection::builtIn);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "Cannot select the built-in microphone (sound server error 5).");
    }
}

TEST(AudioCapture, refusesAnUnusableInputFormat) {
    const MicrophoneFormat formats[] = {
        {0, 1}, {-48000, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}, {4294967295.0, 1}, {48000, 0}};
    for (const auto& format : formats) {
        FakeCapturePlatform fake;
        fake.engine->format = format;
        AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
        const auto error = startError(capture, 0);
        ASSERT_TRUE(error) << format.sampleRate << " " << format.channels;
        EXPECT_EQ(error->message(), "No usable microphone input is available.");
        EXPECT_EQ(fake.engine->startCount(), 0);
    }
}

TEST(AudioCapture, aFailedStartLeavesNothingRunningAndMayBeTriedAgain) {
    FakeCapturePlatform fake;
    fake.engine->startFailure = AurenError::unavailable("Cannot start the microphone: Access denied.");
    AudioCapture capture(4, CaptureOverflow::fail, true, fake.platform());
    const auto error = startError(capture, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Cannot start the microphone: Access denied.");
    EXPECT_FALSE(fake.engine->tapInstalled);
    EXPECT_FALSE(fake.engine->observer);

    fake.engine->startFailure.reset();
    capture.start(AudioSource::microphone, std::nullopt);
    EXPECT_EQ(fake.engine->startCount(), 1);
    EXPECT_TRUE(fake.engine->observer);
}

TEST(AudioCapture, appliesItsOverflowPolicyWhenNobodyReads) {
    for (const auto overflow : {CaptureOverflow::dropAndCount, CaptureOverflow::fail}) {
        FakeCapturePlatform fake;
        AudioCapture capture(2, overflow, false, fake.platform());
        capture.start(AudioSource::microphone, std::nullopt);
        for (int i = 0; i < 3; ++i) fake.engine->deliver(std::vector<float>(4800, 0), 1000 + i * 0.1, i * 4800);
        EXPECT_TRUE(testsupport::nextWithin(*capture.frames()).has_value());
        EXPECT_TRUE(testsupport::nextWithin(*capture.frames()).has_value());
        if (overflow == CaptureOverflow::dropAndCount) {
            EXPECT_EQ(capture.droppedBuffers(), 1);
            EXPECT_EQ(capture.droppedBuffers("mic"), 1);
            fake.engine->deliver(std::vector<float>(4800, 0), 1000.3, 3 * 4800);
            fake.engine->deliver(std::vector<float>(4800, 0), 1000.4, 4 * 4800);
            EXPECT_TRUE(testsupport::nextWithin(*capture.frames())->followsDrop);
            EXPECT_FALSE(testsupport::nextWithin(*capture.frames())->followsDrop);
        } else {
            EXPECT_EQ(capture.droppedBuffers(), 0);
            EXPECT_THROW(testsupport::nextWithin(*capture.frames()), AurenError);
        }
    }
}

TEST(AudioCapture, endsTheFramesOnABufferWithoutTimestamps) {
    FakeCapturePlatform fake;
    AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
    capture.start(AudioSource::microphone, std::nullopt);
    fake.engine->deliver({0.1F}, 1000.0, 0);
    fake.engine->deliver({0.2F}, std::nullopt, 1);
    fake.engine->deliver({0.3F}, 1000.1, 2);  // after the end: discarded
    EXPECT_TRUE(testsupport::nextWithin(*capture.frames()).has_value());
    try {
        testsupport::nextWithin(*capture.frames());
        FAIL() << "the frames did not end";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "Microphone buffer has no host or sample timestamp.");
    }
}

TEST(AudioCapture, restartsInPlaceAtMostThreeTimesInTenSeconds) {
    FakeCapturePlatform fake;
    fake.setDevices({std::nullopt, usbDevice});
    AudioCapture capture(64, CaptureOverflow::dropAndCount, true, fake.platform());
    capture.start(AudioSource::microphone, std::nullopt);
    ASSERT_EQ(fake.engine->startCount(), 1);

    const double times[] = {1001, 1004, 1009};
    for (int i = 0; i < 3; ++i) {
        fake.setNow(times[i]);
        fake.engine->changeConfiguration();
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.engine->startCount() == i + 2; })) << i;
    }
    // The clock anchors again after a restart: the time lost shows as a gap.
    fake.engine->deliver(std::vector<float>(480, 0), 1009.5, 0);
    fake.engine->deliver(std::vector<float>(480, 0), 1009.5, 480);
    const auto frames = testsupport::collect(*capture.frames(), "mic", 0.02);
    EXPECT_DOUBLE_EQ(frames[0].frame.startTime(), 9.5);
    EXPECT_NEAR(frames[1].frame.startTime(), 9.51, 1e-9);

    // A fourth change within ten seconds of the first ends the capture.
    fake.setNow(1010.5);
    fake.engine->changeConfiguration();
    EXPECT_TRUE(endsWithConfigurationChange(*capture.frames()));
    EXPECT_EQ(fake.engine->startCount(), 4);
}

TEST(AudioCapture, allowsRestartsAgainAfterTenQuietSeconds) {
    FakeCapturePlatform fake;
    fake.setDevices({std::nullopt, usbDevice});
    AudioCapture capture(64, CaptureOverflow::dropAndCount, true, fake.platform());
    capture.start(AudioSource::microphone, std::nullopt);
    for (const double now : {1001.0, 1002.0, 1003.0, 1011.0, 1012.0}) {
        const int before = fake.engine->startCount();
        fake.setNow(now);
        fake.engine->changeConfiguration();
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.engine->startCount() == before + 1; })) << now;
    }
    capture.stop();
    EXPECT_EQ(endOf(*capture.frames()), nullptr);
}

TEST(AudioCapture, endsOnAChangeItCannotAbsorb) {
    struct Case {
        const char* name;
        MicrophoneSelection microphone;
        InputDevices devicesAtStart;
        InputDevices devicesAfter;
        MicrophoneFormat formatAfter;
    };
    const Case cases[] = {
        {"the default input changed", MicrophoneSelection::systemDefault, {std::nullopt, usbDevice},
         {builtInDevice, builtInDevice}, {48000, 1}},
        {"no default input at start", MicrophoneSelection::systemDefault, {}, {}, {48000, 1}},
        {"the sample rate changed", MicrophoneSelection::systemDefault, {std::nullopt, usbDevice},
         {std::nullopt, usbDevice}, {44100, 1}},
        {"the channels changed", MicrophoneSelection::systemDefault, {std::nullopt, usbDevice},
         {std::nullopt, usbDevice}, {48000, 2}},
        {"the pinned microphone went away", MicrophoneSelection::builtIn, {builtInDevice, usbDevice},
         {std::nullopt, usbDevice}, {48000, 1}},
    };
    for (const auto& test : cases) {
        FakeCapturePlatform fake;
        fake.setDevices(test.devicesAtStart);
        AudioCapture capture(64, CaptureOverflow::dropAndCount, true, fake.platform());
        capture.start(AudioSource::microphone, std::nullopt, 0, test.microphone, std::nullopt);
        fake.setDevices(test.devicesAfter);
        {
            std::lock_guard lock(fake.engine->mutex);
            fake.engine->format = test.formatAfter;
        }
        fake.engine->changeConfiguration();
        EXPECT_TRUE(endsWithConfigurationChange(*capture.frames())) << test.name;
        EXPECT_EQ(fake.engine->startCount(), 1) << test.name;
    }

    // A pinned microphone that is still there restarts, whatever the default.
    FakeCapturePlatform pinned;
    pinned.setDevices({builtInDevice, usbDevice});
    AudioCapture capture(64, CaptureOverflow::dropAndCount, true, pinned.platform());
    capture.start(AudioSource::microphone, std::nullopt, 0, MicrophoneSelection::builtIn, std::nullopt);
    pinned.setDevices({builtInDevice, std::nullopt});
    pinned.engine->changeConfiguration();
    EXPECT_TRUE(testsupport::waitUntil([&] { return pinned.engine->startCount() == 2; }));
}

TEST(AudioCapture, watchesNoConfigurationWhenNotAskedTo) {
    FakeCapturePlatform fake;
    fake.setDevices({std::nullopt, usbDevice});
    AudioCapture capture(4, CaptureOverflow::fail, false, fake.platform());
    capture.start(AudioSource::microphone, std::nullopt);
    EXPECT_FALSE(fake.engine->observer);
}

TEST(AudioCapture, stopRemovesTheWatchersBeforeLateChangesArrive) {
    FakeCapturePlatform fake;
    fake.setDevices({std::nullopt, usbDevice});
    std::shared_ptr<CapturedAudioStream> frames;
    {
        AudioCapture capture(4, CaptureOverflow::fail, true, fake.platform());
        frames = capture.frames();
        capture.start(AudioSource::microphone, std::nullopt);
        auto observer = fake.engine->observer;
        capture.stop();
        EXPECT_FALSE(fake.engine->observer);
        observer();  // a change already on its way when stop ran
    }  // the capture's queue has run everything posted to it
    EXPECT_EQ(endOf(*frames), nullptr);
    EXPECT_EQ(fake.engine->startCount(), 1);
}

}  // namespace AudioCaptureTests
}  // namespace auren
