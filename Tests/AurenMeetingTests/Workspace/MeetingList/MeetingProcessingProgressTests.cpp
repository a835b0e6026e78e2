/*
 * Checks when the progress stored in a session's post-processing record may be shown. Each case
 * writes a record file into a fixture session, reads it through the session folder and compares
 * the result with the progress that was stored. Progress comes back only for a readable record
 * that is running, carries the id of this session and lies beside a valid manifest. Everything
 * else has to give an empty result and not an exception.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingProcessingProgress.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingProcessingProgressTests {

using testsupport::writeFile;

// Sets stage, track, fraction and message to distinctive values, so the comparison with the
// progress read back covers more than its mere presence.
PostProcessingProgress diarizing() {
    PostProcessingProgress progress;
    progress.stage = PostProcessingStage::diarize;
    progress.track = "mic";
    progress.fraction = 0.25;
    progress.message = "Labelling speakers\u2026";
    return progress;
}

// Encodes a real record instead of hand-written JSON, so the text follows the record's own format.
// The process id and the two times, 60 seconds apart, are fixed to keep the text the same on each
// run.
std::string recordText(const std::string& sessionID, const PostProcessingState& state,
                       std::optional<PostProcessingProgress> progress) {
    PostProcessingRecord record;
    record.sessionID = sessionID;
    record.state = state;
    record.progress = std::move(progress);
    record.pid = 42;
    record.startedAt = dateFromUnixSeconds(1'700'000'000);
    record.updatedAt = dateFromUnixSeconds(1'700'000'060);
    return AurenJSON::encode(record, true);
}

TEST(MeetingProcessingProgress, ShowsTheProgressOfARunOfThisSessionOnly) {
    testsupport::LiveSessionFixture fixture;
    const auto file = SessionPaths::postprocess(fixture.session());
    struct Case {
        const char* name;
        std::optional<std::string> record;  // postprocess.json; absent: no file
        std::optional<PostProcessingProgress> expected;
    };
    // The finished states still carry a progress on purpose: the state decides, not the presence
    // of the field. The last three cases have no usable record: JSON that breaks off, a higher
    // schema version, and no file at all.
    const std::vector<Case> cases{
        {"running", recordText(fixture.id(), PostProcessingState::running, diarizing()), diarizing()},
        {"running without progress", recordText(fixture.id(), PostProcessingState::running, std::nullopt),
         std::nullopt},
        {"succeeded, a progress left behind", recordText(fixture.id(), PostProcessingState::succeeded, diarizing()),
         std::nullopt},
        {"partial", recordText(fixture.id(), PostProcessingState::partial, diarizing()), std::nullopt},
        {"failed", recordText(fixture.id(), PostProcessingState::failed, diarizing()), std::nullopt},
        {"another session's", recordText("another", PostProcessingState::running, diarizing()), std::nullopt},
        {"damaged", std::string(R"({"schemaVersion":1,"state":)"), std::nullopt},
        {"newer", std::string(R"({"schemaVersion":2})"), std::nullopt},
        {"no record", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record of the previous case, without which "no record" would read the "newer"
        // file. Removing a file that doesn't exist is not an error, so the first pass works too.
        std::filesystem::remove(file);
        if (c.record) writeFile(file, *c.record);
        EXPECT_EQ(MeetingProcessingProgress::read(fixture.session(), testsupport::testEnv()), c.expected);
    }
}

TEST(MeetingProcessingProgress, ARecordIsNotTrustedWithoutItsManifest) {
    testsupport::LiveSessionFixture fixture;
    const auto running = recordText(fixture.id(), PostProcessingState::running, diarizing());
    writeFile(SessionPaths::postprocess(fixture.session()), running);
    // Proves that the record is good while the manifest is intact. The empty results below can
    // then come only from the manifest, since the record isn't touched again.
    ASSERT_EQ(MeetingProcessingProgress::read(fixture.session(), testsupport::testEnv()), diarizing());

    const auto manifest = SessionPaths::manifest(fixture.session());
    // First a manifest that can't be parsed, then none at all; both must hide the progress.
    writeFile(manifest, "{");
    EXPECT_EQ(MeetingProcessingProgress::read(fixture.session(), testsupport::testEnv()), std::nullopt);
    std::filesystem::remove(manifest);
    EXPECT_EQ(MeetingProcessingProgress::read(fixture.session(), testsupport::testEnv()), std::nullopt);

    // A folder that is no session at all, or is gone.
    EXPECT_EQ(MeetingProcessingProgress::read(fixture.session() / "missing.auren",
                                              testsupport::testEnv()), std::nullopt);
}

}  // namespace MeetingProcessingProgressTests
}  // namespace auren
