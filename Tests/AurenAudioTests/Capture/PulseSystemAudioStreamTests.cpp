// PulseSystemAudioStream against a private sound server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Capture/PulseSystemAudioStream.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PulseSystemAudioStreamTests {

using testsupport::PrivatePulseServer;

// What the output received on the "system" track, from the stream's threads.
struct OutputLog {
    std::mutex mutex;
    std::vector<std::size_t> bufferFrames;  // frames of each buffer, in order
    std::vector<double> hostSeconds;        // host-clock start of each buffer
    std::vector<float> peaks;               // largest magnitude in each buffer
};

std::size_t framesIn(OutputLog& log) {
    std::lock_guard lock(log.mutex);
    std::size_t frames = 0;
    for (const auto count : log.bufferFrames) frames += count;
    return frames;
}

// The server sends the default output's monitor a buffer at a time, so when
// the capture stops up to a buffer's worth of what played before then is
// still on its way, and the stream may hold a partly filled buffer. Both must
// reach the output: the audio up to the stop belongs to the recording.
TEST(PulseSystemAudioStream, stoppingHandsTheOutputTheSamplesStillOnTheirWay) {
    PrivatePulseServer server;
    server.loadModule("module-sine", {"sink=speakers", "frequency=440"});
    auto log = std::make_shared<OutputLog>();
    SystemStreamOutput output;
    output.buffer = [log](const std::string& track, std::vector<float> samples, int channels, double hostSeconds) {
        if (track != "system") return;
        std::lock_guard lock(log->mutex);
        log->bufferFrames.push_back(samples.size() / static_cast<std::size_t>(channels));
        log->hostSeconds.push_back(hostSeconds);
        float peak = 0;
        for (const float sample : samples) peak = std::max(peak, std::abs(sample));
        log->peaks.push_back(peak);
    };
    output.stopped = [](std::exception_ptr) {};
    PulseSystemAudioStream stream(SystemStreamConfiguration{}, output);
    stream.start();
    const std::size_t bufferFrames = PulseSystemAudioStream::bufferFrames;
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesIn(*log) >= 3 * bufferFrames; })) << "no audio arrived";
    std::size_t buffersBeforeStop = 0;
    {
        std::lock_guard lock(log->mutex);
        buffersBeforeStop = log->bufferFrames.size();
    }
    const std::size_t beforeStop = framesIn(*log);
    stream.stop();
    const std::size_t afterStop = framesIn(*log);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_GE(afterStop - beforeStop, bufferFrames);
    EXPECT_EQ(framesIn(*log), afterStop) << "the output was called after the stop";
    std::lock_guard lock(log->mutex);
    // What came during the stop is the tone, not silence.
    const auto stopPeaks = std::span(log->peaks).subspan(buffersBeforeStop);
    EXPECT_GT(stopPeaks.empty() ? 0.0F : *std::max_element(stopPeaks.begin(), stopPeaks.end()), 0.01F);
    // The buffers follow each other on the host clock without a gap.
    double start = log->hostSeconds.front();
    for (std::size_t i = 0; i < log->bufferFrames.size(); ++i) {
        EXPECT_NEAR(log->hostSeconds[i], start, 1e-6) << i;
        start += static_cast<double>(log->bufferFrames[i]) / SystemStreamConfiguration::sampleRate;
    }
}

// The output the stream records goes away under it (a headset unplugged, a
// Bluetooth headset changing profile): the server ends the stream, and the
// capture ends as a change of the audio devices, which is tried again,
// never as the user withdrawing the sharing, which ends the recording.
TEST(PulseSystemAudioStream, endsAsAConfigurationChangeWhenItsOutputGoesAway) {
    for (const bool oneApplication : {false, true}) {
        SCOPED_TRACE(oneApplication ? "one application" : "the whole system");
        PrivatePulseServer server;
        const auto headset = server.loadNullSink("headset");
        server.setDefaultSink("headset");
        const auto player =
            server.play(server.writeTone(1000, 30, 0.3, 2), {"application.id=org.example.player"}, "player");
        SystemStreamConfiguration configuration;
        if (oneApplication) configuration.application = "org.example.player";
        auto log = std::make_shared<OutputLog>();
        std::mutex endMutex;
        std::optional<std::exception_ptr> end;
        SystemStreamOutput output;
        output.buffer = [log](const std::string&, std::vector<float> samples, int channels, double) {
            std::lock_guard lock(log->mutex);
            log->bufferFrames.push_back(samples.size() / static_cast<std::size_t>(channels));
        };
        output.stopped = [&](std::exception_ptr error) {
            std::lock_guard lock(endMutex);
            end = error;
        };
        PulseSystemAudioStream stream(configuration, output);
        stream.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return framesIn(*log) >= PulseSystemAudioStream::bufferFrames; }))
            << "no audio arrived";

        server.unloadModule(headset);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(endMutex);
            return end.has_value();
        })) << "the stream did not end";
        stream.stop();
        std::lock_guard lock(endMutex);
        ASSERT_TRUE(*end);
        try {
            std::rethrow_exception(*end);
        } catch (const CaptureInterruption& interruption) {
            EXPECT_EQ(interruption.kind(), CaptureInterruption::Kind::configurationChanged) << interruption.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "ended with " << error.what();
        }
    }
}

}  // namespace PulseSystemAudioStreamTests
}  // namespace auren
