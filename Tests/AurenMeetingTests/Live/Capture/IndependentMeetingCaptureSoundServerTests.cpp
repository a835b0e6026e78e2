// IndependentMeetingCapture over live captures of a private sound server.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AurenAudioTests/CaptureTestSupport.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Live/Capture/IndependentMeetingCapture.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace IndependentMeetingCaptureSoundServerTests {

using testsupport::PrivatePulseServer;

// The frames of one track, in order.
std::vector<CapturedAudio> track(const std::vector<CapturedAudio>& frames, const std::string& name) {
    std::vector<CapturedAudio> found;
    for (const auto& frame : frames) {
        if (frame.track == name) found.push_back(frame);
    }
    return found;
}

TEST(IndependentMeetingCapture, recordsTheSoundServersMicrophoneAndSystemAudioOnTheMicrophonesTimeline) {
    PrivatePulseServer server;
    const auto player = server.play(server.writeTone(1000, 30, 0.3, 2));
    const auto main = std::make_shared<ManualExecutor>();
    const auto capture = IndependentMeetingCapture::make(4096, WorkerPool::current().timer(), testsupport::testEnv());

    // Second 100 of the meeting: a system capture on a timeline of its own
    // would start near 0.
    CaptureRequest request;
    request.source = AudioSource::microphoneAndSystem;
    request.timelineOffset = 100;
    const auto started = launch(main, capture->start(request));
    ASSERT_TRUE(testsupport::pumpUntil(*main, [&] { return started.isFinished(); }));
    started.get();

    std::mutex mutex;
    std::vector<CapturedAudio> frames;
    double seconds[2] = {0, 0};  // mic, system
    std::jthread reader([&] {
        try {
            while (auto frame = testsupport::nextWithin(*capture->frames())) {
                std::lock_guard lock(mutex);
                seconds[frame->track == "system" ? 1 : 0] += frame->frame.duration();
                frames.push_back(std::move(*frame));
            }
        } catch (...) {
            // Checked below: the frames must end normally.
        }
    });
    // The system side starts on the main executor, after the microphone.
    const bool recorded = testsupport::pumpUntil(*main, [&] {
        std::lock_guard lock(mutex);
        return seconds[0] >= 3 && seconds[1] >= 1;
    });
    const auto stopped = launch(main, capture->stop());
    ASSERT_TRUE(testsupport::pumpUntil(*main, [&] { return stopped.isFinished(); }));
    stopped.get();
    reader.join();
    ASSERT_TRUE(recorded) << seconds[0] << " s of microphone and " << seconds[1] << " s of system audio";

    const auto microphone = track(frames, "mic");
    const auto system = track(frames, "system");
    EXPECT_EQ(microphone.size() + system.size(), frames.size());
    EXPECT_NEAR(testsupport::frequency(testsupport::firstChannel(microphone), 48000, 4800),
                PrivatePulseServer::sineFrequency, 1.0);
    EXPECT_NEAR(testsupport::frequency(testsupport::firstChannel(system), 48000, 4800), 1000, 2);

    // Both tracks lie on the stretch of the meeting the microphone recorded.
    // The system stream drains after the microphone's: on a busy machine its
    // last buffers have ended up to 0.7 s past the microphone's end.
    const double micEnd = microphone.back().frame.startTime() + microphone.back().frame.duration();
    EXPECT_GE(microphone.front().frame.startTime(), 100);
    for (const auto& frame : system) {
        EXPECT_GE(frame.frame.startTime(), 100);
        EXPECT_LE(frame.frame.startTime(), micEnd + 1.0);
    }
    // The system stream starts after the microphone's, and that lost no
    // audio: no frame of either track is marked.
    for (const auto& frame : system) EXPECT_EQ(frame.discontinuity, std::nullopt);
    for (const auto& frame : microphone) EXPECT_EQ(frame.discontinuity, std::nullopt);
    EXPECT_TRUE(capture->unavailableTailTracks().empty());
    EXPECT_EQ(capture->droppedBuffers(), 0);
}

}  // namespace IndependentMeetingCaptureSoundServerTests
}  // namespace auren
