// A meeting recorded by the tool, then given its final transcript the way a
// user does it with a Whisper model file of their own: `murmel setup
// --whisper` with AUREN_WHISPER_MODEL_FILE naming the file (README.md's
// "Where data lives") copies, checks and installs it, and `murmel session
// deep-transcribe` transcribes the recorded audio on it. The model is
// openai/whisper-tiny converted by the test tools (label models); the
// meeting is two of flite's voices taking three turns on a microphone of a
// private sound server.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecordedUpTo.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/WordEdits.hpp"

namespace auren {
namespace FinalTranscriptTests {

using namespace testsupport;
namespace fs = std::filesystem;

// A microphone of its own, "voicemic", made the default input, fed by what
// plays into the default sink.
void useVoiceMicrophone(const PrivatePulseServer& pulse) {
    pulse.addFedMicrophone();
    pulse.setDefaultSink("voice-feed");
}

TEST(FinalTranscript, ARecordedMeetingIsTranscribedAgainOnTheUsersOwnTinyModel) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));

    useTwoCores();
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const TwoVoiceMeeting meeting(scratch.path(), 3, 0.8);
    const fs::path speech = scratch / "meeting.wav";
    writeSpokenWAV(speech, meeting.samples);
    useVoiceMicrophone(pulse);

    // The meeting, recorded from the microphone until an interrupt after the
    // last word.
    const fs::path sessions = scratch / "meetings";
    const auto environment = scratchEnvironment(scratch.path());
    ToolProcess recorder(murmelPath(),
                         {"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                          "--directory", sessions.string()},
                         environment);
    const std::string started = recorder.errorUntil("Press Ctrl-C");
    const std::string id = recordedSessionID(started);
    ASSERT_FALSE(id.empty()) << started;
    const fs::path folder = sessions / (id + ".auren");
    ASSERT_TRUE(waitUntil(std::chrono::minutes(1), [&] { return fs::exists(folder / "audio/mic/000001.caf"); })) << started;
    ASSERT_TRUE(waitUntil(std::chrono::minutes(1), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= 1.0;
    }));
    const double playedFrom = recordedUpTo(folder).value_or(0);
    // However slowly a busy machine plays it, the whole meeting is heard,
    // then a second and a half of silence after its last word.
    const auto player = pulse.play(speech);
    ASSERT_EQ(player->finish(), 0);
    const double played = static_cast<double>(meeting.samples.size()) / spokenRate;
    ASSERT_TRUE(waitUntil(std::chrono::minutes(2), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= playedFrom + played + 1.5;
    }));
    ASSERT_EQ(::kill(recorder.pid(), SIGINT), 0);
    const int status = recorder.finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << recorder.error();

    // The user's file, under the name whisper.cpp's files have.
    const fs::path own = scratch / "ggml-tiny.bin";
    fs::copy_file(converted.path, own);
    auto withModel = environment;
    withModel["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const ToolRun setup = runMurmel({"setup", "--whisper"}, withModel);
    ASSERT_EQ(setup.status, 0) << setup.err;
    EXPECT_EQ(setup.out,
              "Ready: deep transcription model (Whisper tiny, whisper.cpp).\n"
              "Whisper by OpenAI (MIT), in a whisper.cpp model file of your own; see THIRD_PARTY_NOTICES.md.\n");
    EXPECT_NE(setup.err.find("Copying ggml-tiny.bin…"), std::string::npos) << setup.err;

    const ToolRun run = runMurmel({"session", "deep-transcribe", folder.string(), "--json"}, withModel);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << "standard output: " << run.out << "\nstandard error: " << run.err;
    const PostProcessingRecord record = AurenJSON::decode<PostProcessingRecord>(run.out);
    ASSERT_TRUE(record.transcriptID) << run.out;
    const fs::path file = SessionPaths::transcript(*record.transcriptID, folder);
    ASSERT_TRUE(fs::is_regular_file(file)) << run.out;
    const Transcript transcript = AurenJSON::decode<Transcript>(readFile(file));
    EXPECT_EQ(transcript.engine, std::optional<std::string>("whisper:tiny"));
    const std::string text = transcript.text();
    EXPECT_LE(wordErrorPercent(meeting.words, TwoVoiceMeeting::wordsOf(text)), 35.0) << text;
}

}  // namespace FinalTranscriptTests
}  // namespace auren
