// RecordingWorkflow over the live captures of a private sound server and
// live speech by pocketsphinx.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecordingWorkflowSoundServerTests {

using namespace testsupport;

// The test sentence after a second of silence, as a WAV file.
std::filesystem::path paddedSentence(const std::filesystem::path& folder) {
    writeSpeech(folder / "sentence.wav", testSentence);
    const Sound spoken = readSound(folder / "sentence.wav");
    // The vector starts with sampleRate zeros, which at one channel is exactly one second of
    // silence: 16000 samples if the speech came out at 16 kHz. The spoken samples then follow at
    // the same rate, so no resampling is needed.
    std::vector<float> samples(static_cast<std::size_t>(spoken.sampleRate), 0.0F);
    samples.insert(samples.end(), spoken.samples.begin(), spoken.samples.end());
    const auto path = folder / "padded.wav";
    // Opening for writing takes rate, channels and format from this struct, so all three must be
    // set before sf_open.
    SF_INFO info{};
    info.samplerate = static_cast<int>(spoken.sampleRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
}

// Frames of a saved chunk, read back with libsndfile.
sf_count_t framesIn(const std::filesystem::path& chunk) {
    SF_INFO info{};
    SNDFILE* file = sf_open(chunk.c_str(), SFM_READ, &info);
    // No frame count can equal -1, so an unreadable chunk fails the comparison in
    // expectAudioInBothTracks instead of passing as an empty one.
    if (file == nullptr) return -1;
    // sf_readf_float counts in frames but fills interleaved samples, so the buffer needs frames
    // times channels: 4800 stereo frames take 9600 floats.
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return read;
}

// The live services, without a system bus and with a roomy volume.
RecordingDependencies soundServerDependencies(std::shared_ptr<RecorderStopSource> stop, RecordingReporter reporter) {
    auto d = RecordingDependencies::live({WorkerPool::current(), testsupport::testEnv()}, std::move(stop), std::move(reporter),
                                          nullptr);
    d.power = nullptr;
    d.makePowerAssertion = [](const std::string&) { return std::shared_ptr<PowerAssertionHandle>(); };
    d.makeDisplayAssertion = [](const std::string&) { return std::shared_ptr<PowerAssertionHandle>(); };
    // A fixed 100 GB keeps the workflow's disk check independent of how full the test machine is.
    d.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{100000000000});
    d.findInputDevices = [] { return RecordingDependencies::placeholderDevices; };
    return d;
}

// Every listed chunk reads back with its frame count, and both tracks hold audio.
void expectAudioInBothTracks(const std::filesystem::path& session) {
    const auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    for (const std::string track : {"mic", "system"}) {
        SCOPED_TRACE(track);
        sf_count_t frames = 0;
        for (const auto& chunk : manifest.chunks) {
            if (chunk.track != track) continue;
            const auto read = framesIn(session / chunk.relativePath);
            EXPECT_EQ(read, chunk.frameCount);
            // The clamp keeps an unreadable chunk's -1 from lowering the track's total.
            frames += std::max<sf_count_t>(read, 0);
        }
        // A track without a single chunk in the manifest passes the loop untouched and is caught
        // here, with a total of 0.
        EXPECT_GT(frames, 0);
    }
}

TEST(RecordingWorkflow, RecordsAPrivateSoundServersMicrophoneAndSystemAudioWithLiveSpeech) {
    // Declared first and so destroyed last: the server outlives the recording and the player that
    // depend on it.
    PrivatePulseServer server;
    TemporaryFolder sounds;
    TemporaryFolder root;
    const auto sentence = paddedSentence(sounds.path());

    auto stop = std::make_shared<CountingStopSource>();
    std::mutex mutex;
    std::vector<std::string> messages;
    RecordingReporter reporter{nullptr, [&](const std::string& message) {
                                   // The reporter and the wait below both touch the list of
                                   // messages, so each takes this mutex first.
                                   std::lock_guard lock(mutex);
                                   messages.push_back(message);
                               }};
    const auto d = soundServerDependencies(stop, reporter);

    RecordingOptions o;
    o.name = "Standup";
    o.source = AudioSource::microphoneAndSystem;
    o.locale = "en-US";
    o.root = root.path();
    // Nothing in the test asks the recording to stop. It ends when these five seconds run out,
    // which is why the stop reason below must be duration.
    o.duration = 5.0;
    o.microphone = MicrophoneSelection::systemDefault;

    const auto main = std::make_shared<ManualExecutor>();
    const auto running = launch(main, RecordingWorkflow::run(o, d));
    const auto pump = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the deadline, so work that finished during the last step
        // still counts. Tasks queued on the main executor are run here one at a time, on the
        // test's own thread, with a 1 ms sleep only when none is waiting.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!main->runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    // Capture runs once the archive is announced; the sentence plays then.
    ASSERT_TRUE(pump(
        [&] {
            std::lock_guard lock(mutex);
            for (const auto& message : messages) {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test.
                if (message.rfind("Audio archive: ", 0) == 0) return true;
            }
            // A recording that ends before its announcement also ends the wait, instead of using
            // up the 30 seconds. The assertion after the wait then tells the two cases apart.
            return running.isFinished();
        },
        std::chrono::seconds(30)));
    ASSERT_FALSE(running.isFinished());
    // Kept in a variable so that the player lives to the end of the test rather than to the end of
    // this statement.
    const auto player = server.play(sentence);
    ASSERT_TRUE(pump([&] { return running.isFinished(); }, std::chrono::seconds(120)));
    const RecordingOutcome outcome = running.get();

    EXPECT_EQ(outcome.stopReason, StopReason::duration);
    EXPECT_EQ(RecordingWorkflow::recordedStopReason(outcome.directory, testsupport::testEnv()), StopReason::duration);
    EXPECT_EQ(stop->restores, 1);

    expectAudioInBothTracks(outcome.directory);

    ASSERT_TRUE(outcome.transcriptID.has_value());
    const auto transcript =
        AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*outcome.transcriptID, outcome.directory), 1 << 24, testsupport::testEnv());
    // Only the system track is compared, since the sentence is played through the server and not
    // spoken into a microphone.
    std::string system;
    for (const auto& segment : transcript.segments) {
        if (segment.track == "system") system += segment.text + " ";
    }
    // Half of the words is enough, because live recognition may mishear some of them. The
    // recognized text is printed on failure.
    EXPECT_GE(wordOverlap(testSentence, system), 0.5) << system;
    EXPECT_TRUE(writerLockFree(outcome.directory));
}

}  // namespace RecordingWorkflowSoundServerTests
}  // namespace auren
