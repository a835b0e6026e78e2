// AudioCapture against a private sound server: the microphone path.

#include <gtest/gtest.h>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "CaptureTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"

namespace auren {
namespace {

using testsupport::PrivatePulseServer;

TEST(AudioCapture, recordsTwoSecondsOfTheSineSourceAtItsLevelAndPitch) {
    PrivatePulseServer server;
    AudioCapture capture(256, CaptureOverflow::fail, false);
    capture.start(AudioSource::microphone, std::nullopt);
    std::vector<CapturedAudio> frames;
    std::vector<double> arrivals;  // on the capture timeline
    while (frames.size() < 20) {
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

}  // namespace
}  // namespace auren
