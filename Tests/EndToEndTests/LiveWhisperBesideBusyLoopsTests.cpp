// A meeting of two and a half minutes recorded by the tool with its live
// Whisper transcript (whisper-tiny, installed from a model file of the
// user's own; en-GB, which Whisper serves live), played on a microphone of a
// private sound server, twice: on two quiet cores, then with a busy loop
// holding each of them from before the recording starts until the tool has
// exited, as on a desktop that other programs keep busy. Stopped two
// seconds after the last word. Beside the loops the tool still exits 0,
// says no engine "did not respond", prints live lines, and its saved live
// transcript reads within three points of the quiet one (label models).
// Printed: the words of the quiet transcript that the other lacks (the
// decodes beside the loops take longer, so their windows end elsewhere and
// a few words come out otherwise).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/BusyNeighbour.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecordedUpTo.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace LiveWhisperBesideBusyLoopsTests {

using namespace testsupport;
namespace fs = std::filesystem;

// One recording of the meeting: how the tool ended, the seconds from the
// interrupt to its exit, what it wrote on standard error, the live lines it
// printed, and its saved live transcript.
struct Recorded {
    int status = -1;
    double stopSeconds = 0;
    std::string error;
    std::size_t liveLines = 0;
    std::string text;
};

// A recording of the meeting: the tool's environment and sessions folder,
// the sound server, the meeting's file and seconds, and the cores whose busy
// loops run beside it when `busy`.
struct MeetingRecording {
    std::map<std::string, std::string> environment;
    fs::path sessions;
    const PrivatePulseServer* pulse = nullptr;
    fs::path speech;
    double played = 0;
    std::vector<int> cores;
    bool busy = false;
};

// The meeting played into "voicemic" and recorded by `record start` until
// an interrupt two seconds after its last word.
Recorded recordMeeting(const MeetingRecording& asked) {
    Recorded made;
    BusyLoops loops;
    if (asked.busy) loops.start(asked.cores);
    ToolProcess recorder(murmelPath(),
                         {"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-GB",
                          "--directory", asked.sessions.string()},
                         asked.environment);
    const std::string started = recorder.errorUntil("Press Ctrl-C");
    const std::string id = recordedSessionID(started);
    EXPECT_FALSE(id.empty()) << started;
    if (id.empty()) return made;
    const fs::path folder = asked.sessions / (id + ".auren");
    const bool recording = waitUntil(std::chrono::minutes(2), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= 1.0;
    });
    EXPECT_TRUE(recording) << started;
    if (!recording) return made;
    const double playedFrom = recordedUpTo(folder).value_or(0);
    const auto player = asked.pulse->play(asked.speech);
    EXPECT_EQ(player->finish(), 0);
    // The meeting ends with a second of silence after its last word; one more.
    EXPECT_TRUE(waitUntil(std::chrono::minutes(2), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= playedFrom + asked.played + 1.0;
    }));
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(::kill(recorder.pid(), SIGINT), 0);
    const int status = recorder.finish();
    made.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    loops.stop();
    made.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    made.error = recorder.error();
    for (std::size_t at = 0; at < recorder.output().size();) {
        const std::size_t end = std::min(recorder.output().find('\n', at), recorder.output().size());
        if (end > at) ++made.liveLines;
        at = end + 1;
    }
    const std::optional<std::string> transcript = SessionArchive::currentTranscriptID(folder, testEnv());
    EXPECT_TRUE(transcript.has_value()) << made.error;
    if (transcript) made.text = SessionFiles::transcript(*transcript, folder, testEnv()).text();
    return made;
}

// The words of `quiet` that `busy` does not hold (as many times), in order.
std::vector<std::string> wordsMissing(const std::string& quiet, const std::string& busy) {
    std::map<std::string, int> held;
    for (const std::string& word : TwoVoiceMeeting::wordsOf(busy)) ++held[word];
    std::vector<std::string> missing;
    for (const std::string& word : TwoVoiceMeeting::wordsOf(quiet)) {
        if (held[word]-- <= 0) missing.push_back(word);
    }
    return missing;
}

TEST(LiveWhisperBesideBusyLoops, AMeetingRecordedBesideBusyLoopsReadsAsItDoesOnQuietCores) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));

    PrivatePulseServer pulse;
    RecordingScratch scratch;
    // Twenty-five turns with a second of silence before each: 141 s.
    const TwoVoiceMeeting meeting(scratch.path(), 25, 1.0);
    const fs::path speech = scratch / "meeting.wav";
    writeSpokenWAV(speech, meeting.samples);
    pulse.addFedMicrophone();
    pulse.setDefaultSink("voice-feed");

    const auto environment = scratchEnvironment(scratch.path());
    const fs::path own = scratch / "ggml-tiny.bin";
    fs::copy_file(converted.path, own);
    auto withModel = environment;
    withModel["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const ToolRun setup = runMurmel({"setup", "--whisper"}, withModel);
    ASSERT_EQ(setup.status, 0) << setup.err;

    // The tool, the player and the loops on the same two cores.
    const KeptToCores kept(2);
    MeetingRecording asked{environment, scratch / "quiet", &pulse, speech, meeting.seconds(), kept.cores(), false};
    const Recorded quiet = recordMeeting(asked);
    asked.sessions = scratch / "busy";
    asked.busy = true;
    const Recorded busy = recordMeeting(asked);

    const double quietRate = meeting.wordErrorRate(quiet.text);
    const double busyRate = meeting.wordErrorRate(busy.text);
    std::printf("[tiny, en-GB, %.0f s, %zu words, %zu cores] quiet: %zu live lines, WER %.1f %%, exit %d %.1f s "
                "after the stop; beside busy loops: %zu live lines, WER %.1f %%, exit %d %.1f s after the stop\n",
                meeting.seconds(), meeting.words.size(), kept.cores().size(), quiet.liveLines, 100 * quietRate,
                quiet.status, quiet.stopSeconds, busy.liveLines, 100 * busyRate, busy.status, busy.stopSeconds);
    const std::vector<std::string> missing = wordsMissing(quiet.text, busy.text);
    std::printf("  words of the quiet transcript missing beside the loops: %zu%s\n", missing.size(),
                missing.empty() ? "" : (": " + testing::PrintToString(missing)).c_str());
    std::fflush(stdout);
    for (const Recorded* run : {&quiet, &busy}) {
        EXPECT_EQ(run->status, 0) << run->error;
        EXPECT_GT(run->liveLines, 0u) << run->error;
        EXPECT_EQ(run->error.find("did not respond"), std::string::npos) << run->error;
        EXPECT_EQ(run->error.find("needs retry"), std::string::npos) << run->error;
    }
    EXPECT_LE(busyRate, quietRate + 0.03) << "quiet: \"" << quiet.text << "\"\nbeside busy loops: \"" << busy.text
                                          << "\"";
}

}  // namespace LiveWhisperBesideBusyLoopsTests
}  // namespace auren
