/*
 * Exercises how TranscriptRebuilder records a finished rebuild in a session archive and how it
 * reads the session's vocabulary.json. The record tests share a fixture holding an open archive;
 * they call record and then read the events, the manifest and the lock state back through the
 * folder path, not through the writer object. The vocabulary tests need no archive, just a
 * temporary folder whose vocabulary.json is prepared in different ways. Both groups filter
 * captured log lines for errors of the "recorder" category, so the capture has to exist before the
 * call under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TranscriptRebuilderRecordTests {

using Details = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Reads the events afresh from the folder on each call, so a test sees what was stored, in stored
// order. An empty result means that no event of this kind was found.
std::vector<ArchiveEvent> eventsOfKind(const fs::path& folder, const std::string& kind) {
    std::vector<ArchiveEvent> found;
    for (const auto& event : SessionArchive::readEvents(folder, testsupport::testEnv()).events)
        if (event.kind == kind) found.push_back(event);
    return found;
}

// Both conditions must hold: errors of other categories and milder "recorder" lines are dropped,
// so the tests can demand an exact count.
std::vector<LogLine> recorderErrors(const LogCapture& capture) {
    std::vector<LogLine> found;
    for (const auto& line : capture.lines())
        if (line.category == "recorder" && line.level == LogLevel::error) found.push_back(line);
    return found;
}

class TranscriptRebuilderRecord : public ::testing::Test {
protected:
    // The members are initialised in declaration order: root must exist before the archive is
    // created in it, and archive before folder asks it for its directory. Reordering the
    // declarations would break this.
    TranscriptRebuilderRecord()
        : archive(SessionArchive::create(root.path(), {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .env = testsupport::testEnv()})),
          folder(archive->directory()) {}
    // Also runs after tests in which record has already given up the lock, so releasing it a
    // second time has to stay harmless. Members are destroyed after this body, root last.
    ~TranscriptRebuilderRecord() override { archive->releaseLock(); }

    testsupport::TemporaryFolder root;
    std::shared_ptr<SessionArchive> archive;
    fs::path folder;
};

TEST_F(TranscriptRebuilderRecord, AppendsTheRebuiltEventAndFinishesRecovered) {
    // The whole map is compared with the stored event below, so a key that is added, dropped or
    // reformatted on the way to disk fails the test.
    const Details details{{"transcriptID", "R"}, {"journalSegments", "3"}, {"transcribed", "true"}};
    LogCapture capture;
    // No value means success; a failure comes back as text. The last argument is false here, yet
    // the status must still end as recovered, because the details are given.
    EXPECT_EQ(TranscriptRebuilder::record(*archive, details, false), std::nullopt);
    const auto rebuilt = eventsOfKind(folder, MeetingEventKind::transcriptRebuilt);
    // ASSERT rather than EXPECT, since rebuilt[0] below would be out of range on an empty list.
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].details, details);
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, ArchiveStatus::recovered);
    EXPECT_FALSE(SessionArchive::isActive(folder, testsupport::testEnv()));  // the writer lock is released
    EXPECT_TRUE(recorderErrors(capture).empty());
}

TEST_F(TranscriptRebuilderRecord, WithoutDetailsOnlySetsTheStatus) {
    // The reverse combination: no details, so no event may be appended, but true as last argument
    // still moves the status to recovered and gives up the lock.
    EXPECT_EQ(TranscriptRebuilder::record(*archive, std::nullopt, true), std::nullopt);
    EXPECT_TRUE(eventsOfKind(folder, MeetingEventKind::transcriptRebuilt).empty());
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, ArchiveStatus::recovered);
    EXPECT_FALSE(SessionArchive::isActive(folder, testsupport::testEnv()));
}

TEST_F(TranscriptRebuilderRecord, AClosedWriterGivesItsDescriptionLoggedOnce) {
    // Closes the writer first, so that both passes of the loop run into a closed archive.
    archive->finish(ArchiveStatus::complete, false);
    for (const bool setStatus : {false, true}) {
        SCOPED_TRACE(setStatus);
        // A new capture for each pass keeps the counts apart; one shared by both would hold two
        // errors on the second pass.
        LogCapture capture;
        const auto failure = TranscriptRebuilder::record(*archive, Details{{"transcriptID", "R"}}, setStatus);
        EXPECT_EQ(failure, "Archive writer is closed.");
        const auto errors = recorderErrors(capture);
        ASSERT_EQ(errors.size(), 1u);
        // The format is compared before its arguments are filled in, which also pins the privacy
        // marks: the session is public, the failure text private.
        EXPECT_EQ(errors[0].format,
                  "Session %{public}s: transcript rebuilt, but recording the rebuild failed: %{private}s");
    }
    EXPECT_TRUE(eventsOfKind(folder, MeetingEventKind::transcriptRebuilt).empty());
    // Still complete after the pass with setStatus true: a failed recording must not change the
    // status.
    EXPECT_EQ(SessionArchive::readManifest(folder, testsupport::testEnv()).status, ArchiveStatus::complete);
}

void write(const fs::path& path, const std::string& text) { testsupport::writeFile(path, text); }

// Each unusable file yields an empty list and one logged error, while a file that does not exist
// yields an empty list silently.
TEST(TranscriptRebuilderVocabulary, ReadsTheStringsAsStoredOrNoneAfterALog) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> expected;
        bool logged;
    };
    // The surrounding spaces and the repeated "Murmel" are deliberate: the result must be neither
    // trimmed nor freed of duplicates.
    const std::string stored = R"({"schemaVersion": 1, "strings": [" Kubernetes ", "Murmel", "Murmel"]})";
    const std::vector<Case> cases{
        {"no file", [](const fs::path&) {}, {}, false},
        {"as stored", [&](const fs::path& folder) { write(folder / "vocabulary.json", stored); },
         {" Kubernetes ", "Murmel", "Murmel"}, false},
        {"2 MB",
         [](const fs::path& folder) {
             // Well-formed JSON with an accepted schema version, so its size alone can be the
             // reason for ignoring it.
             write(folder / "vocabulary.json",
                   R"({"schemaVersion": 1, "strings": [")" + std::string(2'000'000, 'a') + R"("]})");
         },
         {}, true},
        {"a symbolic link",
         [&](const fs::path& folder) {
             // The link's target holds the same text that is accepted in the "as stored" case, so
             // the refusal must come from the link itself.
             write(folder / "elsewhere.json", stored);
             fs::create_symlink(folder / "elsewhere.json", folder / "vocabulary.json");
         },
         {}, true},
        {"a folder", [](const fs::path& folder) { fs::create_directory(folder / "vocabulary.json"); }, {}, true},
        {"broken JSON", [](const fs::path& folder) { write(folder / "vocabulary.json", R"({"schemaVersion": 1,)"); },
         {}, true},
        {"schema version 0",
         [](const fs::path& folder) { write(folder / "vocabulary.json", R"({"schemaVersion": 0, "strings": []})"); },
         {}, true},
        {"no strings", [](const fs::path& folder) { write(folder / "vocabulary.json", R"({"schemaVersion": 1})"); },
         {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryFolder folder;
        c.make(folder.path());
        // Starts after the folder is prepared, so the capture covers the read and not the setup.
        LogCapture capture;
        EXPECT_EQ(TranscriptRebuilder::sessionVocabulary(folder.path(), testsupport::testEnv()), c.expected);
        const auto errors = recorderErrors(capture);
        // Guards errors[0] below. A wrong count ends the whole test, leaving the later cases
        // unrun.
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(errors[0].format, "vocabulary.json ignored: %{private}s");
        }
    }
}

// Unlike version 0, which is logged and ignored, version 2 must reach the caller as an exception,
// so that a newer file is not mistaken for an empty vocabulary.
TEST(TranscriptRebuilderVocabulary, ANewerSchemaVersionIsPassedOn) {
    testsupport::TemporaryFolder folder;
    write(folder / "vocabulary.json", R"({"schemaVersion": 2, "strings": ["Murmel"]})");
    LogCapture capture;
    try {
        TranscriptRebuilder::sessionVocabulary(folder.path(), testsupport::testEnv());
        // Reached only if nothing was thrown. FAIL returns from the test, so the check after the
        // catch is then skipped.
        FAIL() << "a newer file was read";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "vocabulary.json was written by a newer version of Murmel; update Murmel to read it.");
    }
    // The thrown error is the only report; logging it here as well would fail the test.
    EXPECT_TRUE(recorderErrors(capture).empty());
}

}  // namespace TranscriptRebuilderRecordTests
}  // namespace auren
