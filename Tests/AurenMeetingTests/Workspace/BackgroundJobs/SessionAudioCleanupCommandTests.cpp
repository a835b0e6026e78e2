/*
 * Runs SessionAudioCleanupCommand::run on session folders on disk and checks the outcome, the exit
 * code, the summary text and the files that remain. CleanupMeeting builds the folder and a
 * matching request; some tests also pass in their own row reader or folder check to see whether
 * and when it is called. Child processes probe or hold the two locks, the job lock in the support
 * folder and the lease in the session folder. Together the tests pin an order: the locks are held
 * before the row is read, and the row's transcript then goes to the folder check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/SessionAudioCleanupCommand.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenStorage/Session/SessionDeletion.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionAudioCleanupCommandTests {

namespace fs = std::filesystem;
using Command = SessionAudioCleanupCommand;
using Result = Command::Outcome::Result;
using testsupport::SessionFolders;

constexpr std::int64_t day = 86'400;

// Whether another process can take the lock on `file` at once (`flock -n`).
bool anotherProcessCanLock(const fs::path& file) {
    // With -n, flock fails at once if the lock is held; otherwise it runs `true` and exits with 0,
    // which frees the lock again. The probe creates a lock file that does not exist yet, but fails
    // if the parent folder is absent.
    return testsupport::ChildProcess::run("/usr/bin/flock", {"-n", file.string(), "true"}) == 0;
}

// A meeting the clean-up may take the audio of with 7 days: labelled, with
// meeting.json and transcript files, recorded ten days before `now`.
struct CleanupMeeting {
    SessionFolders folders;
    testsupport::BuiltSession built;
    // Taken once and used for both the back-dating and the request, so the meeting's age does not
    // drift with the time a test takes.
    Date now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());

    explicit CleanupMeeting(bool labelled = true) {
        testsupport::MeetingRequest request;
        request.seconds = 5;
        // Only the unlabelled variant sets its own transcript; its speakers stay unlabelled, which
        // is what the clean-up must refuse.
        if (!labelled) request.transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
        built = labelled ? folders.labelled(request) : folders.finished(request);
        SessionFolders::nameMeeting(built.folder, "Standup");
        // Ten days is 864,000 seconds, past the 7 days that request() asks for, so age alone does
        // not keep the audio.
        SessionFolders::backDate(built.folder, now - std::chrono::seconds(10 * day));
        // Gives the meeting an exported transcript file, so the snapshot comparison after a
        // deletion also shows that exports survive.
        testsupport::writeFile(built.folder / "exports" / "transcript.md", "# Standup\n");
    }

    fs::path jobLock() const { return folders.support() / "deep-transcription.lock"; }
    fs::path lease() const { return built.folder / SessionLockFile::processingLock; }

    Command::Request request(bool dryRun = false) const {
        // The fields are filled by position: folder, days, job lock, current time, dry run,
        // environment. A changed order in Request must be followed here.
        return Command::Request{built.folder, 7, jobLock(), now, dryRun, testsupport::testEnv()};
    }

    // The folder without its lock files.
    std::map<std::string, std::string> snapshot() const {
        // Runs and lock probes may create these files, so leaving them in would make two snapshots
        // differ although no content changed.
        return testsupport::folderSnapshot(built.folder,
                                           {".processing.lock", ".writer.lock", ".speakers.lock"});
    }
};

// The catalog's row, noting whether both locks were held by this run while
// it was read.
struct WatchedRead {
    // Held by reference, so the meeting must outlive the reader.
    const CleanupMeeting& meeting;
    std::vector<bool> lockedWhileRead;

    SessionSummary operator()(const fs::path& session, Date now) {
        // Notes true only if both probes fail, that is, if the job lock and the lease are both
        // held at this moment. One free lock is enough to note false.
        lockedWhileRead.push_back(!anotherProcessCanLock(meeting.jobLock()) &&
                                  !anotherProcessCanLock(meeting.lease()));
        return Command::catalogRow(session, now, testsupport::testEnv());
    }
};

TEST(SessionAudioCleanupCommand, ADryRunOfAQualifyingMeetingChangesNothingUnderBothLocks) {
    CleanupMeeting meeting;
    const auto before = meeting.snapshot();
    WatchedRead watched{meeting, {}};
    // std::ref lets the run call this very object; a copy would collect its notes in a vector the
    // test never sees.
    const auto outcome = Command::run(meeting.request(true), std::ref(watched));
    EXPECT_EQ(outcome, (Command::Outcome{meeting.built.id, Result::wouldDelete, std::nullopt}));
    EXPECT_EQ(outcome.exitCode(), 0);
    EXPECT_EQ(meeting.snapshot(), before);
    // One element means the row was read exactly once, and true means both locks were held then.
    EXPECT_EQ(watched.lockedWhileRead, std::vector<bool>{true});
    EXPECT_TRUE(anotherProcessCanLock(meeting.jobLock()));
    EXPECT_TRUE(anotherProcessCanLock(meeting.lease()));
}

TEST(SessionAudioCleanupCommand, DeletesTheAudioAndKeepsTheTranscriptAndItsFiles) {
    CleanupMeeting meeting;
    auto kept = meeting.snapshot();
    // Builds the expected result from the state before the run by dropping entries whose path
    // starts with audio, derived or screen. exports/transcript.md, for example, stays in the map.
    std::erase_if(kept, [](const auto& entry) {
        return entry.first.starts_with("audio") || entry.first.starts_with("derived") ||
               entry.first.starts_with("screen");
    });
    const auto outcome = Command::run(meeting.request());
    EXPECT_EQ(outcome, (Command::Outcome{meeting.built.id, Result::deleted, std::nullopt}));
    EXPECT_EQ(outcome.exitCode(), 0);
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::audioDeleted(meeting.built.folder)));
    EXPECT_FALSE(fs::exists(meeting.built.folder / "audio"));
    auto after = meeting.snapshot();
    // The marker is the one file a deletion adds. With it taken out, the rest must match in names
    // and contents.
    after.erase("audio-deleted.json");
    EXPECT_EQ(after, kept);
    EXPECT_TRUE(anotherProcessCanLock(meeting.jobLock()));
    EXPECT_TRUE(anotherProcessCanLock(meeting.lease()));
}

TEST(SessionAudioCleanupCommand, FinishesADeletionCutShortWhateverTheMeetingsAge) {
    CleanupMeeting meeting;
    // One day is under the 7-day limit, so a fresh deletion would be refused for age; finishing a
    // started one must go ahead all the same.
    SessionFolders::backDate(meeting.built.folder, meeting.now - std::chrono::seconds(day));
    SessionFolders::deleteAudio(meeting.built.folder);
    // A deletion stopped before it removed the last chunks.
    const std::string chunk = SessionFolders::strayChunk(meeting.built.folder);
    // Asserted first because the outcomes below mean nothing unless the folder really counts as
    // half deleted.
    ASSERT_TRUE(SessionDeletion::audioDeletionUnfinished(meeting.built.folder));
    const auto before = meeting.snapshot();

    EXPECT_EQ(Command::run(meeting.request(true)),
              (Command::Outcome{meeting.built.id, Result::wouldFinish, std::nullopt}));
    // The dry run must leave the stray chunk in place, since the real run that follows needs the
    // same unfinished state.
    EXPECT_EQ(meeting.snapshot(), before);

    const auto outcome = Command::run(meeting.request());
    EXPECT_EQ(outcome, (Command::Outcome{meeting.built.id, Result::finished, std::nullopt}));
    EXPECT_EQ(outcome.exitCode(), 0);
    EXPECT_FALSE(fs::exists(meeting.built.folder / "audio"));
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::audioDeleted(meeting.built.folder)));
}

TEST(SessionAudioCleanupCommand, KeepsTheAudioTheRuleRefusesOrThatIsGoneWithItsReason) {
    {
        CleanupMeeting meeting;
        SessionFolders::deleteAudio(meeting.built.folder);
        const auto before = meeting.snapshot();
        const auto outcome = Command::run(meeting.request());
        EXPECT_EQ(outcome, (Command::Outcome{meeting.built.id, Result::kept, "its audio is already deleted"}));
        // Kept audio is reported with exit code 3, not 0, so a caller can tell it from a deletion
        // without reading the text.
        EXPECT_EQ(outcome.exitCode(), 3);
        EXPECT_EQ(outcome.summary(), "Kept the audio: its audio is already deleted.");
        EXPECT_EQ(meeting.snapshot(), before);
    }
    {
        CleanupMeeting meeting(false);
        const auto before = meeting.snapshot();
        const auto outcome = Command::run(meeting.request());
        EXPECT_EQ(outcome, (Command::Outcome{meeting.built.id, Result::kept, "speakers not labelled"}));
        EXPECT_EQ(outcome.summary(), "Kept the audio: speakers not labelled.");
        EXPECT_EQ(meeting.snapshot(), before);
    }
    {
        // The folder check is asked with the row's transcript and decides last but one.
        CleanupMeeting meeting;
        std::vector<std::optional<std::string>> asked;
        const auto outcome = Command::run(
            meeting.request(),
            [](const fs::path& session, Date now) { return Command::catalogRow(session, now, testsupport::testEnv()); },
            [&](const fs::path&, const std::optional<std::string>& transcriptID,
                const SystemEnv&) -> std::optional<std::string> {
                // Records the argument before refusing, so the test can check both how often the
                // check was asked and with which transcript.
                asked.push_back(transcriptID);
                return "part of its audio was never transcribed";
            });
        // A single TR1 shows the check ran once and got the transcript of the catalog row.
        EXPECT_EQ(asked, (std::vector<std::optional<std::string>>{"TR1"}));
        EXPECT_EQ(outcome.summary(), "Kept the audio: part of its audio was never transcribed.");
        EXPECT_TRUE(fs::exists(meeting.built.folder / "audio"));
    }
}

TEST(SessionAudioCleanupCommand, RefusesAMeetingStillRecordingAndFreesTheJobLock) {
    CleanupMeeting meeting;
    // The writer is a named variable so that it lives through the run and the checks after it.
    const auto writer = SessionFolders::childWriter(meeting.built.folder);
    bool read = false;
    const auto reading = [&](const fs::path& session, Date now) {
        read = true;
        return Command::catalogRow(session, now, testsupport::testEnv());
    };
    EXPECT_EQ(testsupport::thrownMessage([&] { Command::run(meeting.request(), reading); }),
              "This meeting is still recording.");
    // The refusal comes before the catalog row is read, so the injected reader must not have been
    // called.
    EXPECT_FALSE(read);
    // The run ended by throwing, so this shows that the job lock is released on that path too.
    EXPECT_TRUE(anotherProcessCanLock(meeting.jobLock()));
    EXPECT_TRUE(anotherProcessCanLock(meeting.lease()));
}

TEST(SessionAudioCleanupCommand, AnotherHeavyJobKeepsItBusyWithoutTakingTheLease) {
    CleanupMeeting meeting;
    // The lock holder needs the support folder to exist before it can open a lock file there.
    fs::create_directories(meeting.folders.support());
    const testsupport::LockHolderProcess otherJob(meeting.jobLock());
    bool read = false;
    const auto reading = [&](const fs::path& session, Date now) {
        read = true;
        return Command::catalogRow(session, now, testsupport::testEnv());
    };
    try {
        Command::run(meeting.request(), reading);
        // Reached only if run returns normally. ADD_FAILURE records the failure without throwing,
        // so the catch below handles nothing but the run's own error.
        ADD_FAILURE() << "the run did not wait for the job lock";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), DeepTranscriptionLock::busyMessage);
    }
    EXPECT_FALSE(read);
    // The lease can be locked although the other job still holds the job lock, so the refused run
    // left nothing held in the session folder.
    EXPECT_TRUE(anotherProcessCanLock(meeting.lease()));
}

TEST(SessionAudioCleanupCommand, WithoutAJobLockTouchesNoLockFile) {
    CleanupMeeting meeting;
    const testsupport::EnvironmentScope support("AUREN_SUPPORT_DIR", meeting.folders.support().string());
    Command::Request request = meeting.request(true);
    // An empty optional asks for a run without the job lock, which must still reach the same
    // wouldDelete result.
    request.jobLock.reset();
    EXPECT_EQ(Command::run(request).result, Result::wouldDelete);
    // Existence is checked directly because anotherProcessCanLock would itself create the file it
    // probes.
    EXPECT_FALSE(fs::exists(DeepTranscriptionLock::file()));
    EXPECT_FALSE(fs::exists(meeting.jobLock()));
}

TEST(SessionAudioCleanupCommand, NamesAFolderWhoseManifestDoesNotReadByItsName) {
    SessionFolders folders;
    const fs::path folder = folders.sessions() / "X.auren";
    fs::create_directories(folder);
    // The JSON stops right after the id key, so no id can be read and the outcome falls back to
    // the folder name without its extension: X.auren gives X.
    testsupport::writeFile(SessionPaths::manifest(folder), "{\"schemaVersion\":1,\"id\":");
    // The row of a damaged folder is as old as the folder.
    const Date later = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) +
                       std::chrono::hours(1);
    // With 0 days and a clock one hour ahead, age cannot be the reason for keeping, which leaves
    // the lack of audio. This is not a dry run, so the manifest check below also shows that
    // nothing else was removed.
    const auto outcome =
        Command::run(
            Command::Request{folder, 0, folders.support() / "deep-transcription.lock", later, false, testsupport::testEnv()});
    EXPECT_EQ(outcome, (Command::Outcome{"X", Result::kept, "no audio to delete"}));
    EXPECT_EQ(outcome.exitCode(), 3);
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::manifest(folder)));
}

TEST(SessionAudioCleanupCommand, OutcomeJSONKeepsTheReasonOnlyForKeptAudio) {
    struct Case {
        Result result;
        std::string raw;
        std::int32_t exitCode;
        std::string summary;
    };
    // None of these cases carries a reason, so the kept row also covers the general wording its
    // summary uses then.
    const std::vector<Case> cases{
        {Result::deleted, "deleted", 0,
         "Deleted the audio; the transcript, speaker labels and transcript files are kept."},
        {Result::finished, "finished", 0, "Finished deleting the audio that an earlier deletion left."},
        {Result::kept, "kept", 3, "Kept the audio: the meeting does not qualify."},
        {Result::wouldDelete, "wouldDelete", 0, "Would delete the audio (dry run; nothing changed)."},
        {Result::wouldFinish, "wouldFinish", 0,
         "Would finish deleting the audio an earlier deletion left (dry run; nothing changed)."},
    };
    for (const auto& c : cases) {
        const Command::Outcome outcome{"S1", c.result, std::nullopt};
        const std::string text = AurenJSON::line(outcome);
        // The keys come in alphabetical order, the line ends with a newline, and an unset reason
        // leaves out its key instead of writing null.
        EXPECT_EQ(text, "{\"result\":\"" + c.raw + "\",\"sessionID\":\"S1\"}\n") << c.raw;
        EXPECT_EQ(AurenJSON::decode<Command::Outcome>(text), outcome) << c.raw;
        EXPECT_EQ(outcome.exitCode(), c.exitCode) << c.raw;
        EXPECT_EQ(outcome.summary(), c.summary) << c.raw;
    }

    // A given reason adds its key, which sorts before result, and replaces the general wording in
    // the summary.
    const Command::Outcome kept{"S1", Result::kept, "younger than 7 days"};
    EXPECT_EQ(AurenJSON::line(kept), "{\"reason\":\"younger than 7 days\",\"result\":\"kept\",\"sessionID\":\"S1\"}\n");
    EXPECT_EQ(AurenJSON::decode<Command::Outcome>(AurenJSON::line(kept)), kept);
    EXPECT_EQ(kept.summary(), "Kept the audio: younger than 7 days.");

    // An unknown result name, an absent sessionID and an absent result must each make decoding
    // fail, not fall back to a default.
    for (const std::string text : {"{\"result\":\"removed\",\"sessionID\":\"S1\"}", "{\"result\":\"kept\"}",
                                   "{\"sessionID\":\"S1\"}"}) {
        EXPECT_FALSE(AurenJSON::decodeIfValid<Command::Outcome>(text)) << text;
    }
}

}  // namespace SessionAudioCleanupCommandTests
}  // namespace auren
