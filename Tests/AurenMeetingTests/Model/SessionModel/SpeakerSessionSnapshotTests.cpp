/*
 * Builds real session folders on disk through an archive fixture, then checks what
 * SpeakerSessionSnapshot::load makes of them. The tests share SnapshotSession, which publishes
 * transcripts and writes runs, the head, recognition and edits; a test then damages or removes
 * single files by writing over them. Order matters throughout: a file must exist before it is
 * damaged, and the log capture starts after the set-up so that it counts the lines of the load.
 * Problems that leave something to show are expected as fields of the snapshot, the others as
 * errors compared by value or kind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/PostProcessing/LabelledRevisionFixtures.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerSessionSnapshotTests {

using nlohmann::json;
using testsupport::errorOf;
using testsupport::writeFile;

// A fixed instant for records built by hand, so that no expectation depends on the clock.
const Date made = dateFromUnixSeconds(1'700'000'000);
// These texts are compared word for word with runProblem, and the load errors below are built from
// them, so a change of wording in the loader has to be made here too.
const std::string labelsDamaged = "The speaker labels are missing or damaged.";
const std::string runTranscriptDamaged = "The transcript the speaker labels were made from is missing or damaged.";
// The turn is T2 because label() varies the end of that turn alone; T1 stays within the segment.
const std::string spansDamaged = "Speaker labels do not match the transcript (turn T2).";

// Whatever the id, the revision has one segment, seg-1, of three words; the span limits used below
// rest on that count.
Transcript revision(const std::string& id) { return testsupport::threeWordRevision(id); }

// A session made by the archive (left open, as the tests only read it),
// with a way to write its transcript revisions and speaker files.
class SnapshotSession {
public:
    const std::filesystem::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }

    // Makes the transcript the current one as well as storing it: after R1 and then R2 are
    // published, R2 is current and R1 can still be read.
    void publish(const Transcript& t) { fixture_.archive()->saveTranscript(t, false); }
    void keepBeside(const Transcript& t) { fixture_.archive()->saveTranscriptRevision(t); }

    // run-1 on `transcriptID` with turns T1 (words 0–2) and T2 (words 2–`end`
    // of seg-1), named by the head.
    DiarizationRun label(const std::string& transcriptID, std::int64_t end = 3) {
        // The end is exclusive. With 3, T2 covers the single word at index 2 and fits the three
        // words; with 4 it reaches one word past them, which gives the span problem.
        DiarizationRun run = testsupport::twoTurnRun("run-1", id(), transcriptID, end);
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        // The load finds a run through the head, so writing the run is not enough to have it used.
        pointHead("run-1");
        return run;
    }
    void pointHead(const std::string& runID) {
        // Some tests point the head before any run has been written, so the folder may not exist
        // yet. When it does, this call changes nothing.
        std::filesystem::create_directories(SessionPaths::head(session()).parent_path());
        writeFile(SessionPaths::head(session()),
                  AurenJSON::encode(json{{"schemaVersion", 1}, {"runID", runID}, {"updatedAt", "2024-03-05T14:07:09Z"}},
                                    true));
    }
    // Writes voice matches for run-1, the run that label() creates; the id has to agree with it
    // for the matches to belong to the labels in use.
    void saveRecognition() {
        RecognitionResult recognition;
        recognition.runID = "run-1";
        recognition.createdAt = made;
        recognition.embeddingModel = {"mfcc", "1"};
        SessionSpeakerStore::writeRecognition(recognition, session(), testsupport::testEnv());
    }
    // One readable edit, then the start of another cut off mid-line.
    void tearEdits() {
        // E1 is complete and goes through the store, so the journal holds one whole line before
        // the damage. The E0 it reverts is not written here, as the tests look at whether the
        // journal can be read and not at what the edit does.
        SpeakerEdit edit;
        edit.id = "E1";
        edit.baseRunID = "run-1";
        edit.at = made;
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Revert{"E0"}};
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
        // Added as raw bytes after the whole line, with neither a closing brace nor a line end,
        // which is how an interrupted append looks. Appending it before E1 would put the broken
        // piece in the middle instead of at the tail.
        testsupport::appendBytes(SessionPaths::edits(session()), R"({"schemaVersion":1,"id":"E2")");
    }

    // Reads the folder afresh on each call, so a test can change files between two loads of the
    // same session.
    SpeakerSessionSnapshot load(bool applyRecognition = true) const {
        return SpeakerSessionSnapshot::load(session(), {}, applyRecognition, testsupport::testEnv());
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

// Counts lines of every level in the "speakers" category, so an info note counts just like an
// error.
std::size_t speakerLines(const LogCapture& capture) { return capture.messages("speakers").size(); }

// Labels are taken as a whole or set aside with a reason. While a transcript is there to show, a
// label problem does not fail the load; without one, the problem becomes part of the error.
TEST(SpeakerSessionSnapshot, UsesTheHeadRunOnlyWhenAllOfItFits) {
    struct Case {
        std::string name;
        std::function<void(SnapshotSession&)> prepare;  // the current transcript is R1 unless `withoutCurrent`
        std::optional<std::string> problem;             // none: the run is used when there is one
        bool hasRun;
        bool withoutCurrent;
    };
    // R0 is never published here, so label("R0") writes a readable run whose transcript cannot be
    // found. That keeps the fault in the run's transcript apart from one in the run or the head.
    const std::vector<Case> cases{
        {"no head", [](SnapshotSession&) {}, std::nullopt, false, false},
        {"labelled", [](SnapshotSession& s) { s.label("R1"); }, std::nullopt, true, false},
        {"head names a missing run", [](SnapshotSession& s) { s.pointHead("run-9"); }, labelsDamaged, false, false},
        {"damaged head",
         [](SnapshotSession& s) {
             // Pointing first creates the folder and a valid head; the lone brace then replaces it
             // with text that does not parse as JSON.
             s.pointHead("run-1");
             writeFile(SessionPaths::head(s.session()), "{");
         },
         labelsDamaged, false, false},
        {"run's transcript missing", [](SnapshotSession& s) { s.label("R0"); }, runTranscriptDamaged, false, false},
        {"span past its segment", [](SnapshotSession& s) { s.label("R1", 4); }, spansDamaged, false, false},
        {"head names a missing run, no transcript", [](SnapshotSession& s) { s.pointHead("run-9"); }, labelsDamaged,
         false, true},
        {"run's transcript missing, no transcript", [](SnapshotSession& s) { s.label("R0"); }, runTranscriptDamaged,
         false, true},
        {"no labels, no transcript", [](SnapshotSession&) {}, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own session, so no file left by one case can reach the next.
        SnapshotSession s;
        if (!c.withoutCurrent) s.publish(revision("R1"));
        c.prepare(s);
        // Starts after the files are prepared, so lines logged while writing them are not counted
        // as the load's.
        LogCapture capture;
        if (c.withoutCurrent) {
            // The two failures differ in kind as well as text. Labels that exist but cannot be
            // used mean something was lost, so the error is incomplete and leads with the label
            // problem; a session with neither labels nor transcript has simply not been
            // transcribed.
            const auto expected =
                c.problem ? AurenError::incomplete(*c.problem + " This meeting has no other transcript to show.")
                          : AurenError::unavailable(
                                "This meeting has no transcript yet. Transcribe it before labelling speakers.");
            EXPECT_EQ(errorOf([&] { s.load(); }), expected) << c.name;
            continue;
        }
        const SpeakerSessionSnapshot snapshot = s.load();
        EXPECT_EQ(snapshot.runProblem, c.problem) << c.name;
        EXPECT_EQ(snapshot.run.has_value(), c.hasRun) << c.name;
        // Run and projection come and go together: a caller that finds one may expect the other.
        EXPECT_EQ(snapshot.projection.has_value(), c.hasRun) << c.name;
        // With the labels set aside, the snapshot falls back to the current transcript, here the
        // same R1 that usable labels would have chosen.
        EXPECT_EQ(snapshot.transcript, revision("R1")) << c.name;
        EXPECT_FALSE(snapshot.transcriptChanged) << c.name;
        // Damaged labels are logged once; labels that do not match the words are not.
        const bool logged = c.problem && *c.problem != spansDamaged;
        EXPECT_EQ(speakerLines(capture), logged ? 1U : 0U) << c.name;
    }
}

// The spans of a run count words of the transcript it was made from, so the snapshot keeps that
// transcript even when a newer one is current, and tells of the difference through
// transcriptChanged.
TEST(SpeakerSessionSnapshot, KeepsTheRunsTranscriptAndTellsWhenANewerOneIsCurrent) {
    {
        SnapshotSession s;
        s.publish(revision("R1"));
        // Labelled before R2 is published: the run stays tied to R1 while the current id moves on
        // to R2.
        s.label("R1");
        s.publish(revision("R2"));
        const auto snapshot = s.load();
        EXPECT_EQ(snapshot.transcript.id, "R1");
        EXPECT_TRUE(snapshot.transcriptChanged);
        EXPECT_EQ(snapshot.projection->transcriptID, "R1");
    }
    {
        SnapshotSession s;
        // An older revision lying beside the current one is no change; what counts is that the
        // run's transcript, R1, is the current one.
        s.publish(revision("R0"));
        s.publish(revision("R1"));
        s.label("R1");
        EXPECT_FALSE(s.load().transcriptChanged);
    }
    {  // A newer revision that does not decode: no change told, one line logged.
        SnapshotSession s;
        s.publish(revision("R1"));
        s.label("R1");
        s.publish(revision("R2"));
        // Written after publishing, which would otherwise replace the damage. The current id still
        // names R2, but its content no longer parses.
        writeFile(SessionPaths::transcript("R2", s.session()), "{");
        LogCapture capture;
        const auto snapshot = s.load();
        EXPECT_FALSE(snapshot.transcriptChanged);
        EXPECT_EQ(snapshot.transcript.id, "R1");
        EXPECT_EQ(speakerLines(capture), 1U);
    }
    {  // One written by a newer version is not damage: the load fails.
        SnapshotSession s;
        s.publish(revision("R1"));
        s.label("R1");
        s.publish(revision("R2"));
        // Going through parsed JSON keeps every other field valid, so the schema version is the
        // sole reason for the load to refuse the file.
        json newer = json::parse(AurenJSON::encode(revision("R2"), true));
        newer["schemaVersion"] = 2;
        writeFile(SessionPaths::transcript("R2", s.session()), newer.dump());
        const auto error = errorOf([&] { s.load(); });
        // Stops here when nothing was thrown, because the next line reads through the optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    }
    {  // Labels made from the current revision when it does not decode: the
       // labels are set aside, logged, and the revision's damage ends the load.
        SnapshotSession s;
        s.publish(revision("R1"));
        s.label("R1");
        writeFile(SessionPaths::transcript("R1", s.session()), "{");
        // The expected error comes from reading the revision directly, so the test asks that load
        // passes that same error on, without spelling out its text. It is taken before the capture
        // starts, which keeps this extra read out of the count.
        const auto readError = errorOf([&] { SessionFiles::transcript("R1", s.session(), testsupport::testEnv()); });
        ASSERT_TRUE(readError);
        LogCapture capture;
        EXPECT_EQ(errorOf([&] { s.load(); }), readError);
        EXPECT_EQ(speakerLines(capture), 1U);
    }
    {  // current.json naming a missing revision fails even with usable labels.
        SnapshotSession s;
        s.publish(revision("R1"));
        s.label("R1");
        s.publish(revision("R2"));
        // The current id still names R2 after its file is gone. Unlike the undecodable R2 above,
        // which only costs a log line, this makes the load fail although R1 and its labels are
        // intact.
        std::filesystem::remove(SessionPaths::transcript("R2", s.session()));
        // Asks the archive for the error it gives for this state; load has to surface the same
        // one.
        const auto archiveError = errorOf([&] { SessionArchive::currentTranscriptID(s.session(),
                                                                                    testsupport::testEnv()); });
        ASSERT_TRUE(archiveError);
        EXPECT_EQ(errorOf([&] { s.load(); }), archiveError);
    }
}

// Two conditions guard the voice matches: the caller allows them and the edit journal has no torn
// tail. The file is opened only when both hold, so damage to it is reported as unreadable in one
// case of the table and goes unnoticed in the others.
TEST(SpeakerSessionSnapshot, ReadsVoiceMatchesOnlyWhenAllowedAndTheEditsAreWhole) {
    struct Case {
        std::string name;
        bool tornEdits;
        bool damagedFile;
        bool applyRecognition;
        bool recognition;
        bool unreadable;
    };
    const std::vector<Case> cases{
        {"allowed", false, false, true, true, false},
        {"torn edits", true, false, true, false, false},
        {"not allowed", false, false, false, false, false},
        {"damaged, allowed", false, true, true, false, true},
        {"damaged, not allowed: not read", false, true, false, false, false},
        {"damaged, torn edits: not read", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SnapshotSession s;
        s.publish(revision("R1"));
        s.label("R1");
        s.saveRecognition();
        // Has to follow saveRecognition, which writes the same file.
        if (c.damagedFile) writeFile(SessionPaths::recognition("run-1", s.session()), "{");
        if (c.tornEdits) s.tearEdits();
        LogCapture capture;
        const auto snapshot = s.load(c.applyRecognition);
        // Only the note that Remember voices is off is not an error.
        const bool off = !c.tornEdits && !c.applyRecognition;
        // One line at most, even when several causes meet. With torn edits and a damaged file, the
        // error about the edits is the single line, since the matches are then not read.
        const bool logged = c.tornEdits || !c.applyRecognition || c.unreadable;
        // An assertion rather than an expectation, because back() below needs at least one
        // captured line.
        ASSERT_EQ(speakerLines(capture), logged ? 1U : 0U) << c.name;
        if (logged) {
            // Switched-off matching is a choice of the user and is noted as info; torn edits and
            // an unreadable file are errors.
            EXPECT_EQ(capture.lines().back().level, off ? LogLevel::info : LogLevel::error) << c.name;
        }
        EXPECT_EQ(snapshot.recognition.has_value(), c.recognition) << c.name;
        EXPECT_EQ(snapshot.recognitionUnreadable, c.unreadable) << c.name;
        EXPECT_EQ(snapshot.journal.tornTail, c.tornEdits) << c.name;
    }
}

// Damaged settings are replaced by inferred ones and reported, while settings with a newer schema
// version fail the load, so that they are not mistaken for damage.
TEST(SpeakerSessionSnapshot, InfersTheMeetingSettingsOnlyWhenTheyAreDamaged) {
    SnapshotSession s;
    s.publish(revision("R1"));
    const auto file = SessionPaths::meetingInfo(s.session());

    // The file is well formed but carries another session's id, so parsing succeeds and the check
    // of the id is what rejects it.
    MeetingInfo other = MeetingInfo::inferred("another", AudioSource::microphone, made);
    // A name of its own would show in the comparison below if any of the rejected file were kept.
    other.name = "Planning";
    writeFile(file, AurenJSON::encode(other, true));
    LogCapture capture;
    const auto snapshot = s.load();
    EXPECT_TRUE(snapshot.meetingInfoDamaged);
    // The replacement is built from this session's id and the source and creation time in its
    // manifest, with nothing from the settings file.
    EXPECT_EQ(snapshot.meeting, MeetingInfo::inferred(s.id(), snapshot.manifest.source, snapshot.manifest.createdAt));
    ASSERT_EQ(speakerLines(capture), 1U);
    const LogLine& line = capture.lines().back();
    EXPECT_EQ(line.level, LogLevel::error);
    // The format is checked beside the finished message because it carries the privacy marks: the
    // session id is public, while the detail of the failure stays private.
    EXPECT_EQ(line.format, "Session %{public}s: meeting.json unusable, inferred instead: %{private}s");
    EXPECT_EQ(line.message,
              "Session " + s.id() +
                  ": meeting.json unusable, inferred instead: meeting.json belongs to another session.");
    EXPECT_TRUE(snapshot.diagnostics().meetingInfoDamaged);

    // This time the id is right, so the version is all that can stop the load.
    json newer = json::parse(AurenJSON::encode(MeetingInfo::inferred(s.id(), AudioSource::microphone, made), true));
    newer["schemaVersion"] = 2;
    writeFile(file, newer.dump());
    const auto error = errorOf([&] { s.load(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
}

// A span fits when 0 <= first < end <= the word count of the first segment with its id. The result
// names the first turn with a span that breaks this, or is empty when all fit.
TEST(SpeakerSessionSnapshot, SpanProblemNamesTheFirstTurnOutsideItsSegmentsWords) {
    Transcript transcript = revision("R1");  // seg-1: three words
    // Copied before the other variants are made, so each of them changes the plain three-word
    // revision in one respect.
    Transcript twice = transcript;            // a second seg-1 of five words does not count
    twice.segments.push_back(testsupport::segment("seg-1", 3, 8, "a b c d e"));
    Transcript empty = transcript;
    empty.segments.clear();
    Transcript timed = transcript;  // seg-1: two timed words under a text of four
    // Both counts are set apart on purpose: a span ending at 3 would fit the four words of the
    // text but not the two timed words, and it must be refused.
    timed.segments.front() = testsupport::spokenSegment("seg-1", "mic", {{"a", 0}, {"b", 1}});
    timed.segments.front().text = "a b c d";
    struct Case {
        std::string name;
        std::vector<std::vector<WordSpan>> turns;  // turns T1, T2, ... with their spans
        // Points at the local transcripts above, which outlive the table.
        const Transcript* transcript;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases{
        {"all words", {{{"seg-1", 0, 3}}}, &transcript, std::nullopt},
        {"first below 0", {{{"seg-1", -1, 2}}}, &transcript, "T1"},
        {"first equal to end", {{{"seg-1", 1, 1}}}, &transcript, "T1"},
        {"end past the words", {{{"seg-1", 0, 4}}}, &transcript, "T1"},
        {"unknown segment", {{{"seg-2", 0, 1}}}, &transcript, "T1"},
        {"no segments", {{{"seg-1", 0, 1}}}, &empty, "T1"},
        {"shared id: the first segment counts", {{{"seg-1", 0, 5}}}, &twice, "T1"},
        {"shared id: within the first", {{{"seg-1", 0, 3}}}, &twice, std::nullopt},
        {"turns without spans", {{}, {}}, &empty, std::nullopt},
        {"the first failing turn", {{{"seg-1", 0, 1}}, {}, {{"seg-1", 1, 1}}, {{"seg-9", 0, 1}}}, &transcript, "T3"},
        {"a later span of a turn", {{{"seg-1", 0, 1}, {"seg-1", 2, 5}}}, &transcript, "T1"},
        {"timed words count, not the text's", {{{"seg-1", 0, 3}}}, &timed, "T1"},
        {"within the timed words", {{{"seg-1", 0, 2}}}, &timed, std::nullopt},
    };
    for (const auto& c : cases) {
        DiarizationRun run;
        for (std::size_t i = 0; i < c.turns.size(); ++i) {
            // Ids follow the position, starting at 1. In "the first failing turn", T1 fits, T2 has
            // no spans and passes, T3 is empty at 1 to 1 and fails; T4 names an unknown segment
            // too but is not reported.
            run.turns.push_back(
                testsupport::speakerTurn("T" + std::to_string(i + 1), "mic", 0, 1, "S1", "c1", c.turns[i]));
        }
        std::optional<std::string> expected;
        if (c.problem) expected = "Speaker labels do not match the transcript (turn " + *c.problem + ").";
        EXPECT_EQ(SpeakerSessionSnapshot::spanProblem(run, *c.transcript), expected) << c.name;
    }
}

// The snapshot is changed in memory after loading, so the checks cover how names and metadata are
// derived and not how files are read.
TEST(SpeakerSessionSnapshot, NamesTheMeetingAndFillsTheExportDocument) {
    SnapshotSession s;
    s.publish(revision("R1"));
    s.label("R1");
    SpeakerSessionSnapshot snapshot = s.load();

    EXPECT_EQ(snapshot.sessionName(), "Standup");
    // A name made of white space alone counts as no name and falls back to "Standup". Any other
    // name is returned as it stands, outer spaces and line end included.
    for (const std::string blank : {"   ", " \n\t", ""}) {
        snapshot.meeting.name = blank;
        EXPECT_EQ(snapshot.sessionName(), "Standup") << '"' << blank << '"';
    }
    snapshot.meeting.name = "  Weekly \n";
    EXPECT_EQ(snapshot.sessionName(), "  Weekly \n");

    // Set apart from the manifest's time, so the check of createdAt below can tell which of the
    // two the document takes.
    snapshot.meeting.createdAt = dateFromUnixSeconds(1);
    ExportDocument document = snapshot.exportDocument("Europe/Berlin");
    EXPECT_EQ(document.metadata.sessionID, s.id());
    EXPECT_EQ(document.metadata.name, "  Weekly \n");
    EXPECT_EQ(document.metadata.createdAt, snapshot.manifest.createdAt);
    // The session has no chunks yet, and no chunks means a length of 0.
    EXPECT_EQ(document.metadata.durationSeconds, 0);
    EXPECT_EQ(document.metadata.source, snapshot.manifest.source);
    EXPECT_EQ(document.metadata.locale, "en-US");
    EXPECT_EQ(document.metadata.timeZone, "Europe/Berlin");
    EXPECT_EQ(document.transcript, snapshot.transcript);
    EXPECT_EQ(document.run, snapshot.run);
    EXPECT_EQ(document.projection, snapshot.projection);
    EXPECT_EQ(document.summary, std::nullopt);
    EXPECT_EQ(document.heading, std::nullopt);

    // The recorded length is the latest chunk end, whatever the order.
    snapshot.manifest.chunks = {testsupport::chunk("c1", "mic", 0, 42.5), testsupport::chunk("c2", "system", 0, 30)};
    EXPECT_EQ(snapshot.exportDocument("UTC").metadata.durationSeconds, 42.5);
}

// exportDocument leaves the snapshot as it was; takeExportDocument gives an equal document but
// empties the snapshot's transcript, run and projection.
TEST(SpeakerSessionSnapshot, HandsItsWordsAndLabelsOverToTheExportDocument) {
    SnapshotSession s;
    s.publish(revision("R1"));
    s.label("R1");
    SpeakerSessionSnapshot snapshot = s.load();
    // Without labels at the start, the checks for emptied fields below would pass without proving
    // anything.
    ASSERT_TRUE(snapshot.run && snapshot.projection);
    // Must come before the take, as the snapshot has no words or labels to copy afterwards.
    const ExportDocument copied = snapshot.exportDocument("Europe/Berlin");

    const ExportDocument taken = snapshot.takeExportDocument("Europe/Berlin");
    EXPECT_EQ(taken, copied);
    EXPECT_EQ(snapshot.transcript, Transcript{});
    EXPECT_EQ(snapshot.run, std::nullopt);
    EXPECT_EQ(snapshot.projection, std::nullopt);
    // What the writer still reads from the snapshot stays.
    EXPECT_EQ(snapshot.manifest.id, s.id());
    EXPECT_EQ(snapshot.sessionName(), "Standup");
}

// Loads once before and once after the files are added, so the deletion mark is seen to follow
// from its record.
TEST(SpeakerSessionSnapshot, CarriesTheTimelineAndTheDeletionMark) {
    SnapshotSession s;
    s.publish(revision("R1"));
    EXPECT_FALSE(s.load().audioDeleted);

    // The first line cannot be parsed and is counted as skipped; reading goes on, and the second
    // line still gives its marker, with the text "5" turned into the number 5.
    testsupport::appendBytes(SessionPaths::events(s.session()),
                             "not json\n" + testsupport::eventLine(90, MeetingEventKind::marker,
                                                                   {{"at", "5"}, {"label", "b"}}));
    writeFile(SessionPaths::audioDeleted(s.session()),
              AurenJSON::encode(AudioDeletedRecord{1, s.id(), made, 0, 0}, true));
    const auto snapshot = s.load();
    EXPECT_EQ(snapshot.markers, (std::vector<TimelineMarker>{{5, "b"}}));
    EXPECT_EQ(snapshot.skippedEvents, 1);
    EXPECT_EQ(snapshot.diagnostics().skippedEvents, 1);
    EXPECT_TRUE(snapshot.audioDeleted);
}

// The description tells that a run problem exists, as true or false, and leaves out its wording.
TEST(SpeakerSessionSnapshot, DescribesItselfWithoutTheProblemsText) {
    SnapshotSession s;
    s.publish(revision("R1"));
    s.pointHead("run-9");
    const auto snapshot = s.load();
    EXPECT_EQ(snapshot.description(), "SpeakerSessionSnapshot(sessionID: " + s.id() +
                                          ", transcriptID: R1, runID: nil, edits: 0, gaps: 0, markers: 0, "
                                          "transcriptChanged: false, runProblem: true, audioDeleted: false)");
    // "missing" is a word of the problem text this session produces, so finding it would mean the
    // text had leaked into the debug form.
    EXPECT_EQ(snapshot.debugDescription().find("missing"), std::string::npos);
}

}  // namespace SpeakerSessionSnapshotTests
}  // namespace auren
