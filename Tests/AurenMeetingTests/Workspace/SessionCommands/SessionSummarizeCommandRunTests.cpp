/*
 * Runs the summarize command on session folders on disk, with a scripted model in place of a real
 * one. FinishedMeeting builds a closed, labelled session and a matching request, and runWith hands
 * both to Command::run. The tests then compare the outcome with the number of model calls and with
 * summary.json as stored. They follow the run in order: refusals before the model, the model run
 * and the write, then conflicts met at the write. The last tests check the outcome's JSON, which
 * statuses are retried, and how the user's own name is chosen.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/ScriptedSummaryModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace SessionSummarizeCommandRunTests {

namespace fs = std::filesystem;
namespace Command = SessionSummarizeCommand;
using nlohmann::json;
using testsupport::ScriptedSummaryModel;
using Status = Command::Status;

constexpr std::chrono::seconds callTimeout{30};
// After the meeting's transcript and every later file stamp.
const Date runTime = dateFromUnixSeconds(1'750'000'000);

// The environment every run here works on: its wall clock answers `runTime`.
const SystemEnv& runEnv() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // all tests.
    static const SystemEnv env = testsupport::wallClockAt(runTime);
    return env;
}

// A finished, labelled meeting: S1 (linked to p1) speaks every turn.
class FinishedMeeting {
public:
    // Closing comes last, because a session left unfinished is refused with a request to recover
    // it, as AnInterruptedMeetingAsksForRecoveryByItsID shows.
    FinishedMeeting() {
        meeting_.label({"S1", "S1", "S1"});
        meeting_.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p1"}}});
        meeting_.close();
    }
    const fs::path& session() const { return meeting_.session(); }
    const std::string& id() const { return meeting_.id(); }

    // The names here must fit the constructor's journal: S1 is linked to p1, and p1 is Bob. Ann is
    // the user and speaks no turn. Tests change single fields of the returned copy without
    // touching the meeting.
    Command::Request request() const {
        Command::Request request{.env = testsupport::testEnv()};
        request.session = session();
        request.selfName = "Ann";
        request.profileNames = {{"p1", "Bob"}};
        request.env = runEnv();
        return request;
    }
    // No value means that summary.json could not be opened, which the tests read as "nothing was
    // written". An empty file would give an empty string instead, so the two cases stay apart.
    std::optional<std::string> summaryText() const {
        std::ifstream in(session() / "summary.json");
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Gives an empty string when transcript.md does not exist, so a search for the summary in it
    // then fails instead of throwing.
    std::string transcriptMarkdown() const {
        std::ifstream in(SessionPaths::exports(session()) / "transcript.md");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Publishes a new current transcript revision TR2, as another command would.
    void publishRevision() const {
        // The segments are built by the same helper as before and the new ID marks the revision.
        // An ID of its own is enough for a run that began on TR1 to count as changed.
        Transcript newer = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
        newer.id = "TR2";
        // The run under test needs this same lease once its model has answered, so it has to be
        // free again when this method returns. Otherwise the run would report busy instead of
        // changed.
        const auto lease = SessionArchive::acquireProcessingLease(session(), std::chrono::seconds(1),
                                                                  testsupport::testEnv());
        TranscriptPublisher::publish(
            session(), *lease,
            [&] {
                return TranscriptPublisher::publish(
                    TranscriptPublisher::Change{newer, {MeetingEventKind::transcriptEdited,
                                                        {{"transcriptID", newer.id}, {"base", "TR1"}}}},
                    true);
            },
            {}, {.env = testsupport::testEnv()});
        lease->release();
    }

private:
    testsupport::LabelledSession meeting_;
};

// The returned function keeps a reference to the script, so the script must outlive it. The string
// argument is ignored: the same model is offered whatever is asked for.
Command::ModelFunction modelOf(const ScriptedSummaryModel& script) {
    return [&script](const std::string&) { return Command::ModelChoice::available(script.model()); };
}

// The default token has no stop source behind it, so a run without one can never be cancelled.
Command::Outcome runWith(const Command::Request& request, const ScriptedSummaryModel& script,
                         std::stop_token stop = {}) {
    return Command::run(request, callTimeout, modelOf(script), std::move(stop));
}

// ---- refusals before the model -------------------------------------------------

TEST(SessionSummarizeCommandRun, AMeetingStillRecordingIsBusy) {
    FinishedMeeting meeting;
    // The meeting is already closed, so the held lock alone makes the run answer busy. The holder
    // lives to the end of the test and thus covers the whole run.
    const testsupport::LockHolderProcess writer(meeting.session() / ".writer.lock");
    const ScriptedSummaryModel script;
    const Command::Outcome outcome = runWith(meeting.request(), script);
    EXPECT_EQ(outcome.status, Status::busy);
    EXPECT_EQ(outcome.message, Command::stillRecordingMessage);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.sessionID, meeting.id());
    EXPECT_EQ(script.calls(), 0u);
}

TEST(SessionSummarizeCommandRun, AnInterruptedMeetingAsksForRecoveryByItsID) {
    const testsupport::TemporaryFolder root;
    fs::path session;
    std::string id;
    {
        // The path and the ID are copied out of the archive before the inner scope ends, because
        // the archive object is destroyed there.
        const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                                  .source = AudioSource::microphone,
                                                                  .locale = "en-US",
                                                                  .backend = SpeechBackend::speech,
                                                                  .env = testsupport::testEnv()});
        // With a transcript saved, the refusal can't come from having nothing to summarize; the
        // unfinished state is the one reason left.
        archive->saveTranscript(testsupport::threeSegmentTranscript(testsupport::labelledSessionMade), false);
        session = archive->directory();
        id = archive->id();
    }  // released without finishing, as a crash leaves it
    Command::Request request{.env = testsupport::testEnv()};
    request.session = session;
    request.env = runEnv();
    const ScriptedSummaryModel script;
    const Command::Outcome outcome = runWith(request, script);
    EXPECT_EQ(outcome.status, Status::failed);
    EXPECT_EQ(outcome.message, "This session was not finished properly; run murmel session recover " + id +
                                   " first, so all of its saved audio is transcribed.");
    EXPECT_EQ(script.calls(), 0u);
}

TEST(SessionSummarizeCommandRun, AMeetingWithoutATranscriptHasNothingToSummarize) {
    const testsupport::TemporaryFolder root;
    const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                              .source = AudioSource::microphone,
                                                              .locale = "en-US",
                                                              .backend = SpeechBackend::speech,
                                                              .env = testsupport::testEnv()});
    // Finishing as complete gets the run past the check for interrupted meetings, so it reaches
    // the one for a transcript. The archive object is still alive during the run, yet the answer
    // is not busy.
    archive->finish(ArchiveStatus::complete, false);
    Command::Request request{.env = testsupport::testEnv()};
    request.session = archive->directory();
    request.env = runEnv();
    const ScriptedSummaryModel script;
    const Command::Outcome outcome = runWith(request, script);
    EXPECT_EQ(outcome.status, Status::noTranscript);
    EXPECT_EQ(outcome.message, Command::noTranscriptMessage);
    // An ID that is not known is left out of the JSON altogether, not written as null.
    EXPECT_FALSE(json(outcome).contains("transcriptID")) << json(outcome).dump();
    EXPECT_EQ(script.calls(), 0u);
}

TEST(SessionSummarizeCommandRun, AnUnreadableManifestGivesNoSessionIDButTheFourKeys) {
    const testsupport::TemporaryFolder root;
    Command::Request request{.env = testsupport::testEnv()};
    // Nothing creates this folder, so there is no manifest to take a session ID from.
    request.session = root.path() / "missing.auren";
    const ScriptedSummaryModel script;
    const Command::Outcome outcome = runWith(request, script);
    EXPECT_EQ(outcome.status, Status::unreadable);
    const json encoded = outcome;
    EXPECT_FALSE(encoded.contains("sessionID"));
    // These are the keys that decoding an Outcome insists on, so even the earliest failure must
    // encode them all.
    for (const char* key : {"status", "exportsUpdated", "message", "exitCode"}) {
        EXPECT_TRUE(encoded.contains(key)) << key;
    }
}

TEST(SessionSummarizeCommandRun, ARequestIDNoReaderAcceptsIsRefusedBeforeTheModel) {
    FinishedMeeting meeting;
    // The empty ID and the one of 65 characters are both refused, while the five characters of
    // REQ-7 are accepted and stored in a later test. The script is new for each ID, so its count
    // starts at zero.
    for (const std::string& id : {std::string(), std::string(65, 'r')}) {
        const ScriptedSummaryModel script;
        Command::Request request = meeting.request();
        request.answersRequest = id;
        const Command::Outcome outcome = runWith(request, script);
        EXPECT_EQ(outcome.status, Status::failed) << id.size();
        EXPECT_EQ(outcome.message, Command::badRequestIDMessage);
        EXPECT_EQ(script.calls(), 0u);
        EXPECT_EQ(meeting.summaryText(), std::nullopt);
    }
}

TEST(SessionSummarizeCommandRun, AnUnavailableModelNamesItsReason) {
    FinishedMeeting meeting;
    // The reason "x" is placed inside the sentence of the message. The outcome already names TR1,
    // so the transcript was identified before the model turned out to be unavailable.
    const Command::Outcome outcome = Command::run(
        meeting.request(), callTimeout, [](const std::string&) { return Command::ModelChoice::unavailable("x"); });
    EXPECT_EQ(outcome.status, Status::unavailable);
    EXPECT_EQ(outcome.message, "Meetings are not summarized: x.");
    EXPECT_EQ(outcome.transcriptID, "TR1");
    EXPECT_FALSE(outcome.status.retriesLater());
}

// ---- the run and the write -----------------------------------------------------

TEST(SessionSummarizeCommandRun, WritesOnceThenIsCurrentUntilForced) {
    // Three runs on one meeting share one script, so its call count tells them apart: 1 after the
    // first write, still 1 when the summary is current, and 2 once forced.
    FinishedMeeting meeting;
    ScriptedSummaryModel script;
    const Command::Outcome first = runWith(meeting.request(), script);
    EXPECT_EQ(first.status, Status::written) << first.message;
    EXPECT_EQ(first.message, Command::writtenMessage);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.exportsUpdated);
    ASSERT_TRUE(first.stats.has_value());
    EXPECT_EQ(first.stats->calls, 1);
    ASSERT_TRUE(first.summary.has_value());
    // The pending mark has no value when the transcript files were written along with the summary;
    // it is not stored as false.
    EXPECT_EQ(first.summary->exportsPending, std::nullopt);
    EXPECT_EQ(first.summary->title, ScriptedSummaryModel::usableDraft().title);
    const std::optional<MeetingSummaryRecord> stored = MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, *first.summary);
    EXPECT_EQ(stored->transcriptID, "TR1");
    // The digest has to be there for the next run to answer current: a stored record without one
    // is made again.
    EXPECT_TRUE(stored->namesDigest.has_value());
    EXPECT_NE(meeting.transcriptMarkdown().find(stored->summary), std::string::npos) << meeting.transcriptMarkdown();

    // Nothing has changed since the first run, so the stored record itself is returned. There are
    // no stats, because no model ran.
    const Command::Outcome again = runWith(meeting.request(), script);
    EXPECT_EQ(again.status, Status::current);
    EXPECT_EQ(again.message, Command::currentMessage);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.summary, stored);
    EXPECT_EQ(again.stats, std::nullopt);
    EXPECT_EQ(script.calls(), 1u) << "a current summary never asks the model";

    // Force skips the answer "current" even though the stored summary still matches the transcript
    // and the names.
    Command::Request forced = meeting.request();
    forced.force = true;
    const Command::Outcome renewed = runWith(forced, script);
    EXPECT_EQ(renewed.status, Status::written);
    EXPECT_EQ(script.calls(), 2u);
}

// The stored record of the meeting's current key, changed by `change`.
void storeChanged(const FinishedMeeting& meeting, const std::function<void(json&)>& change) {
    // A run must have written a summary first, since value() throws when there is none. Changing
    // the parsed record keeps its other fields, so the stored summary still matches the meeting
    // except where `change` touches it.
    json stored = json::parse(meeting.summaryText().value());
    change(stored);
    AtomicFile::writeJSON(stored, meeting.session() / "summary.json", 0600, testsupport::testEnv());
}

TEST(SessionSummarizeCommandRun, PendingExportsArePublishedAgainWithoutTheModel) {
    FinishedMeeting meeting;
    ScriptedSummaryModel script;
    ASSERT_EQ(runWith(meeting.request(), script).status, Status::written);
    // Puts the record in the state left by a run that saved its summary but could not rewrite the
    // transcript files.
    storeChanged(meeting, [](json& record) { record["exportsPending"] = true; });

    Command::Request request = meeting.request();
    // The first run had no request ID. The new one must end up in the stored record although the
    // summary text is reused, so that the requester can recognise its answer.
    request.answersRequest = "REQ-7";
    const Command::Outcome outcome = runWith(request, script);
    // The status is written, not current, because files were rewritten; the message tells this
    // apart from a new summary. The call count stays at 1 from the first run.
    EXPECT_EQ(outcome.status, Status::written) << outcome.message;
    EXPECT_EQ(outcome.message, Command::republishedMessage);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.stats, std::nullopt);
    EXPECT_EQ(script.calls(), 1u);
    const auto stored = MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->answersRequest, "REQ-7");
    EXPECT_EQ(stored->exportsPending, std::nullopt);
}

TEST(SessionSummarizeCommandRun, AStoredSummaryWithoutDigestOrUnusableIsMadeAgain) {
    // Each case spoils a good record in one way. The first three stay valid JSON with a single
    // field removed or changed. The last opens the file for writing, which empties it, and leaves
    // a lone brace.
    const std::vector<std::pair<std::string, std::function<void(const FinishedMeeting&)>>> cases = {
        {"no names digest",
         [](const FinishedMeeting& meeting) { storeChanged(meeting, [](json& r) { r.erase("namesDigest"); }); }},
        {"damaged",
         [](const FinishedMeeting& meeting) { storeChanged(meeting, [](json& r) { r["title"] = ""; }); }},
        {"another session's",
         [](const FinishedMeeting& meeting) { storeChanged(meeting, [](json& r) { r["sessionID"] = "other"; }); }},
        {"not JSON",
         [](const FinishedMeeting& meeting) { std::ofstream(meeting.session() / "summary.json") << "{"; }},
    };
    for (const auto& [name, spoil] : cases) {
        FinishedMeeting meeting;
        ScriptedSummaryModel script;
        ASSERT_EQ(runWith(meeting.request(), script).status, Status::written) << name;
        spoil(meeting);
        const Command::Outcome outcome = runWith(meeting.request(), script);
        EXPECT_EQ(outcome.status, Status::written) << name << ": " << outcome.message;
        // One call made the record that was spoiled and one replaced it. A count of 1 would mean
        // that the spoiled record had been accepted.
        EXPECT_EQ(script.calls(), 2u) << name;
        EXPECT_TRUE(MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv()).has_value()) << name;
    }
}

TEST(SessionSummarizeCommandRun, ChangesWhileTheModelRunsAreNotPublished) {
    FinishedMeeting meeting;
    bool renamed = false;
    // The callback of a step runs while the model is being asked, so the change falls between the
    // start of the run and its write. The first list holds answers to notes requests and the
    // second those to summary requests; a short meeting needs just the latter.
    ScriptedSummaryModel renaming({}, {ScriptedSummaryModel::Step{ScriptedSummaryModel::usableDraft(),
                                                                  [&] { renamed = true; }}});
    Command::Request request = meeting.request();
    // Answers Bob until the model step has run and Robert afterwards. The request itself says Bob,
    // so the run sees the difference when it asks again before writing, and drops the finished
    // draft.
    request.voiceInputsNow = [&] {
        return Command::VoiceInputs{{{"p1", renamed ? "Robert" : "Bob"}}, true, "Ann"};
    };
    const Command::Outcome names = runWith(request, renaming);
    EXPECT_EQ(names.status, Status::changed);
    EXPECT_EQ(names.message, Command::namesChangedMessage);
    EXPECT_TRUE(names.stats.has_value());
    EXPECT_EQ(meeting.summaryText(), std::nullopt);

    // The first run stored nothing, so the same meeting can be used again. This request has the
    // plain names of FinishedMeeting, which leaves the new revision TR2 as the cause of the
    // change.
    ScriptedSummaryModel publishing({}, {ScriptedSummaryModel::Step{ScriptedSummaryModel::usableDraft(),
                                                                    [&] { meeting.publishRevision(); }}});
    const Command::Outcome revision = runWith(meeting.request(), publishing);
    EXPECT_EQ(revision.status, Status::changed);
    EXPECT_EQ(revision.message, Command::summarizeChangedMessage);
    EXPECT_EQ(meeting.summaryText(), std::nullopt);
    EXPECT_TRUE(revision.status.retriesLater());
}

TEST(SessionSummarizeCommandRun, LocksHeldByAnotherProcessAreBusy) {
    const testsupport::TemporaryFolder people;
    const auto store = std::make_shared<SpeakerProfileStore>(people.path(), testsupport::testEnv());
    // Pairs each lock file with the message its holder causes. Two of the locks lie in the session
    // folder; the third belongs to the people store and is shared by all meetings.
    const std::vector<std::tuple<std::string, std::function<fs::path(const FinishedMeeting&)>, std::string>> cases = {
        {"lease", [](const FinishedMeeting& m) { return m.session() / ".processing.lock"; },
         Command::leaseBusyMessage},
        {"speakers", [](const FinishedMeeting& m) { return m.session() / ".speakers.lock"; },
         "Speaker labels are being saved by another Murmel window or command; try again."},
        {"people", [&](const FinishedMeeting&) { return people.path() / "profiles.lock"; },
         "People are being saved by another Murmel window or command; try again."},
    };
    for (const auto& [name, lockOf, message] : cases) {
        FinishedMeeting meeting;
        ScriptedSummaryModel script;
        Command::Request request = meeting.request();
        // Set in all three cases, although just the last one blocks it, so the request is the same
        // whichever lock is held.
        request.profileStore = store;
        // Declared inside the loop, so the holder is gone before the next case starts with its own
        // meeting.
        const testsupport::LockHolderProcess holder(lockOf(meeting));
        const Command::Outcome outcome = runWith(request, script);
        EXPECT_EQ(outcome.status, Status::busy) << name << ": " << outcome.message;
        EXPECT_EQ(outcome.message, message) << name;
        // Stats are present, so the model had already run when the lock was found to be held. Its
        // summary is given up, not written without the lock.
        EXPECT_TRUE(outcome.stats.has_value()) << name;
        EXPECT_EQ(meeting.summaryText(), std::nullopt) << name;
    }
}

TEST(SessionSummarizeCommandRun, TranscriptFilesThatCannotBeWrittenLeaveTheExportsPending) {
    FinishedMeeting meeting;
    const fs::path exports = SessionPaths::exports(meeting.session());
    // A plain file takes the place of the exports folder, so nothing can be created beneath that
    // path. The session folder itself stays writable, and summary.json can still be saved.
    fs::remove_all(exports);
    std::ofstream(exports) << "not a folder";
    ScriptedSummaryModel script;
    const Command::Outcome outcome = runWith(meeting.request(), script);
    // Exit code 3 marks this half success: the summary is stored, but the transcript files are
    // not. Success gives 0, and the refusal of a meeting still recording gives 1.
    EXPECT_EQ(outcome.exitCode, 3) << outcome.message;
    EXPECT_FALSE(outcome.exportsUpdated);
    ASSERT_TRUE(outcome.summary.has_value());
    EXPECT_EQ(outcome.summary->exportsPending, true);
    EXPECT_TRUE(outcome.message.starts_with(std::string(Command::writtenMessage) +
                                            " The transcript files were not rewritten: "))
        << outcome.message;
    EXPECT_EQ(MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv())->exportsPending, true);

    // With the obstacle gone, the next run sees the pending mark and writes the files from the
    // stored summary. The model is not asked again, so the count stays at 1.
    fs::remove(exports);
    const Command::Outcome next = runWith(meeting.request(), script);
    EXPECT_EQ(next.message, Command::republishedMessage);
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.exportsUpdated);
    EXPECT_EQ(script.calls(), 1u);
}

// A finished meeting of three turns of about 250 bytes each: with a context
// of 300 tokens (a budget of 200 a request) it takes two parts.
Transcript longTurns() {
    Transcript transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
    const std::vector<std::string> sentence{"We", "went", "over", "the", "launch", "plan", "and", "the", "budget",
                                            "for", "the", "design", "work", "again."};
    for (std::size_t turn = 0; turn < transcript.segments.size(); ++turn) {
        std::vector<testsupport::SpokenWord> words;
        // Four rounds of the 14 words make 56 a turn. The last word starts 55 × 0.4 = 22 seconds
        // into its turn, before the next turn begins at 30.
        for (std::size_t i = 0; i < 4 * sentence.size(); ++i)
            words.push_back({sentence[i % sentence.size()], 30.0 * static_cast<double>(turn) + 0.4 * i});
        // Refers to the very element that is replaced on the next line. That works because the new
        // segment is built in full from the old ID and track before it is assigned.
        const TranscriptSegment& old = transcript.segments[turn];
        transcript.segments[turn] = testsupport::spokenSegment(old.id, old.track, words);
    }
    return transcript;
}

// What the run did is shown with its outcome: in the --json document (parts,
// calls, parts that gave no notes, seconds), in the stored summary (parts
// and skipped parts) and in the log line with the number of model calls.
TEST(SessionSummarizeCommandRun, AMeetingSummarisedInPartsShowsItsPartsCallsAndSkippedParts) {
    testsupport::LabelledSession meeting(longTurns());
    meeting.close();
    // The second part's notes are refused: counted, and the run goes on.
    ScriptedSummaryModel script({ScriptedSummaryModel::notes({"The launch plan was discussed."}),
                                 ScriptedSummaryModel::refused()},
                                {});
    Command::Request request{.env = testsupport::testEnv()};
    request.session = meeting.session();
    request.selfName = "Ann";
    request.env = runEnv();
    // Has to exist before the run, or the log line checked at the end would not be captured.
    LogCapture capture;
    // Calls Command::run directly because runWith offers the model with its default context; the
    // small one of 300 is what forces the split into parts.
    const Command::Outcome outcome = Command::run(request, callTimeout, [&script](const std::string&) {
        return Command::ModelChoice::available(script.model(300));
    });
    ASSERT_EQ(outcome.status, Status::written) << outcome.message;
    ASSERT_TRUE(outcome.stats.has_value());
    EXPECT_EQ(outcome.stats->parts, 2);
    EXPECT_EQ(outcome.stats->skippedParts, 1);
    // A refused request counts as a call too: two for notes, of which the second gave none, plus
    // one for the summary.
    EXPECT_EQ(outcome.stats->calls, 3) << "two notes requests and the summary";
    EXPECT_GE(outcome.stats->seconds, 0);
    const std::vector<ScriptedSummaryModel::Request> requests = script.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].prompt.find("Part 1 of 2 of the meeting."), std::string::npos) << requests[0].prompt;
    EXPECT_NE(requests[1].prompt.find("Part 2 of 2 of the meeting."), std::string::npos) << requests[1].prompt;
    EXPECT_EQ(requests[2].function, ScriptedSummaryModel::Function::summary);

    const json encoded = outcome;
    ASSERT_TRUE(encoded.contains("stats")) << encoded.dump();
    EXPECT_EQ(encoded["stats"]["parts"], 2);
    EXPECT_EQ(encoded["stats"]["calls"], 3);
    EXPECT_EQ(encoded["stats"]["skippedParts"], 1);
    EXPECT_TRUE(encoded["stats"]["seconds"].is_number());
    const std::optional<MeetingSummaryRecord> stored = MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->parts, 2);
    EXPECT_EQ(stored->skippedParts, 1);
    const std::vector<std::string> logged = capture.messages("postprocess");
    // Looks for the complete message, so the session ID and the number of calls must both be
    // right.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Session " + meeting.id() + ": summary written in 3 calls"),
              logged.end())
        << ::testing::PrintToString(logged);
}

TEST(SessionSummarizeCommandRun, AStopDuringTheModelRunWritesNothing) {
    FinishedMeeting meeting;
    std::stop_source stop;
    // The stop comes from inside the model step, whose draft is usable. The run must therefore
    // check the token again after the model and before it writes.
    ScriptedSummaryModel script({}, {ScriptedSummaryModel::Step{ScriptedSummaryModel::usableDraft(),
                                                                [&] { stop.request_stop(); }}});
    const Command::Outcome outcome = runWith(meeting.request(), script, stop.get_token());
    EXPECT_EQ(outcome.status, Status::cancelled);
    EXPECT_EQ(outcome.message, Command::cancelledMessage);
    EXPECT_EQ(meeting.summaryText(), std::nullopt);
    // The summary and the transcript file are both absent. Setting up the meeting does not write
    // transcript.md either, so its presence in other tests is the work of the run.
    EXPECT_FALSE(fs::exists(SessionPaths::exports(meeting.session()) / "transcript.md"));
}

// ---- the outcome's JSON and statuses -----------------------------------------

TEST(SessionSummarizeCommandStatus, OnlyPassingConditionsAreRetried) {
    // The last row is a status that this code does not define. It must not be retried, so an
    // unknown answer can't set off repeated attempts.
    const std::vector<std::pair<Status, bool>> table = {
        {Status::written, false},    {Status::current, false}, {Status::noTranscript, false},
        {Status::unavailable, false}, {Status::busy, true},     {Status::changed, true},
        {Status::unreadable, true},  {Status::failed, false},  {Status::cancelled, true},
        {Status{"later"}, false},
    };
    for (const auto& [status, retries] : table) EXPECT_EQ(status.retriesLater(), retries) << status.rawValue;
}

TEST(SessionSummarizeCommandOutcome, DecodesAnUnknownStatusAndRequiresTheFourKeys) {
    const auto decoded = AurenJSON::decode<Command::Outcome>(
        R"({"status":"later","exportsUpdated":false,"message":"m","exitCode":1})");
    // The unknown text is kept as it was received, not rejected or mapped to a known status.
    EXPECT_EQ(decoded.status.rawValue, "later");
    EXPECT_EQ(decoded.sessionID, std::nullopt);
    for (const char* missing : {"status", "exportsUpdated", "message", "exitCode"}) {
        // Built anew for each key, so exactly one is absent in each attempt and the other three
        // can't be the reason for the throw.
        json full = {{"status", "busy"}, {"exportsUpdated", false}, {"message", "m"}, {"exitCode", 1}};
        full.erase(missing);
        EXPECT_ANY_THROW((void)AurenJSON::decode<Command::Outcome>(full.dump())) << missing;
    }
}

TEST(SessionSummarizeCommandVoiceInputs, TheUserIsTheSelfPersonElseTheAccountElseMe) {
    const testsupport::TemporaryFolder people;
    const SpeakerProfileStore store(people.path(), testsupport::testEnv());
    const Date made = testsupport::labelledSessionMade;
    SpeakerProfileDatabase database;
    // The final true marks p2 as the user's own person. She must be last in the list, since
    // pop_back removes her below.
    database.profiles = {testsupport::samplePerson("p1", "Bob", {}, made),
                         testsupport::samplePerson("p2", "Ann Lee", {}, made, true)};
    // The account name is offered here too and must lose to the person marked as self.
    const Command::VoiceInputs withSelf = Command::VoiceInputs::from(database, store, [] {
        return std::optional<std::string>("Account Name");
    });
    EXPECT_EQ(withSelf.names, (std::map<std::string, std::string>{{"p1", "Bob"}, {"p2", "Ann Lee"}}));
    EXPECT_EQ(withSelf.selfName, "Ann Lee");

    database.profiles.pop_back();
    // Outer spaces are dropped and inner runs become one, so "  Zoe   Quinn " gives "Zoe Quinn". A
    // name of spaces alone is empty after that and counts like no account at all, which gives
    // "Me".
    const std::vector<std::pair<std::optional<std::string>, std::string>> accounts = {
        {std::string("  Zoe   Quinn "), "Zoe Quinn"}, {std::nullopt, "Me"}, {std::string("   "), "Me"}};
    for (const auto& [account, expected] : accounts) {
        EXPECT_EQ(Command::VoiceInputs::from(database, store, [&] { return account; }).selfName, expected)
            << account.value_or("(none)");
    }
}

TEST(SessionSummarizeCommandVoiceInputs, ANewerPeopleStoreFailsAndOtherErrorsAreRetried) {
    // Failed is not retried, while unreadable is. A store that is too new stays so however often
    // it is read, but a disk error or damaged content gets another try.
    EXPECT_EQ(Command::peopleStoreStatus(std::make_exception_ptr(AurenError::unavailable("newer"))), Status::failed);
    EXPECT_EQ(Command::peopleStoreStatus(std::make_exception_ptr(AurenError::io("disk"))), Status::unreadable);
    EXPECT_EQ(Command::peopleStoreStatus(std::make_exception_ptr(AurenError::invalidInput("damaged"))),
              Status::unreadable);
}

}  // namespace SessionSummarizeCommandRunTests
}  // namespace auren
