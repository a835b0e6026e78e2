#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "RecordingTestSupport.hpp"

namespace auren {
namespace RecordingThreadsTests {

using namespace testsupport;
using namespace std::chrono_literals;

std::size_t threadsInProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// A minute of "mic+system" with live transcription, both tracks fed in
// 0.1 s steps of the hand-moved clocks, on an executor with a pool of its
// own: the process's thread count is sampled at every step.
TEST(RecordingThreads, ARecordingRunsOnAFixedNumberOfThreadsWhateverItsLength) {
    RecorderFixture f;
    RecordingDependencies d = f.dependencies();
    RecordingOptions o = f.options(AudioSource::microphoneAndSystem);
    o.recordOnly = false;
    o.duration = 60.0;
    d.power = nullptr;
    d.postProcess = [](const std::filesystem::path&, std::shared_ptr<ProcessingLease>,
                       RecordingDependencies::ProgressCallback, std::stop_token) {
        PostProcessingRecord record;
        record.state = PostProcessingState::succeeded;
        return record;
    };
    auto capture = std::make_shared<FakeCapture>();
    f.captures.push_back(capture);

    const auto running = launch(f.main, RecordingWorkflow::run(o, d));
    ASSERT_TRUE(f.pumpUntil([&] { return capture->startCount() == 1 || running.isFinished(); }));
    constexpr int startUpSteps = 50;  // the first 5 s start the tracks, their sessions and writers
    std::vector<std::size_t> samples;
    for (int step = 0; step < 650 && !running.isFinished(); ++step) {
        for (const auto* track : {"mic", "system"}) {
            capture->stream->offer(CapturedAudio{track, PCMFrame(std::vector<float>(4800, 0.1f), 48000, 1, step * 0.1),
                                                 false, std::nullopt});
        }
        f.clock->advance(0.1);
        f.timer->advance(100ms);
        f.pumpUntil([&] { return f.main->pendingCount() == 0; });
        std::this_thread::sleep_for(2ms);
        if (step >= startUpSteps && step < 590) samples.push_back(threadsInProcess());
    }
    ASSERT_TRUE(f.pumpUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(running.get().stopReason, StopReason::duration);

    ASSERT_FALSE(samples.empty());
    const auto half = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    const std::size_t earlier = *std::max_element(samples.begin(), half);
    const std::size_t later = *std::max_element(half, samples.end());
    // Nothing grows with the length of the recording: the second half of the
    // minute never needs a thread the first half did not have.
    EXPECT_LE(later, earlier) << "thread counts from " << *std::min_element(samples.begin(), samples.end()) << " to "
                              << *std::max_element(samples.begin(), samples.end());
    EXPECT_LE(f.workers.threadCount(), 16u);
}

}  // namespace RecordingThreadsTests
}  // namespace auren
