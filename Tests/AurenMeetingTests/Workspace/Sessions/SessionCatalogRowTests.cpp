/*
 * Checks the row that the session catalog builds for one session folder: speaker labels,
 * transcript, edit journal, meeting record, generated summary and language models. A test makes a
 * real session in a temporary folder, writes or damages single files in it, reads the folder
 * through SessionCatalog and compares the row's fields. The row follows what is on disk and which
 * locks are held at the moment of the call, so files must be written and locks taken before the
 * read. Most tests are tables of cases, and there every case gets a new folder so that nothing
 * carries over.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "ControlTestSupport.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"
#include "Support/TestEnv.hpp"
#include "Workspace/Sessions/SessionCatalogTestSupport.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/LockHolderProcess.hpp"

namespace auren {
namespace SessionCatalogRowTests {

using namespace testsupport;

// The label state comes from three inputs: postprocess.json, speakers/head.json and whether a
// recorder is processing the session. State and readiness are independent: a failed run over older
// labels is failed, yet its row still names run-1 and has a ready time.
TEST(SessionCatalogRow, SpeakerLabelsFollowTheRecordTheHeadAndTheRecorder) {
    struct Case {
        std::string name;
        // Runs before the status is written and the lock is taken, so it only puts files in the
        // folder.
        std::function<void(const CatalogSession&)> prepare;
        bool processing;  // a post-processing recorder holds the session
        SpeakerLabelState state;
        // While the session is being processed, a running record shows its progress message if it
        // has one. Otherwise the record's own message is shown, except where the head is missing
        // and a problem sentence takes its place.
        std::optional<std::string> message;
        // Taken from the head where there is one, else from the record, as with R in the last
        // case.
        std::optional<std::string> runID;
        // The expected time is the one label() gives the run, in November 2023, and not the head's
        // updatedAt of March 2024.
        bool ready;
    };
    const std::vector<Case> cases{
        {"nothing", [](const auto&) {}, false, SpeakerLabelState::none, std::nullopt, std::nullopt, false},
        {"running while processed",
         [](const auto& s) { s.record(PostProcessingState::running, std::nullopt, "Labelling speakers."); }, true,
         SpeakerLabelState::running, "Labelling speakers.", std::nullopt, false},
        {"running without progress", [](const auto& s) { s.record(PostProcessingState::running, std::nullopt); },
         true, SpeakerLabelState::running, "Record message.", std::nullopt, false},
        {"running but nobody processes it",
         [](const auto& s) { s.record(PostProcessingState::running, std::nullopt, "Labelling speakers."); }, false,
         SpeakerLabelState::interrupted, "Record message.", std::nullopt, false},
        {"failed", [](const auto& s) { s.record(PostProcessingState::failed, std::nullopt); }, false,
         SpeakerLabelState::failed, "Record message.", std::nullopt, false},
        // A cancelled run stopped short of replacing anything: the labels of
        // the run before it still stand.
        {"cancelled, with the labels of an earlier run",
         [](const auto& s) {
             // Stores run-1 and its head first, as an earlier run would have left them.
             s.label("run-1");
             // The state is failed, as in the plain failure below; the message is what differs.
             // With a head present this text gives labelled, while "Record message." gives failed.
             s.record(PostProcessingState::failed, std::nullopt, std::nullopt, static_cast<std::int32_t>(::getpid()),
                      "Post-processing was cancelled.");
         },
         false, SpeakerLabelState::labelled, "Post-processing was cancelled.", "run-1", true},
        {"cancelled before any labels",
         [](const auto& s) {
             // The same record without a head: no earlier labels exist to fall back on, so the
             // state stays failed.
             s.record(PostProcessingState::failed, std::nullopt, std::nullopt, static_cast<std::int32_t>(::getpid()),
                      "Post-processing was cancelled.");
         },
         false, SpeakerLabelState::failed, "Post-processing was cancelled.", std::nullopt, false},
        {"failed, with the labels of an earlier run",
         [](const auto& s) {
             // The head survives the failure, so the run ID and ready time are still reported
             // beside the failed state.
             s.label("run-1");
             s.record(PostProcessingState::failed, std::nullopt);
         },
         false, SpeakerLabelState::failed, "Record message.", "run-1", true},
        {"finished without a run, with a head",
         [](const auto& s) {
             // The record succeeded but names no run, so the head's run-1 does not count as its
             // result: the state is notLabelled although older labels can be read.
             s.label("run-1");
             s.record(PostProcessingState::succeeded, std::nullopt);
         },
         false, SpeakerLabelState::notLabelled, "Record message.", "run-1", true},
        {"finished with a run",
         [](const auto& s) {
             // Record and head agree on run-1, and that is enough for a partial result to count as
             // labelled.
             s.label("run-1");
             s.record(PostProcessingState::partial, "run-1");
         },
         false, SpeakerLabelState::labelled, "Record message.", "run-1", true},
        {"a head without a record", [](const auto& s) { s.label("run-1"); }, false, SpeakerLabelState::labelled,
         std::nullopt, "run-1", true},
        {"a record naming a run without a head",
         [](const auto& s) { s.record(PostProcessingState::succeeded, "R"); }, false, SpeakerLabelState::unreadable,
         "postprocess.json names speaker run R, but speakers/head.json is missing.", "R", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        c.prepare(s);
        // Declared outside the if so that the lock stays held until the end of the iteration, past
        // the read below.
        std::optional<LockHolderProcess> lease;
        if (c.processing) {
            // The status names this test's own process, which is alive, in the post-processing
            // phase. The held lock without such a status would read as maintenance, as the next
            // test shows.
            writeStatus(s.session(), s.id(), RecorderPhase::postprocessing, static_cast<std::int32_t>(::getpid()),
                        currentDate());
            lease.emplace(s.session() / ".processing.lock");
        }
        const auto row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv());
        EXPECT_EQ(row.liveness, c.processing ? RecorderLiveness::processing : RecorderLiveness::dead);
        EXPECT_EQ(row.speakerState, c.state);
        EXPECT_EQ(row.labelMessage, c.message);
        EXPECT_EQ(row.runID, c.runID);
        // Compares optionals, so a case that is not ready demands that the time is absent, not
        // merely different.
        EXPECT_EQ(row.labelsReadyAt, c.ready ? std::optional(CatalogSession::made) : std::nullopt);
    }
}

// A running record carries the ID of the process that wrote it. When that process has ended, the
// work is interrupted even if something alive holds the session now, because the holder is not the
// writer. The progress text is dropped too, and the record's own message is shown.
TEST(SessionCatalogRow, ARunningRecordOfAProcessThatIsGoneIsInterruptedWhoeverHoldsTheSessionNow) {
    // The id of a process that has ended.
    std::int32_t gone = 0;
    {
        // A short-lived child gives an ID that belonged to a real process, rather than an invented
        // number.
        ChildProcess ended("/bin/true", {});
        ended.closeInput();
        gone = ended.pid();
        // Stops the test if the child did not end normally, since the cases below rest on its
        // being gone.
        ASSERT_EQ(ended.wait(), 0);
    }
    struct Case {
        std::string name;
        bool recorder;  // a recorder post-processing the session, else a command maintaining it
        RecorderLiveness liveness;
    };
    const std::vector<Case> cases{
        {"a recorder holds it", true, RecorderLiveness::processing},
        {"another command holds it", false, RecorderLiveness::maintenance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        // The ID is passed explicitly because record() otherwise uses this test's own process,
        // which is alive.
        s.record(PostProcessingState::running, std::nullopt, "Labelling speakers.", gone);
        if (c.recorder) {
            // Without this status the same held lock means maintenance, which is the second case.
            writeStatus(s.session(), s.id(), RecorderPhase::postprocessing, static_cast<std::int32_t>(::getpid()),
                        currentDate());
        }
        const LockHolderProcess lease(s.session() / ".processing.lock");
        const auto row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv());
        // Checked before the label state: an unheld session also gives interrupted, so the next
        // line proves nothing unless the session really counts as held.
        ASSERT_EQ(row.liveness, c.liveness);
        EXPECT_EQ(row.speakerState, SpeakerLabelState::interrupted);
        EXPECT_EQ(row.labelMessage, "Record message.");
    }
}

// Both kinds of unreadable transcript lose their ID and report a problem, but only the newer
// version sets transcriptRefused. The session itself stays complete.
TEST(SessionCatalogRow, AnUnreadableTranscriptIsRefusedUnlessItIsDamage) {
    struct Case {
        std::string name;
        std::string bytes;  // of the current revision R1
        std::string problem;
        // True for well-formed JSON whose schemaVersion is too high, here 99; a lone brace does
        // not parse and is damage.
        bool refused;
    };
    const Case cases[] = {
        {"newer version", R"({"schemaVersion": 99})",
         "transcripts/R1.json was written by a newer version of Murmel; update Murmel to read it.", true},
        {"damaged", "{", "transcripts/R1.json is damaged or was not written by Murmel.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        // A first read of the intact session shows that R1 was readable, so what changes below is
        // due to the new bytes.
        auto row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv());
        EXPECT_EQ(row.transcriptID, "R1");
        EXPECT_FALSE(row.transcriptProblem);

        // Replaces the content of R1 and leaves the rest of the session as it was.
        writeFile(SessionPaths::transcript("R1", s.session()), c.bytes);
        row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv());
        EXPECT_EQ(row.transcriptID, std::nullopt);
        EXPECT_EQ(row.transcriptProblem, c.problem);
        EXPECT_EQ(row.transcriptRefused, c.refused);
        EXPECT_EQ(row.state, SessionState::complete);
    }
}

// Edits are recognised without decoding the journal's lines: a half-written line or plain garbage
// counts, while an empty file counts the same as no file.
TEST(SessionCatalogRow, AnyTraceInTheEditJournalCountsAsSpeakerEdits) {
    struct Case {
        std::string name;
        std::optional<std::string> journal;
        bool edits;
    };
    const Case cases[] = {
        {"no journal", std::nullopt, false},
        {"empty journal", "", false},
        {"only a torn last line", R"({"id":"E1","baseRunID")", true},
        {"an unreadable line", "not json\n", true},
    };
    for (const auto& c : cases) {
        TemporaryFolder root;
        const CatalogSession s(root.path());
        // An empty string is still a value here, so the second case does create a file, of zero
        // length.
        if (c.journal) {
            // The journal's folder may not exist yet; creating one that exists does nothing.
            std::filesystem::create_directories(SessionPaths::edits(s.session()).parent_path());
            writeFile(SessionPaths::edits(s.session()), *c.journal);
        }
        EXPECT_EQ(SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv()).hasSpeakerEdits, c.edits) << c.name;
    }
}

// The name in meeting.json wins over the manifest's, provided that the record's session ID is this
// session's. A record of another session is reported as a problem and the row falls back to the
// manifest's name, Standup.
TEST(SessionCatalogRow, TheMeetingRecordNamesTheMeetingWhenItIsThisSessions) {
    struct Case {
        std::string name;
        // Receives the real session ID, which a case may ignore in order to build a foreign
        // record.
        std::function<MeetingInfo(const std::string& id)> meeting;
        std::string shown;
        MeetingNameSource source;
        MeetingOrigin origin;
        std::optional<std::string> problem;
    };
    const auto info = [](const std::string& id) {
        MeetingInfo made = MeetingInfo::inferred(id, AudioSource::microphone, CatalogSession::made);
        made.name = "Interview";
        return made;
    };
    const std::vector<Case> cases{
        {"typed name", info, "Interview", MeetingNameSource::user, MeetingOrigin::recorded, std::nullopt},
        {"imported under its file's name",
         [&](const std::string& id) {
             MeetingInfo made = info(id);
             made.origin = MeetingOrigin::imported;
             // The name Interview equals this file name without its extension, so the name counts
             // as a default one. The first case has the same name but no imported file, and there
             // it counts as typed by the user.
             made.importedFileName = "Interview.m4a";
             return made;
         },
         "Interview", MeetingNameSource::defaultName, MeetingOrigin::imported, std::nullopt},
        {"another session's record", [&](const std::string&) { return info("OTHER"); }, "Standup",
         MeetingNameSource::user, MeetingOrigin::recorded, "meeting.json belongs to another session."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        AtomicFile::writeJSON(c.meeting(s.id()), SessionPaths::meetingInfo(s.session()), 0600, testsupport::testEnv());
        const auto row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv());
        EXPECT_EQ(row.name, c.shown);
        // The manifest's name is kept beside the shown one, whichever of the two is shown.
        EXPECT_EQ(row.manifestName, "Standup");
        EXPECT_EQ(row.nameSource, c.source);
        EXPECT_EQ(row.origin, c.origin);
        EXPECT_EQ(row.metadataProblem, c.problem);
    }
}

// A reader passed to summary() supplies the generated summary. Its record and its problem are
// passed through as they are, and an exception becomes a problem sentence instead of ending the
// read.
TEST(SessionCatalogRow, TheSummaryReaderGivesTheRecordAndItsProblem) {
    TemporaryFolder root;
    const CatalogSession s(root.path());
    EXPECT_FALSE(SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv()).generatedSummary) << "no reader given";

    MeetingSummaryRecord record;
    // The session's transcript is R1, so this summary belongs to a different one; the row must
    // keep it all the same.
    record.transcriptID = "R0";
    record.title = "Budget";
    // Filled by the reader through a reference, to show which session ID it was asked for.
    std::string askedFor;
    const SessionCatalog::SummaryReader reader = [&](const std::filesystem::path&, const std::string& id) {
        askedFor = id;
        return SessionCatalog::SummaryRead{record, std::nullopt};
    };
    // The null pointer stands in the place of the cache: without one, the row is built anew and
    // the reader is asked.
    const auto row = SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv(), std::nullopt, nullptr, reader);
    EXPECT_EQ(askedFor, s.id());
    EXPECT_EQ(row.generatedSummary, record) << "kept though made from another transcript";
    EXPECT_FALSE(row.summaryProblem);

    const SessionCatalog::SummaryReader newer = [](const std::filesystem::path&, const std::string&) {
        return SessionCatalog::SummaryRead{std::nullopt, "summary.json was written by a newer version of Murmel."};
    };
    EXPECT_EQ(SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv(), std::nullopt, nullptr, newer).summaryProblem,
              "summary.json was written by a newer version of Murmel.");
    // The return type has to be spelled out: a body that only throws would be deduced as void,
    // which does not convert to SummaryReader.
    const SessionCatalog::SummaryReader failing = [](const std::filesystem::path&, const std::string&)
        -> SessionCatalog::SummaryRead { throw AurenError::io("The disk went away."); };
    EXPECT_EQ(SessionCatalog::summary(s.session(), currentDate(), testsupport::testEnv(), std::nullopt, nullptr, failing).summaryProblem,
              "summary.json cannot be read: The disk went away.");
}

// The meeting list reads summary.json itself when given no reader.
TEST(SessionCatalogRow, WithoutAReaderTheListReadsSummaryJSON) {
    struct Case {
        std::string name;
        MeetingNameSource source;
        // Applied to the record before it is turned into JSON; an empty function leaves it alone.
        std::function<void(MeetingSummaryRecord&)> change;
        // Applied to the finished JSON, after the record has been converted.
        std::function<void(nlohmann::json&)> damage;
        bool read;  // the row carries the record
        // The generated title replaces Interview only if the meeting has a default name and the
        // summary was made from the current transcript, R1.
        std::string title;
        // Set for the newer version alone; a damaged or foreign summary is left out of the row
        // without a message.
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases{
        {"a current summary", MeetingNameSource::defaultName, {}, {}, true, "Budget review", std::nullopt},
        {"a user-named meeting", MeetingNameSource::user, {}, {}, true, "Interview", std::nullopt},
        {"a summary of another transcript", MeetingNameSource::defaultName,
         [](auto& r) { r.transcriptID = "R0"; }, {}, true, "Interview", std::nullopt},
        {"a damaged summary", MeetingNameSource::defaultName, [](auto& r) { r.title = " "; }, {}, false, "Interview",
         std::nullopt},
        {"another session's summary", MeetingNameSource::defaultName, [](auto& r) { r.sessionID = "OTHER"; }, {},
         false, "Interview", std::nullopt},
        {"a newer summary", MeetingNameSource::defaultName, {}, [](auto& j) { j["schemaVersion"] = 2; }, false,
         "Interview", "summary.json was written by a newer version of Murmel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const CatalogSession s(root.path());
        MeetingInfo meeting = MeetingInfo::inferred(s.id(), AudioSource::microphone, CatalogSession::made);
        meeting.name = "Interview";
        meeting.nameSource = c.source;
        AtomicFile::writeJSON(meeting, SessionPaths::meetingInfo(s.session()), 0600, testsupport::testEnv());
        // Cut to whole seconds, so that comparing the record read back does not depend on
        // fractions of a second surviving the JSON.
        const Date made = std::chrono::floor<std::chrono::seconds>(currentDate() - std::chrono::hours(1));
        MeetingSummaryRecord record = MeetingSummaryRecord::made({.sessionID = s.id(),
                                                                  .transcriptID = "R1",
                                                                  .title = "Budget review",
                                                                  .summary = "We agreed on the numbers.",
                                                                  .model = "llama",
                                                                  .createdAt = made});
        // Calling an empty std::function throws, hence the test before the call.
        if (c.change) c.change(record);
        // Converted after the change, so the file and the record compared below agree.
        nlohmann::json stored = record;
        if (c.damage) c.damage(stored);
        writeFile(SessionPaths::summary(s.session()), stored.dump(2));

        const std::vector<SessionSummary> rows = SessionCatalog::list(root.path(), currentDate(), testsupport::testEnv());
        ASSERT_EQ(rows.size(), 1u);
        // Compares with the changed record: the summary of R0 must come back as R0, even though
        // its title is not shown.
        EXPECT_EQ(rows[0].generatedSummary, c.read ? std::optional(record) : std::nullopt);
        EXPECT_EQ(rows[0].displayTitle(), c.title);
        EXPECT_EQ(rows[0].summaryProblem, c.problem);
    }
}

// Model status answers "installed" for every locale.
LanguageDetectionDependencies allModelsInstalled() {
    LanguageDetectionDependencies made;
    // Ignores its arguments and answers at once; the other dependencies keep their defaults.
    made.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
    return made;
}

// summary() finds out which languages still need work but leaves ready false.
// checkingLanguageModels then fills it in, and skips rows whose labels were edited or whose
// transcript is no longer the current one.
TEST(SessionCatalogRow, LanguageModelsAreCheckedOnlyForTheTranscriptTheRowWasReadWith) {
    LanguageSession session;
    session.meeting({"en-US", "de-DE"});
    session.save(languageRevision("R"));
    session.finish();
    session.label("R", false);
    const SessionSummary row = SessionCatalog::summary(session.session(), currentDate(), testsupport::testEnv());
    ASSERT_TRUE(row.languageWork);
    // Of the meeting's two languages only de-DE is left to do.
    EXPECT_EQ(row.languageWork->languages, std::vector<std::string>{"de-DE"});
    EXPECT_FALSE(row.languageWork->ready);

    // Both copies describe the same session as row and differ from it in one field, so that field
    // alone decides whether the row is checked.
    SessionSummary edited = row;
    edited.languageWork->labelsEdited = true;
    SessionSummary stale = row;
    stale.transcriptID = "OLDER";
    const auto checked = SessionCatalog::checkingLanguageModels({row, edited, stale}, allModelsInstalled(),
                                                                testsupport::testEnv());
    // Skipped rows are returned too, in their old places, so the result can be matched by index.
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_TRUE(checked[0].languageWork->ready);
    // Comparing whole rows also shows that ready stayed false.
    EXPECT_EQ(checked[1], edited) << "labels edited: not checked";
    EXPECT_EQ(checked[2], stale) << "transcript changed since the row was read";
}

}  // namespace SessionCatalogRowTests
}  // namespace auren
