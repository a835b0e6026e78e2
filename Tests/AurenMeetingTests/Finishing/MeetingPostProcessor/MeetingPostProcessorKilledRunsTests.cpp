// Post-processing killed again and again (SIGKILL at file changes spread over
// a run) and then run to its end leaves no temporary file of a killed write
// anywhere in the session folder, and its outcome is that of a run never
// interrupted.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenStorage/Files/TemporaryFileName.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorKilledRunsTests {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::LabelSession;
using testsupport::TemporaryFolder;

constexpr int kills = 20;

// A meeting whose post-processing runs in a child process
// (Helpers/postprocess_kill_probe), with its people and a support folder of
// its own.
class KilledMeeting {
public:
    explicit KilledMeeting(const LabelSession& original) : session(original) {}

    struct Run {
        std::string said;
        bool killed = false;
    };

    // Runs post-processing in a child that dies by SIGKILL at file change `dieAt` (-1: never).
    Run postProcess(std::int64_t dieAt) const {
        ChildProcess child(std::string(AUREN_TEST_HELPERS_DIR) + "/postprocess_kill_probe",
                           {session.session().string(), (session.session().parent_path() / "people-Speakers").string(),
                            std::to_string(dieAt)});
        child.closeInput();
        Run run{child.readAll()};
        const int status = child.waitStatus();
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        return run;
    }

    // Every temporary file of a write anywhere in the session folder, by path inside it.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(session.session())) {
            if (AtomicFile::isTemporaryFileName(entry.path().filename().string())) {
                found.push_back(entry.path().lexically_relative(session.session()).string());
            }
        }
        return found;
    }

    // Why the export files are not those their record names, or nothing when they are.
    std::optional<std::string> exportProblem() const {
        const SessionExports::RecordRead read = SessionExports::readRecordChecked(session.session(), testsupport::testEnv());
        if (!read.record || read.damaged) return "no usable .generated.json";
        if (read.record->pending) return "a write is still pending";
        if (read.record->files.empty()) return "the record names no files";
        for (const auto& [name, digest] : read.record->files) {
            const fs::path file = SessionPaths::exports(session.session()) / name;
            if (!fs::exists(file)) return name + " is missing";
            if (digest != SHA256::hex(testsupport::readFile(file))) return name + " differs from its record";
        }
        return std::nullopt;
    }

    PostProcessingRecord record() const {
        const std::string text = testsupport::readFile(SessionPaths::postprocess(session.session()));
        return AurenJSON::decode<PostProcessingRecord>(text);
    }

    LabelSession session;

private:
    TemporaryFolder support_;
    testsupport::EnvironmentScope supportDir_{"AUREN_SUPPORT_DIR", support_.path().string()};
};

TEST(MeetingPostProcessorKilledRuns, ARunAfterManyKillsLeavesNoTemporaryFileAndSucceeds) {
    const LabelSession recorded;
    // Two uninterrupted runs, to count the file changes a run makes: a run
    // over one that finished makes the fewest.
    std::int64_t changes = 0;
    {
        const KilledMeeting whole(recorded);
        for (int pass = 0; pass < 2; ++pass) {
            const KilledMeeting::Run run = whole.postProcess(-1);
            ASSERT_FALSE(run.killed);
            ASSERT_EQ(run.said.rfind("changes ", 0), 0u) << run.said;
            changes = std::stoll(run.said.substr(8));
            ASSERT_NE(run.said.find("state succeeded"), std::string::npos) << run.said;
        }
    }
    ASSERT_GT(changes, kills);

    const KilledMeeting meeting(recorded);
    std::int64_t leftoversSeen = 0;
    for (int kill = 0; kill < kills; ++kill) {
        // Spread over the run, but not its very last changes, which a run that took another path may not reach.
        const std::int64_t dieAt = changes * 9 / 10 * kill / kills;
        SCOPED_TRACE("kill " + std::to_string(kill) + " at change " + std::to_string(dieAt));
        const KilledMeeting::Run run = meeting.postProcess(dieAt);
        ASSERT_TRUE(run.killed) << run.said;
        leftoversSeen += static_cast<std::int64_t>(meeting.temporaryFiles().size());
    }
    // The kills did leave what the last run is to clear.
    EXPECT_GT(leftoversSeen, 0);

    const KilledMeeting::Run last = meeting.postProcess(-1);
    ASSERT_FALSE(last.killed);
    EXPECT_NE(last.said.find("state succeeded"), std::string::npos) << last.said;
    EXPECT_EQ(meeting.temporaryFiles(), std::vector<std::string>{});
    EXPECT_EQ(meeting.record().state.rawValue, PostProcessingState::succeeded.rawValue);
    EXPECT_EQ(meeting.exportProblem(), std::nullopt);
    EXPECT_FALSE(SessionArchive::isProcessing(meeting.session.session(), testsupport::testEnv()));
}

}  // namespace MeetingPostProcessorKilledRunsTests
}  // namespace auren
