// A recorder killed in the middle of a meeting (kill -9, as an out-of-memory
// killer or a crashed desktop does it) loses no audio it had written: its
// session is recovered with the open chunks, and the words spoken before the
// kill are in a transcript of the recovered audio.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace CrashRecoveryTests {

using namespace testsupport;

double listedSeconds(const SessionManifest& manifest, const std::string& track) {
    double seconds = 0;
    for (const auto& chunk : manifest.chunks) {
        if (chunk.track == track) seconds += static_cast<double>(chunk.frameCount) / chunk.sampleRate;
    }
    return seconds;
}

TEST(CrashRecovery, ARecorderKilledTwelveSecondsInKeepsItsAudioAndTheWordsSpoken) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    const auto speech = scratch / "sentence.wav";
    writeSpeech(speech, testSentence);

    ToolProcess recorder(murmelPath(), {"record", "start", "--locale", "en-US", "--directory", sessions.string()},
                         scratchEnvironment(scratch.path()));
    const std::string said = recorder.errorUntil("Press Ctrl-C");
    const std::string id = recordedSessionID(said);
    ASSERT_FALSE(id.empty()) << said;
    const auto folder = sessions / (id + ".auren");
    // Twelve seconds of audio in: counted from the moment both tracks write.
    ASSERT_TRUE(waitUntil(std::chrono::minutes(1), [&] {
        return fs::exists(folder / "audio/mic/000001.caf") && fs::exists(folder / "audio/system/000001.caf");
    })) << said;
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto player = pulse.play(speech);
    std::this_thread::sleep_until(started + std::chrono::seconds(12));
    ASSERT_EQ(::kill(recorder.pid(), SIGKILL), 0);
    const int status = recorder.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << recorder.error();

    const RecoveryReport report = SessionArchive::recover(folder, testsupport::testEnv());
    EXPECT_TRUE(report.unrecoveredChunks.empty());
    ASSERT_TRUE(report.manifest);
    const SessionManifest& manifest = *report.manifest;
    EXPECT_EQ(manifest.status, "interrupted");
    EXPECT_GE(listedSeconds(manifest, "mic"), 11.0);
    EXPECT_GE(listedSeconds(manifest, "system"), 11.0);

    // The sentence played into the speakers is in the recovered system audio.
    const auto rendered = scratch / "system.caf";
    TrackRenderer::render({.session = folder,
                           .manifest = manifest,
                           .track = "system",
                           .to = rendered,
                           .compressGapsLongerThan = 60,
                           .keptSilence = 5, .env = testsupport::testEnv()});
    const ToolRun run = runMurmel({"transcribe", rendered.string(), "--locale", "en-US", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = AurenJSON::decode<Transcript>(run.out).text();
    EXPECT_GE(wordOverlap(testSentence, text), 0.6) << text;
}

}  // namespace CrashRecoveryTests
}  // namespace auren
