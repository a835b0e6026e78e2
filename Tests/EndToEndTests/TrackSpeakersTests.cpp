// A call recorded by the tool on a private sound server with no speaker
// models installed: the microphone (flite's slt voice on a microphone of its
// own) is the user, "Me", and the call's far side (flite's rms voice played
// on the speakers, heard as system audio) one speaker, "System audio", that
// the user names and links to a person. Labelling the meeting again with a
// diarizer (the scripted one of diarize_probe) keeps the name on her turns.

#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RecordedUpTo.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/SpokenWAV.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TrackSpeakersTests {

using namespace testsupport;
namespace fs = std::filesystem;

void appendSilence(std::vector<float>& samples, double seconds) {
    samples.insert(samples.end(), static_cast<std::size_t>(seconds * spokenRate), 0.0F);
}

// The session's current transcript and its speaker projection as every
// reader shows it.
SpeakerProjection shownSpeakers(const fs::path& session) {
    const std::optional<std::string> id = SessionArchive::currentTranscriptID(session, testsupport::testEnv());
    if (!id) throw std::runtime_error("no transcript");
    const Transcript transcript = SessionFiles::transcript(*id, session, testsupport::testEnv());
    const auto head = SpeakerAnalysis::headState(session, transcript, testsupport::testEnv());
    if (!head || !head->projection) throw std::runtime_error("no speaker labels");
    return *head->projection;
}

const ProjectedSpeaker* speakerOf(const SpeakerProjection& projection, const std::optional<std::string>& id) {
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (id && speaker.id == *id) return &speaker;
    }
    return nullptr;
}

TEST(TrackSpeakers, ACallWithoutSpeakerModelsIsLabelledByTrackAndItsNamesOutliveALaterDiarizer) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto& sentences = meetingSentences();
    const std::vector<float> mine = fliteSpeech(scratch / "me-1.wav", sentences[0], "slt");
    const std::vector<float> theirs = fliteSpeech(scratch / "far.wav", sentences[1], "rms");
    const std::vector<float> mineAgain = fliteSpeech(scratch / "me-2.wav", sentences[3], "slt");
    // The two sides take turns, two seconds apart.
    std::vector<float> microphone;
    std::vector<float> farSide;
    appendSilence(microphone, 0.5);
    appendSilence(farSide, 0.5);
    microphone.insert(microphone.end(), mine.begin(), mine.end());
    appendSilence(farSide, static_cast<double>(mine.size()) / spokenRate);
    appendSilence(microphone, 2.0 + static_cast<double>(theirs.size()) / spokenRate + 2.0);
    appendSilence(farSide, 2.0);
    farSide.insert(farSide.end(), theirs.begin(), theirs.end());
    microphone.insert(microphone.end(), mineAgain.begin(), mineAgain.end());
    appendSilence(microphone, 1.0);
    writeSpokenWAV(scratch / "microphone.wav", microphone);
    writeSpokenWAV(scratch / "far-side.wav", farSide);

    // A microphone of its own, fed by a sink nothing else plays into; the
    // default sink stays the speakers, whose monitor is the system audio.
    pulse.addFedMicrophone();

    const fs::path sessions = scratch / "meetings";
    const auto environment = scratchEnvironment(scratch.path());
    ToolProcess recorder(murmelPath(),
                         {"record", "start", "--source", "mic+system", "--microphone", "default", "--locale", "en-US",
                          "--directory", sessions.string()},
                         environment);
    const std::string started = recorder.errorUntil("Press Ctrl-C");
    const std::string id = recordedSessionID(started);
    ASSERT_FALSE(id.empty()) << started;
    const fs::path folder = sessions / (id + ".auren");
    ASSERT_TRUE(waitUntil(std::chrono::minutes(1), [&] {
        return fs::exists(folder / "audio/mic/000001.caf") && fs::exists(folder / "audio/system/000001.caf");
    })) << started;
    // A second of both tracks recorded before the voices start.
    ASSERT_TRUE(waitUntil(std::chrono::minutes(1), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= 1.0;
    }));
    const double playedFrom = recordedUpTo(folder).value_or(0);
    {
        ChildProcess microphonePlayer("/usr/bin/paplay", {"--server=" + pulse.serverAddress(), "--device=voice-feed",
                                                          (scratch / "microphone.wav").string()});
        microphonePlayer.closeInput();
        const auto farSidePlayer = pulse.play(scratch / "far-side.wav");
        ASSERT_EQ(farSidePlayer->finish(), 0);
        ASSERT_EQ(microphonePlayer.wait(), 0);
    }
    // Both voices recorded, and a second and a half after them.
    const double played = static_cast<double>(std::max(microphone.size(), farSide.size())) / spokenRate;
    ASSERT_TRUE(waitUntil(std::chrono::minutes(2), [&] {
        const std::optional<double> recorded = recordedUpTo(folder);
        return recorded && *recorded >= playedFrom + played + 1.5;
    }));
    ASSERT_EQ(::kill(recorder.pid(), SIGINT), 0);
    const int status = recorder.finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << recorder.error();

    // The user and the far side, by track, as channel labels.
    const ToolRun listed = runMurmel({"speakers", "list", folder.string()}, environment);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("Me"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("System audio"), std::string::npos) << listed.out;
    const SpeakerProjection byTrack = shownSpeakers(folder);
    ASSERT_EQ(byTrack.speakers.size(), 2u) << listed.out;
    for (const ProjectedSpeaker& speaker : byTrack.speakers) {
        EXPECT_EQ(speaker.provenance, LabelProvenance::channelAssumption()) << speaker.id;
    }

    const ToolRun renamed = runMurmel({"speakers", "rename", folder.string(), "System audio", "Alice"}, environment);
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    const ToolRun linked = runMurmel({"speakers", "link", folder.string(), "Alice", "new:Alice"}, environment);
    ASSERT_EQ(linked.status, 0) << linked.err;
    const std::string named = readFile(folder / "exports" / "transcript.md");
    EXPECT_NE(named.find("**Alice**"), std::string::npos) << named;
    EXPECT_NE(named.find("**Me**"), std::string::npos) << named;
    EXPECT_EQ(named.find("System audio"), std::string::npos) << named;

    // The speaker models arrive: the far side is diarized, without --force,
    // and Alice keeps the turns she spoke, still linked.
    const ToolRun diarized =
        runProgram(cliHelper("diarize_probe"), {"session", "diarize", folder.string()}, environment);
    ASSERT_EQ(diarized.status, 0) << diarized.err << diarized.out;
    const SpeakerProjection relabelled = shownSpeakers(folder);
    const DiarizationRun run = SessionSpeakerStore::readRun(relabelled.runID, folder, testsupport::testEnv());
    ASSERT_TRUE(run.engine) << "labelled by the diarizer";
    std::size_t farTurns = 0;
    for (const ProjectedTurn& turn : relabelled.shownTurns) {
        const ProjectedSpeaker* speaker = speakerOf(relabelled, turn.speakerID);
        ASSERT_NE(speaker, nullptr) << turn.id;
        if (turn.track == "system") {
            ++farTurns;
            EXPECT_NE(speaker->id, "system:track") << turn.id;
            EXPECT_EQ(speaker->name, "Alice") << turn.id;
            EXPECT_TRUE(speaker->profileID) << turn.id;
        } else {
            EXPECT_EQ(speaker->id, "mic:me") << turn.id;
        }
    }
    EXPECT_GT(farTurns, 0u);
    const std::string relabelledExport = readFile(folder / "exports" / "transcript.md");
    EXPECT_NE(relabelledExport.find("**Alice**"), std::string::npos) << relabelledExport;
}

}  // namespace TrackSpeakersTests
}  // namespace auren
