/*
 * Plants one abandoned temporary file in each folder of a session, runs a single writer on it and
 * checks which of those files are still there. The fixture builds the session, points the support
 * folder at its own temporary place and can list the folders that still hold their file. Each
 * writer is wrapped in a small function with a common signature, so one table can pair it with the
 * folders it must leave alone. The expected lists and the search both walk the same folder list,
 * which keeps their order comparable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/ScriptedSummaryModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionWriterLeftoversTests {

namespace fs = std::filesystem;
using testsupport::SessionFolders;

// The same name is planted in every folder, so looking for a leftover is a plain existence check
// on this one name.
const std::string leftover = ".3F2504E0-4F89-41D3-9A0C-0305E82C3301.tmp";

// A labelled meeting with its export files, and in each folder of the
// session the temporary file of a write killed midway; the support folder
// (the people store) its own while it lives.
class LitteredMeeting {
public:
    // The exports are written before the files are planted. The other way round, this call would
    // itself remove the one in exports/, as the "export --all" case shows.
    LitteredMeeting() {
        SessionExports::regenerate(session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
        for (const auto& components : SessionTemporaryFiles::folders()) {
            // Each entry of folders() is a list of path components below the session. An empty
            // list leaves the path at the session folder itself.
            fs::path folder = session();
            for (const auto& component : components) folder /= component;
            fs::create_directories(folder);
            testsupport::writeFile(folder / leftover, "half");
        }
    }

    const fs::path& session() const { return built_.folder; }
    // Every call opens a store on the same folder, so the commands share the people through the
    // disk and not through one object.
    SpeakerProfileStore people() const { return SpeakerProfileStore(folders_.support() / "Speakers", testsupport::testEnv()); }
    fs::path support() const { return folders_.support(); }

    // The folders (relative to the session) still holding their leftover.
    std::vector<std::string> littered() const {
        std::vector<std::string> found;
        for (const auto& components : SessionTemporaryFiles::folders()) {
            fs::path folder = session();
            // Builds the readable name along with the path: no components give ".", and "a"
            // followed by "b" gives "a/b". The test below builds its expected names by the same
            // rule.
            std::string name = ".";
            for (const auto& component : components) {
                folder /= component;
                name = name == "." ? component : name + "/" + component;
            }
            if (testsupport::entryExists(folder / leftover)) found.push_back(name);
        }
        return found;
    }

private:
    // The order of these members matters. The folders must exist before the environment variable
    // can point at them, and the session is built only once the variable is set. Destruction runs
    // in reverse, so the variable's scope ends while the folders are still there.
    SessionFolders folders_;
    testsupport::EnvironmentScope supportDir_{"AUREN_SUPPORT_DIR", folders_.support().string()};
    testsupport::BuiltSession built_ = folders_.labelled();
};

// Loads the speakers from disk and applies one rename to them. Messages are dropped, because the
// test judges this writer by the leftovers alone.
void renameSpeaker(const LitteredMeeting& meeting) {
    const SpeakerEditAction rename{SpeakerEditAction::Rename{"S1", "Person 0"}};
    SpeakerEditCommand::run({LoadedSpeakers::load(meeting.session(), meeting.people(), testsupport::testEnv()),
                             SpeakerEditCommand::Edit{{rename}}, testsupport::testEnv()},
                            nullptr, [](const SpeakerEditCommand::Message&) {});
}

// Makes the same call as the fixture's constructor, so the cleaning is expected even when the
// export files are already in place.
void exportAll(const LitteredMeeting& meeting) { SessionExports::regenerate(meeting.session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()}); }

void renameMeeting(const LitteredMeeting& meeting) {
    SessionRenameCommand::Request request(
        meeting.session(), "Board review", [] { return SessionSummarizeCommand::VoiceInputs{{}, true, "Ann"}; },
        meeting.people(), testsupport::testEnv());
    // Keeps the job lock inside the fixture's support folder, so a lock elsewhere on the machine
    // cannot affect the result.
    request.jobLock = meeting.support() / "deep-transcription.lock";
    const SessionRenameCommand::Outcome outcome = SessionRenameCommand::run(request);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
}

void summarize(const LitteredMeeting& meeting) {
    SessionSummarizeCommand::Request request{.env = testsupport::testEnv()};
    request.session = meeting.session();
    request.selfName = "Ann";
    // The model callback captures the script by reference, so the script has to outlive the run.
    const testsupport::ScriptedSummaryModel script;
    const auto outcome =
        SessionSummarizeCommand::run(request, std::chrono::seconds(30), [&script](const std::string&) {
            return SessionSummarizeCommand::ModelChoice::available(script.model());
        });
    // A summary must really have been written; otherwise the check on the leftovers would describe
    // a run that stopped early.
    EXPECT_EQ(outcome.status, SessionSummarizeCommand::Status::written) << outcome.message;
}

// Begins with the live dependencies and replaces two of them, so that no echo work is called for
// and no voice samples are refreshed. The summary check confirms that the run took the path with
// nothing to rebuild.
void recoverWithNothingToRebuild(const LitteredMeeting& meeting) {
    SessionRecoveryCommand::Dependencies dependencies = SessionRecoveryCommand::Dependencies::live();
    dependencies.echoNeeded = [](const fs::path&, const SystemEnv&) { return false; };
    dependencies.refreshSamples = [](const fs::path&, const VoiceProfileService::VoiceSampleExtractorFactory&,
                                     const SpeakerProfileStore&, const SystemEnv&, std::stop_token) {};
    SessionRecoveryCommand::Request request;
    request.session = meeting.session();
    const auto outcome = SessionRecoveryCommand::run(
        request,
        {.profiles = std::make_shared<SpeakerProfileStore>(meeting.people()),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        {}, {}, {}, dependencies);
    EXPECT_NE(outcome.summary.find("Nothing to rebuild"), std::string::npos) << outcome.summary;
}

// Every writer of a session folder removes what killed writes left in the
// folders its lock covers: one holding only the speaker lock those of
// exports/, one holding the processing lease (and so, briefly, every lock)
// all of them.
TEST(SessionWriterLeftovers, EachWriterRemovesTheLeftoversOfTheFoldersItsLockCovers) {
    // Derived from folders() instead of spelled out, so a folder added there is expected to be
    // kept without a change here.
    std::vector<std::string> beyondExports;
    for (const auto& components : SessionTemporaryFiles::folders()) {
        std::string name = ".";
        for (const auto& component : components) name = name == "." ? component : name + "/" + component;
        if (name != "exports") beyondExports.push_back(name);
    }
    struct Case {
        const char* writer;
        std::function<void(const LitteredMeeting&)> run;
        std::vector<std::string> kept;
    };
    // An empty `kept` list means that no folder may still hold its leftover.
    const std::vector<Case> cases{
        {"speaker rename", renameSpeaker, beyondExports},
        {"export --all", exportAll, beyondExports},
        {"session rename", renameMeeting, {}},
        {"summarize", summarize, {}},
        {"recover with nothing to rebuild", recoverWithNothingToRebuild, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        // Every case needs a freshly littered meeting, since the writer before it has already
        // removed some or all of the files.
        const LitteredMeeting meeting;
        c.run(meeting);
        EXPECT_EQ(meeting.littered(), c.kept);
    }
}

}  // namespace SessionWriterLeftoversTests
}  // namespace auren
