/*
 * Checks a cache that remembers, for each session, whether its export files are current, and
 * examines them again only when their stamp or the meeting's title has changed. Most tests put
 * `CountingExaminer` in place of the real examination. They then tell a remembered answer from a
 * new one by the count, or by changing the examiner's answer between two calls. One test runs the
 * real examination on files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TranscriptFilesCacheTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::writeFile;
using FilesState = SessionExports::FilesState;

// Stands in for examining the export files: counts the examinations and
// remembers the title and name of the last one.
struct CountingExaminer {
    int examinations = 0;
    std::string lastTitle;
    std::optional<std::string> lastName;
    FilesState answer = FilesState::current;

    TranscriptFilesCache::Dependencies dependencies() {
        // The lambda keeps a pointer to this examiner, so the examiner must stay in place and
        // outlive the cache. The tests declare it before the cache for that reason.
        return {.filesState = [this](const fs::path&, const std::string& title,
                                     const std::optional<std::string>& name) {
            ++examinations;
            lastTitle = title;
            lastName = name;
            return answer;
        }};
    }
};

// A finished session folder with its transcript pointer, export files and
// their record.
fs::path exportedFolder(const fs::path& root, const std::string& name = "m.auren") {
    const fs::path session = root / name;
    fs::create_directories(session / "exports");
    fs::create_directories(session / "transcripts");
    // The same transcript id as in `finishedRow`. No echo folder is made, so the echo part of the
    // stamp starts out empty.
    writeFile(session / "transcripts" / "current.json", R"({"id":"T1"})");
    for (const char* file : {"transcript.md", "transcript.json", "transcript.txt", ".generated.json"}) {
        writeFile(session / "exports" / file, "x");
    }
    return session;
}

// The id is chosen apart from the folder, because `keep` picks the entries by id.
SessionSummary finishedRow(const fs::path& session, const std::string& id = "S1") {
    SessionSummary row;
    row.id = id;
    row.directory = session;
    row.name = "Weekly";
    row.nameSource = MeetingNameSource::user;
    row.transcriptID = "T1";
    return row;
}

TEST(TranscriptFilesCache, unchangedFilesAndTitleAnswerFromTheEntry) {
    TemporaryFolder root;
    const SessionSummary row = finishedRow(exportedFolder(root.path()));
    CountingExaminer examiner;
    TranscriptFilesCache cache(examiner.dependencies());

    EXPECT_EQ(cache.state(row), FilesState::current);
    examiner.answer = FilesState::stale;  // not asked again while nothing changes
    // A second examination would have returned stale, so this answer can only come from the entry.
    EXPECT_EQ(cache.state(row), FilesState::current);
    EXPECT_EQ(examiner.examinations, 1);
    EXPECT_EQ(examiner.lastTitle, "Weekly");
    EXPECT_EQ(examiner.lastName, "Weekly");
}

TEST(TranscriptFilesCache, aRenamedMeetingIsExaminedAgainWithoutAnyFileChange) {
    TemporaryFolder root;
    SessionSummary row = finishedRow(exportedFolder(root.path()));
    CountingExaminer examiner;
    TranscriptFilesCache cache(examiner.dependencies());
    // Called only to fill the entry.
    cache.state(row);
    const std::string stamp = TranscriptFilesCache::stamp(row.directory);

    row.name = "Weekly sync";
    examiner.answer = FilesState::stale;
    EXPECT_EQ(cache.state(row), FilesState::stale);
    // The stamp is the same as before the renaming, so the title alone must have caused the second
    // examination.
    EXPECT_EQ(TranscriptFilesCache::stamp(row.directory), stamp);
    EXPECT_EQ(examiner.examinations, 2);
    EXPECT_EQ(examiner.lastTitle, "Weekly sync");
    EXPECT_EQ(examiner.lastName, "Weekly sync");
}

TEST(TranscriptFilesCache, everyStampedFileChangeExaminesAgain) {
    const char* const files[] = {"exports/transcript.md", "exports/transcript.json", "exports/transcript.txt",
                                 "exports/.generated.json", "transcripts/current.json", "echo/mask.json",
                                 "echo/frames-aa.bin"};
    // Each file gets its own folder and cache, so one change cannot hide that another goes
    // unnoticed.
    for (const char* file : files) {
        SCOPED_TRACE(file);
        TemporaryFolder root;
        const SessionSummary row = finishedRow(exportedFolder(root.path()));
        CountingExaminer examiner;
        TranscriptFilesCache cache(examiner.dependencies());
        cache.state(row);

        // Needed for the two echo files, whose folder does not exist yet. They are new files,
        // while the others grow from 1 byte to 7 and so differ in size even when written within
        // one tick of the file clock.
        fs::create_directories((row.directory / file).parent_path());
        writeFile(row.directory / file, "changed");
        cache.state(row);
        EXPECT_EQ(examiner.examinations, 2);
    }
}

// The expected value is built from `fileStamp`, since the stamps differ from run to run. What is
// pinned is the order, the separators and the ending for a session without an echo mask.
TEST(TranscriptFilesCache, stampJoinsTheFileStampsThenTheEchoStamp) {
    TemporaryFolder root;
    const fs::path session = exportedFolder(root.path());
    const auto stamp = [&](const std::string& file) { return MeetingPeopleCache::fileStamp(session / file); };
    EXPECT_EQ(TranscriptFilesCache::stamp(session),
              stamp("exports/transcript.md") + "|" + stamp("exports/transcript.json") + "|" +
                  stamp("exports/transcript.txt") + "|" + stamp("exports/.generated.json") + "|" +
                  stamp("transcripts/current.json") + "|mask.json=-");
}

TEST(TranscriptFilesCache, examinesTheRealExportFiles) {
    TemporaryFolder root;
    const fs::path session = root / "m.auren";
    fs::create_directories(session);
    const SessionSummary row = finishedRow(session);
    // Built from an environment instead of dependencies, the cache uses the real examination.
    TranscriptFilesCache cache(testsupport::testEnv());

    EXPECT_EQ(cache.state(row), FilesState::none) << "no transcript, no files";
    fs::create_directories(session / "exports");
    // The new file changes the stamp, so the remembered "none" no longer answers.
    writeFile(session / "exports" / "transcript.md", "# Weekly\n");
    EXPECT_EQ(cache.state(row), FilesState::stale) << "a file this program has no record of";
}

TEST(TranscriptFilesCache, keepDropsOnlyTheSessionsNotListed) {
    TemporaryFolder root;
    const SessionSummary first = finishedRow(exportedFolder(root.path(), "a.auren"), "A");
    const SessionSummary second = finishedRow(exportedFolder(root.path(), "b.auren"), "B");
    CountingExaminer examiner;
    TranscriptFilesCache cache(examiner.dependencies());
    cache.state(first);
    cache.state(second);
    ASSERT_EQ(cache.count(), 2u);

    // An id without an entry is ignored and does not add one.
    cache.keep({"A", "not listed before"});
    EXPECT_EQ(cache.count(), 1u);
    // Two examinations filled the two entries. A is still answered from its entry, so the count
    // stays at 2, and B then raises it to 3.
    cache.state(first);
    EXPECT_EQ(examiner.examinations, 2) << "the kept entry still answers";
    cache.state(second);
    EXPECT_EQ(examiner.examinations, 3) << "the dropped entry is examined again";

    // B has an entry again by now, so an empty list has two entries to drop.
    cache.keep({});
    EXPECT_EQ(cache.count(), 0u);
}

}  // namespace TranscriptFilesCacheTests
}  // namespace auren
