#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerEditCommandFaultSweepTests {

namespace fs = std::filesystem;
using testsupport::FaultSweep;

const std::string newName = "Person 0";

fs::path meetingIn(const fs::path& root) { return FaultSweep::onlyFolderIn(root / "sessions"); }
SpeakerProfileStore peopleIn(const fs::path& root, const SystemEnv& env) {
    return SpeakerProfileStore(root / "people" / "Speakers", env);
}

// A finished meeting labelled by run R1 (S1, S2, S1), with no edit yet,
// whose export files show those labels; nobody in the people store.
void makeExportedMeeting(const fs::path& root) {
    fs::create_directories(root / "sessions");
    testsupport::LabelledSession meeting(root / "sessions");
    meeting.label({"S1", "S2", "S1"});
    meeting.close();
    SessionExports::regenerate(meeting.session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
}

// `murmel speakers rename <meeting> S1 "Person 0"`: the command as the
// command line runs it, without voice models.
void renameSpeaker(const fs::path& root, const SystemEnv& env) {
    const SpeakerProfileStore people = peopleIn(root, env);
    const SpeakerEditAction rename{SpeakerEditAction::Rename{"S1", newName}};
    SpeakerEditCommand::run({LoadedSpeakers::load(meetingIn(root), people, testsupport::testEnv()),
                             SpeakerEditCommand::Edit{{rename}}, env},
                            nullptr, [](const SpeakerEditCommand::Message&) {});
}

// `murmel session recover <meeting>` with its export step and without echo
// analysis or voice samples, which this meeting has nothing for.
void recoverMeeting(const fs::path& root, const SystemEnv& env) {
    SessionRecoveryCommand::Dependencies dependencies = SessionRecoveryCommand::Dependencies::live();
    dependencies.echoNeeded = [](const fs::path&, const SystemEnv&) { return false; };
    dependencies.refreshSamples = [](const fs::path&, const VoiceProfileService::VoiceSampleExtractorFactory&,
                                     const SpeakerProfileStore&, const SystemEnv&, std::stop_token) {};
    SessionRecoveryCommand::Request request;
    request.session = meetingIn(root);
    SessionRecoveryCommand::run(
        request,
        {.profiles = std::make_shared<SpeakerProfileStore>(peopleIn(root, env)), .workers = WorkerPool::current(), .env = env},
        {}, {}, {}, dependencies);
}

// What a reader sees: how many edits the journal holds, whether the export
// files show the new name (all three, none, or some), and whether the record
// is final and names exactly the files there, or in progress and knows each
// of them (a rewrite still owed). A record that is neither is its own state.
std::string meetingView(const fs::path& root) {
    const fs::path session = meetingIn(root);
    const std::size_t edits = SessionSpeakerStore::readEdits(session, testsupport::testEnv()).edits.size();
    const auto read = SessionExports::readRecordChecked(session, testsupport::testEnv());
    if (!read.record || read.damaged) throw std::runtime_error("no usable export record");
    int showing = 0;
    bool final = !read.record->pending;
    bool known = true;
    for (const std::string ext : {"md", "json", "txt"}) {
        const std::string name = "transcript." + ext;
        const std::string bytes = testsupport::readFile(SessionPaths::exportFile(ext, session));
        const std::string digest = SHA256::hex(bytes);
        if (bytes.find(newName) != std::string::npos) ++showing;
        known = known && read.record->isGenerated(name, digest);
        final = final && read.record->files.at(name) == digest;
    }
    const std::string exports = showing == 3 ? "exports show " + newName
                                : showing == 0 ? "exports without " + newName
                                               : "exports partly rewritten";
    const std::string record = !known                  ? "a record that does not know the files"
                               : read.record->pending ? "rewrite owed"
                               : final                 ? "record final"
                                                       : "a final record of other files";
    return std::to_string(edits) + " edits; " + exports + "; " + record;
}

const std::string before = "0 edits; exports without " + newName + "; record final";
const std::string after = "1 edits; exports show " + newName + "; record final";

// Where a failed or killed rename may stop: the rewrite marked as owed
// before the edit is saved, then the files rewritten one by one.
const std::vector<std::string> owedStates{
    "0 edits; exports without " + newName + "; rewrite owed",
    "1 edits; exports without " + newName + "; rewrite owed",
    "1 edits; exports partly rewritten; rewrite owed",
    "1 edits; exports show " + newName + "; rewrite owed",
};

struct SweepSupport {
    testsupport::TemporaryFolder support;
    testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
};

// A speaker rename stopped at any step leaves the exports current, or
// marked as owing a rewrite; the same command run again, though it then
// has nothing to change, finishes the rewrite and removes what the killed
// writes left in exports/.
TEST(SpeakerEditCommandFaultSweep, ARenameStoppedAnywhereIsFinishedByTheSameCommandAgain) {
    const SweepSupport environment;
    const auto counts = FaultSweep::run({
        .name = "speaker rename, then the same rename",
        .prepare = makeExportedMeeting,
        .operate = renameSpeaker,
        .state = meetingView,
        .between = owedStates,
        .repeatRemovesTemporaryFiles = true,
    });
    EXPECT_GE(counts.errors, 8);
    EXPECT_GE(counts.killPoints, 8);
    EXPECT_GE(counts.powerLossPoints, 3);
}

// The same faults, then `session recover`, which has nothing to rebuild:
// it rewrites the exports still owed (the meeting as the journal has it,
// edit or not) and sweeps every leftover; the rename run again then finds
// nothing more to do than make the edit if it was never saved.
TEST(SpeakerEditRecoveryFaultSweep, ARenameStoppedAnywhereIsFinishedByRecovery) {
    const SweepSupport environment;
    const auto counts = FaultSweep::run({
        .name = "speaker rename, then session recover",
        .prepare = makeExportedMeeting,
        .operate = renameSpeaker,
        .state = meetingView,
        .repeat =
            [](const fs::path& root, const SystemEnv& env) {
                recoverMeeting(root, env);
                const std::string recovered = meetingView(root);
                const std::size_t left = testsupport::namesIn(SessionPaths::exports(meetingIn(root))).size();
                if (recovered != before && recovered != after) {
                    throw std::runtime_error("recovery left " + recovered);
                }
                if (left != 4) throw std::runtime_error("recovery left " + std::to_string(left) + " entries in exports/");
                renameSpeaker(root, env);
            },
        .between = owedStates,
        .repeatRemovesTemporaryFiles = true,
    });
    EXPECT_GE(counts.killPoints, 8);
}

}  // namespace SpeakerEditCommandFaultSweepTests
}  // namespace auren
