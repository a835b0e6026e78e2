// A whole recording through the production dependencies: live captures of a
// private sound server and pocketsphinx.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <thread>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenMeeting/Recording/RecordingWorkflow.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"

namespace auren {
namespace {

using namespace testsupport;

// The frames of a saved chunk, read back with libsndfile.
sf_count_t framesIn(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (sound == nullptr) return -1;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    return read;
}

TEST(RecordingWorkflow, RecordsASpokenSentenceFromTheSoundServerForFiveSeconds) {
    PrivatePulseServer server;
    const auto sentence = server.folder() / "sentence.wav";
    writeSpeech(sentence, testSentence);
    TemporaryFolder root;
    auto stop = std::make_shared<CountingStopSource>();
    std::mutex mutex;
    std::vector<std::string> messages;
    std::atomic<bool> recording{false};
    auto d = RecordingDependencies::live(stop,
                                         RecordingReporter{nullptr,
                                                           [&](const std::string& message) {
                                                               std::lock_guard lock(mutex);
                                                               messages.push_back(message);
                                                           }},
                                         nullptr);
    // The free space is the one stand-in: what other processes do to the disk
    // must not decide whether the recording starts.
    d.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{100'000'000'000});
    d.statusObserver = [&](const RecorderStatus& status) {
        if (status.phase == RecorderPhase::recording) recording = true;
    };
    RecordingOptions o;
    o.name = "Standup";
    o.source = AudioSource::microphoneAndSystem;
    o.locale = "en-US";
    o.root = root.path();
    o.duration = 5.0;
    o.microphone = RecordingOptions::microphoneFor(o.source);

    const auto main = std::make_shared<ManualExecutor>();
    const auto running = launch(main, RecordingWorkflow::run(o, d));
    ASSERT_TRUE(pumpUntil(*main, [&] { return recording.load() || running.isFinished(); }));
    // The sentence plays into the null sink while the main executor goes on.
    std::unique_ptr<PrivatePulseServer::Player> player;
    std::jthread starting([&] { player = server.play(sentence); });
    ASSERT_TRUE(pumpUntil(*main, [&] { return running.isFinished(); }, std::chrono::minutes(2)));
    starting.join();
    const auto outcome = running.get();

    EXPECT_EQ(outcome.stopReason, StopReason::duration);
    EXPECT_EQ(RecordingWorkflow::recordedStopReason(outcome.directory), StopReason::duration);
    EXPECT_EQ(outcome.archiveStatus, "complete") << ::testing::PrintToString(outcome.transcriptErrors);
    EXPECT_EQ(stop->restores, 1);

    // Both tracks' chunks hold audio that reads back.
    const auto manifest = SessionArchive::readManifest(outcome.directory);
    std::map<std::string, sf_count_t> frames;
    for (const auto& chunk : manifest.chunks) {
        const auto read = framesIn(SessionArchive::chunkFile(chunk, outcome.directory));
        EXPECT_EQ(read, chunk.frameCount) << chunk.relativePath;
        frames[chunk.track] += read;
    }
    EXPECT_GT(frames["mic"], 0);
    EXPECT_GT(frames["system"], 0);

    // The sentence is on the system track of the saved transcript.
    ASSERT_TRUE(outcome.transcriptID.has_value());
    const auto transcript =
        AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24);
    std::string system;
    for (const auto& segment : transcript.segments) {
        if (segment.track == "system") system += segment.text + " ";
    }
    EXPECT_GE(wordOverlap(testSentence, system), 0.5) << system;
    EXPECT_EQ(statusFile(outcome.directory).phase, RecorderPhase::exited);
}

}  // namespace
}  // namespace auren
