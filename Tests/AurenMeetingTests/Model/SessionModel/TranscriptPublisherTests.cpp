/*
 * Publishes transcripts and speaker labels into session folders on disk and reads the folders
 * back. The cases start from a finished session whose current transcript is R1 and whose head is
 * run-1, hold its processing lease, and hand the publisher a decision: keep, publish a change, or
 * repair the head. Hooks in the steps log the order or throw at a chosen point, and the folder is
 * then compared as one State value, so a half-done publication shows up as an exact mix of old and
 * new. The last two cases hand the same work to a fault sweep, which judges it by what a reader
 * sees.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TranscriptPublisherTests {

namespace fs = std::filesystem;
namespace Publisher = TranscriptPublisher;
using Step = TranscriptPublisher::Step;
using Plan = SpeakerTranscriptRetarget::Plan;

using testsupport::errorOf;
using testsupport::readFile;
using testsupport::writeFile;

// Two fixed times ten minutes apart: the fixture stamps everything with the first, so a head
// carrying the second must have got it from the publication.
const Date earlier = dateFromUnixSeconds(1'700'000'000);
const Date later = dateFromUnixSeconds(1'700'000'600);

// The same id and text build an equal transcript. That lets a test make R2 twice with different
// texts to get one id with two contents, and the single segment is what readerView looks up with
// at(0).
Transcript revisionOf(const std::string& id, const std::string& text = "hello") {
    Transcript t;
    t.id = id;
    t.createdAt = earlier;
    t.locale = "en-US";
    TranscriptSegment s;
    s.id = "s1";
    s.text = text;
    t.segments.push_back(s);
    return t;
}

// A finished session below `root` whose current transcript is R1 and whose
// head is run-1; its folder.
fs::path makePublished(const fs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .env = testsupport::testEnv()});
    archive->saveTranscript(revisionOf("R1"), false);
    const fs::path session = archive->directory();
    // Kept because the run below must carry the id of the session it is written into.
    const std::string id = archive->id();
    archive->finish(ArchiveStatus::complete, false);
    DiarizationRun first;
    first.id = "run-1";
    first.sessionID = id;
    first.createdAt = earlier;
    first.transcriptID = "R1";
    // The run goes in before the head that names it, since state() follows the head to its run and
    // needs both to read.
    SessionSpeakerStore::writeRun(first, session, testsupport::testEnv());
    SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", earlier}, session, testsupport::testEnv());
    return session;
}

// A session made by makePublished, with its processing lease held.
class PublishedSession {
public:
    // Both constructors set session_ first and take the lease in the body, because leaseIt() reads
    // session_.
    PublishedSession() : session_(makePublished(root_.path())) { leaseIt(); }
    // Takes the processing lease of an existing session.
    explicit PublishedSession(fs::path session) : session_(std::move(session)) { leaseIt(); }

    const fs::path& session() const noexcept { return session_; }
    // Set by both constructors, so there is a lease to refer to for as long as the fixture lives.
    ProcessingLease& lease() const noexcept { return *lease_; }

    // The fixed creation time makes two runs built from the same ids equal, so a run read back
    // from disk can be compared with the planned one.
    DiarizationRun run(const std::string& id, const std::string& transcriptID) const {
        DiarizationRun value;
        value.id = id;
        value.sessionID = id_;
        value.createdAt = earlier;
        value.transcriptID = transcriptID;
        return value;
    }

    // The plan carrying the labels onto R2: run-2 with one edit, its
    // recognition result and voice data.
    Plan plan() const { return planOnto("R2", "run-2"); }
    // One run id ties the parts together: for run-2 the edit is E-run-2 with run-2 as its base,
    // and the recognition result and voice data name run-2 as well. The readers look these up by
    // the run id that the head gives.
    Plan planOnto(const std::string& transcriptID, const std::string& runID) const {
        Plan value;
        value.run = run(runID, transcriptID);
        SpeakerEdit edit;
        edit.id = "E-" + runID;
        edit.baseRunID = runID;
        edit.at = earlier;
        edit.source = "carry";
        edit.action = SpeakerEditAction{SpeakerEditAction::Revert{"E0"}};
        value.edits = {edit};
        RecognitionResult recognition;
        recognition.runID = runID;
        recognition.createdAt = earlier;
        recognition.embeddingModel = {"mfcc", "1"};
        value.recognition = recognition;
        SessionVoiceData voice;
        voice.runID = runID;
        voice.sessionID = id_;
        voice.createdAt = earlier;
        voice.embeddingModel = {"mfcc", "1"};
        value.voiceData = voice;
        return value;
    }

    // Publishing R2, with the labels and an extra revision R1b as asked.
    Publisher::Change change(bool retarget, bool revision) const {
        // The event details carry the id of the transcript, which state() collects, so the
        // journal's order can be checked as a list of ids. R2 is the transcript that becomes
        // current; R1b is stored beside it and does not.
        Publisher::Change value{revisionOf("R2", "hello there"),
                                {MeetingEventKind::transcriptEdited, {{"transcriptID", "R2"}}}};
        if (retarget) value.retarget = plan();
        if (revision) {
            value.revision = Publisher::Revision{revisionOf("R1b", "hello base"),
                                                 {MeetingEventKind::transcriptEdited, {{"transcriptID", "R1b"}}}};
        }
        return value;
    }

    // What the session shows a reader now; every reader must succeed.
    struct State {
        // The first two fields say what is published; the last two look for files that may lie in
        // the folder before anything points to them.
        std::string current;
        std::string head;
        std::vector<std::string> eventsNaming;  // the "transcriptID" of each journal event, in order
        bool runStaged = false;
        bool revisionKept = false;

        // Lets a test compare the whole session in a single expectation, so a change in a field it
        // was not thinking of fails too.
        bool operator==(const State&) const = default;
    };
    // Reads the folder afresh on every call and keeps nothing, so it can be taken before and after
    // a publication and compared.
    State state() const {
        State value;
        value.current = SessionFiles::currentTranscript(session_, testsupport::testEnv()).value().id;
        const auto head = SessionSpeakerStore::readHead(session_, testsupport::testEnv());
        value.head = head ? head->runID : "";
        // The result is dropped on purpose: the read is there to fail when the head names a run
        // that cannot be read.
        if (head) SessionSpeakerStore::readRun(head->runID, session_, testsupport::testEnv());
        // Events without a transcriptID are passed over, so a newly made session gives an empty
        // list here.
        for (const auto& event : SessionArchive::readEvents(session_, testsupport::testEnv()).events) {
            const auto named = event.details.find("transcriptID");
            if (named != event.details.end()) value.eventsNaming.push_back(named->second);
        }
        // These two look for the fixed ids that plan() and change() use, so a run staged under
        // another id, such as run-R2, does not count.
        value.runStaged = fs::exists(SessionPaths::run("run-2", session_));
        value.revisionKept = fs::exists(SessionPaths::transcript("R1b", session_));
        return value;
    }

    template <class T>
    T publish(Publisher::Decision<T> decision, std::stop_token stop = {}, const Publisher::Steps& steps = {.env = testsupport::testEnv()}) const {
        // The decision is already made when the locks are taken; the callback merely returns a
        // copy of it. Tests that must see whether or when the callback runs call the publisher
        // directly.
        return Publisher::publish(session_, *lease_, [&] { return decision; }, stop, steps);
    }

private:
    void leaseIt() {
        // The folder name without its extension serves as the session id, so this also works for a
        // session that was opened rather than created here.
        id_ = session_.stem().string();
        lease_ = SessionArchive::acquireProcessingLease(session_, std::chrono::seconds(1), testsupport::testEnv());
    }

    // Declared first because session_ is built from its path, and members are initialised in
    // declaration order. Destruction runs the other way, so the fixture lets go of its lease
    // before the folder object goes.
    testsupport::TemporaryFolder root_;  // unused when the session is given
    fs::path session_;
    std::string id_;
    std::shared_ptr<ProcessingLease> lease_;
};

// Records the steps named to the hook.
struct StepLog {
    std::vector<Step> steps;
    Publisher::Steps publishing() {
        // The hook holds a pointer to this log, so the log must stay where it is and outlive the
        // publication that uses the steps.
        return {.env = testsupport::testEnv(), .beforeStep = [this](Step step) { steps.push_back(step); }};
    }
};

TEST(TranscriptPublisher, WritesInOneFixedOrder) {
    // Each row gives the steps expected in order and the state they leave behind, so a step that
    // is named but does nothing fails as well.
    struct Case {
        std::string name;
        bool retarget;
        bool revision;
        bool repair;
        std::vector<Step> steps;
        PublishedSession::State after;
    };
    // The order puts the files that nothing points to yet first, then the journal, then the
    // current transcript, and the head last. Steps with no work are left out: with words only
    // there is no stage or head step, so the head stays on run-1 while R2 becomes current. A head
    // repair neither journals nor saves, so R1 stays current.
    const std::vector<Case> cases{
        {"labels and a revision", true, true, false, {Step::stage, Step::revision, Step::event, Step::save, Step::head},
         {"R2", "run-2", {"R1b", "R2"}, true, true}},
        {"labels", true, false, false, {Step::stage, Step::event, Step::save, Step::head},
         {"R2", "run-2", {"R2"}, true, false}},
        {"words only", false, false, false, {Step::event, Step::save}, {"R2", "run-1", {"R2"}, false, false}},
        {"head repair", false, false, true, {Step::stage, Step::head}, {"R1", "run-2", {}, true, false}},
    };
    for (const auto& c : cases) {
        const PublishedSession fixture;
        StepLog log;
        // The 7 travels inside the decision and comes back as the result, for a repair as well as
        // for a change.
        const int value =
            c.repair ? fixture.publish(Publisher::repairHead(fixture.plan(), later, 7), {}, log.publishing())
                     : fixture.publish(Publisher::publish(fixture.change(c.retarget, c.revision), 7), {},
                                       log.publishing());
        EXPECT_EQ(value, 7) << c.name;
        EXPECT_EQ(log.steps, c.steps) << c.name;
        EXPECT_EQ(fixture.state(), c.after) << c.name;
        // The fixture still holds the processing lease here, so the lease by itself does not make
        // the session count as active.
        EXPECT_FALSE(SessionArchive::isActive(fixture.session(), testsupport::testEnv())) << c.name;
    }

    // Every staged file lands, and only the head names the new run.
    const PublishedSession fixture;
    // Kept in a variable so that the files read back can be compared with exactly what was handed
    // over.
    const Plan plan = fixture.plan();
    fixture.publish(Publisher::repairHead(plan, later, 0));
    EXPECT_EQ(SessionSpeakerStore::readRun("run-2", fixture.session(), testsupport::testEnv()), plan.run);
    EXPECT_EQ(SessionSpeakerStore::readEdits(fixture.session(), testsupport::testEnv()).edits, plan.edits);
    EXPECT_EQ(SessionSpeakerStore::readRecognition("run-2", fixture.session(), testsupport::testEnv()),
              plan.recognition);
    EXPECT_EQ(SessionSpeakerStore::readVoiceData("run-2", fixture.session(), testsupport::testEnv()), plan.voiceData);
    // The time is the one passed to repairHead, not the creation time of the run, which is
    // earlier.
    EXPECT_EQ(SessionSpeakerStore::readHead(fixture.session(), testsupport::testEnv()), (SpeakerHead{1, "run-2",
                                                                                                     later}));
}

TEST(TranscriptPublisher, AFailureAtAnyStepLeavesAReadableSession) {
    // The hook throws before the named step does its work, so each row shows the effect of all the
    // steps ahead of it and none of its own.
    struct Case {
        Step failing;
        std::string error;  // as the publication reports it
        PublishedSession::State after;
    };
    // Read downwards, the rows add one step's effect at a time. Failing at the event step already
    // shows R1b in the journal, so the revision step writes both the extra transcript and its
    // event. Failing at save shows R2 in the journal while R1 is still current, and failing at
    // head shows R2 current with the labels still on run-1.
    const std::vector<Case> cases{
        {Step::stage, "failed at 0.", {"R1", "run-1", {}, false, false}},
        {Step::revision, "failed at 1.", {"R1", "run-1", {}, true, false}},
        {Step::event, "failed at 2.", {"R1", "run-1", {"R1b"}, true, true}},
        {Step::save, "failed at 3.", {"R1", "run-1", {"R1b", "R2"}, true, true}},
        {Step::head, "The words were saved, but not the labels: failed at 4.", {"R2", "run-1", {"R1b", "R2"}, true, true}},
    };
    for (const auto& c : cases) {
        const PublishedSession fixture;
        const Publisher::Steps failing{.env = testsupport::testEnv(), .beforeStep = [&](Step step) {
            // The number in the message is the step's enum value, running from 0 for stage to 4
            // for head, so the text proves which step the error came from.
            if (step == c.failing) throw AurenError::io("failed at " + std::to_string(static_cast<int>(step)) + ".");
        }};
        // Labels and a revision are both asked for, because otherwise some of the five steps would
        // be skipped and their rows would not fail.
        Publisher::Change change = fixture.change(true, true);
        // Set for every row, yet the first four expect the bare message: this mapping applies to a
        // failure of the head step, when the words are already current.
        change.headFailed = [](std::exception_ptr error) {
            return SessionFiles::prefixed(error, "The words were saved, but not the labels: ");
        };
        const auto error = errorOf([&] { fixture.publish(Publisher::publish(std::move(change), 0), {}, failing); });
        // Stops the test here when nothing was thrown, since the next line dereferences the error.
        ASSERT_TRUE(error) << c.error;
        EXPECT_EQ(error->message(), c.error);
        EXPECT_EQ(fixture.state(), c.after) << c.error;
        EXPECT_FALSE(SessionArchive::isActive(fixture.session(), testsupport::testEnv())) << c.error;
    }
}

TEST(TranscriptPublisher, SaveFailuresAreMappedOnlyOnceTheNewTranscriptIsCurrent) {
    struct Case {
        std::string name;
        // Whether the change carries a mapping for errors raised after the save. It also decides
        // whether the afterSave hook runs at all: without it the hook is not called, so a hook
        // that would throw does no harm.
        bool committed;
        bool clash;        // transcripts/R2.json exists with other bytes
        bool failAfterSave;
        std::string error;  // empty: succeeds
        std::string current;
        int afterSaveCalls;
    };
    const std::string exists = "Transcript revision already exists.";
    // With a hook that fails after a committed save, the error gets the prefix, R2 is current and
    // the head stays on run-1. When the revision already exists the save itself fails, so the hook
    // count is 0, the message has no prefix and R1 stays current.
    const std::vector<Case> cases{
        {"committed, hook fails", true, false, true, "Saved, but: hook failed.", "R2", 1},
        {"committed, hook passes", true, false, false, "", "R2", 1},
        {"not committed: the hook is not consulted", false, false, true, "", "R2", 0},
        {"the revision exists", false, true, false, exists, "R1", 0},
        {"the revision exists, committed: not mapped", true, true, false, exists, "R1", 0},
    };
    for (const auto& c : cases) {
        const PublishedSession fixture;
        // Takes the id R2 with the default text "hello", while the change brings R2 with "hello
        // there", so the save meets the same name with different contents.
        if (c.clash) writeFile(SessionPaths::transcript("R2", fixture.session()), AurenJSON::encode(revisionOf("R2"), true));
        int calls = 0;
        const Publisher::Steps hook{.env = testsupport::testEnv(), .afterSave = [&] {
            ++calls;
            if (c.failAfterSave) throw AurenError::io("hook failed.");
        }};
        // No extra revision is asked for, so R2 is the one id that the journal can show below.
        Publisher::Change change = fixture.change(true, false);
        if (c.committed) {
            change.committed = [](std::exception_ptr error) { return SessionFiles::prefixed(error, "Saved, but: "); };
        }
        const auto error = errorOf([&] { fixture.publish(Publisher::publish(std::move(change), 0), {}, hook); });
        // An empty string stands for success on both sides.
        EXPECT_EQ(error ? error->message() : "", c.error) << c.name;
        EXPECT_EQ(calls, c.afterSaveCalls) << c.name;
        const auto state = fixture.state();
        EXPECT_EQ(state.current, c.current) << c.name;
        // The head moves only after a clean save.
        EXPECT_EQ(state.head, c.error.empty() ? "run-2" : "run-1") << c.name;
        // The event is in the journal whenever the save was tried.
        EXPECT_EQ(state.eventsNaming, std::vector<std::string>{"R2"}) << c.name;
    }
}

TEST(TranscriptPublisher, HeldLocksRefuseBeforeDeciding) {
    const PublishedSession fixture;
    const auto before = fixture.state();
    bool decided = false;
    // Has a visible effect when it runs, which is how the test can tell that the refusal came
    // first. It must not run for either lock.
    const auto decide = [&] {
        decided = true;
        return Publisher::keep(0);
    };
    {
        // The holder lives just for this block, so the next block meets the writer lock alone and
        // gets that lock's own message.
        const testsupport::LockHolderProcess holder(fixture.session() / ".speakers.lock");
        EXPECT_EQ(errorOf([&] { Publisher::publish(fixture.session(), fixture.lease(), decide, {}, {.env = testsupport::testEnv()}); }),
                  AurenError::unavailable(
                      "Speaker labels are being saved by another Murmel window or command; try again."));
    }
    {
        const testsupport::LockHolderProcess holder(fixture.session() / ".writer.lock");
        // With no time to retry, a held writer lock is reported at once instead of after a wait.
        const Publisher::Steps noWait{.env = testsupport::testEnv(), .writerLockRetry = std::chrono::nanoseconds(0)};
        EXPECT_EQ(errorOf([&] { Publisher::publish(fixture.session(), fixture.lease(), decide, {}, noWait); }),
                  AurenError::unavailable("Session archive already has an active writer."));
    }
    EXPECT_FALSE(decided);
    EXPECT_EQ(fixture.state(), before);
}

TEST(TranscriptPublisher, KeepingOrFailingToDecideWritesNothingAndFreesTheLocks) {
    const PublishedSession fixture;
    // Compares the raw bytes of the journal, the transcript pointer and the head, which is
    // stricter than State: rewriting a file with a new time would show here.
    const auto files = [&] {
        return std::vector<std::string>{readFile(SessionPaths::events(fixture.session())),
                                        readFile(SessionPaths::transcriptPointer(fixture.session())),
                                        readFile(SessionPaths::head(fixture.session()))};
    };
    const auto before = files();
    struct Case {
        std::string name;
        // Typed as a function so that one row can return a decision and the other can throw from
        // inside the callback, while the locks are held.
        std::function<Publisher::Decision<std::string>()> decide;
        std::optional<AurenError> error;
    };
    const std::vector<Case> cases{
        {"keep", [] { return Publisher::keep(std::string("kept")); }, std::nullopt},
        {"throw", []() -> Publisher::Decision<std::string> { throw AurenError::invalidInput("The words changed."); },
         AurenError::invalidInput("The words changed.")},
    };
    const Publisher::Steps noWait{.env = testsupport::testEnv(), .writerLockRetry = std::chrono::nanoseconds(0)};
    // One fixture serves both rows, which works because neither of them, nor the keep(1) after
    // each, writes to the session.
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(errorOf([&] {
                      // When the callback throws, the assignment does not happen and the value
                      // stays empty, which is what the check below expects for that row.
                      value = Publisher::publish(fixture.session(), fixture.lease(), c.decide, {}, noWait);
                  }),
                  c.error)
            << c.name;
        EXPECT_EQ(value, c.error ? "" : "kept") << c.name;
        EXPECT_EQ(files(), before) << c.name;
        // Both locks are free at once: no wait for the writer lock, none for the speaker lock.
        EXPECT_EQ(fixture.publish(Publisher::keep(1), {}, noWait), 1) << c.name;
        // A wait of zero succeeds only if the lock is free at this moment, so a lock left behind
        // by the publication would fail here.
        EXPECT_TRUE(SessionArchive::withSpeakerLock(fixture.session(), std::chrono::nanoseconds(0),
                                                    testsupport::testEnv(), [] { return true; }));
    }
}

TEST(TranscriptPublisher, CancellationAndBadInputStopBeforeWriting) {
    struct Case {
        std::string name;
        std::function<void(const PublishedSession&)> publish;
        std::optional<AurenError> error;  // absent: a cancellation
    };
    std::stop_source stopped;
    // Requested before any row runs, so the publisher gets a token that is already stopped.
    stopped.request_stop();
    const std::vector<Case> cases{
        {"stopped head repair",
         [&](const PublishedSession& f) { f.publish(Publisher::repairHead(f.plan(), std::nullopt, 0), stopped.get_token()); },
         std::nullopt},
        {"stopped publication",
         [&](const PublishedSession& f) { f.publish(Publisher::publish(f.change(true, true), 0), stopped.get_token()); },
         std::nullopt},
        {"empty event kind",
         [](const PublishedSession& f) {
             Publisher::Change change = f.change(false, false);
             // The decision is valid in every other way, so the refusal can be laid to the empty
             // kind. It has to come before the event step, or the journal would differ from the
             // state taken earlier.
             change.event.kind.clear();
             f.publish(Publisher::publish(std::move(change), 0));
         },
         AurenError::invalidInput("Event kind is empty.")},
    };
    for (const auto& c : cases) {
        const PublishedSession fixture;
        const auto before = fixture.state();
        if (c.error) {
            EXPECT_EQ(errorOf([&] { c.publish(fixture); }), c.error) << c.name;
        } else {
            // Cancellation has a type of its own and is checked apart from the errors that errorOf
            // compares.
            EXPECT_THROW(c.publish(fixture), CancellationError) << c.name;
        }
        EXPECT_EQ(fixture.state(), before) << c.name;
        // State does not cover edits, so they are checked separately. The plan brings one edit and
        // the fixture starts with none, so staging that had begun would show.
        EXPECT_TRUE(SessionSpeakerStore::readEdits(fixture.session(), testsupport::testEnv()).edits.empty()) << c.name;
    }

    // Another session's lease is refused before anything is decided.
    const PublishedSession first;
    // Each fixture has its own folder and its own lease; both leases are valid, and the call below
    // pairs one session with the other's.
    const PublishedSession second;
    const auto before = second.state();
    bool decided = false;
    EXPECT_EQ(errorOf([&] {
                  Publisher::publish(second.session(), first.lease(), [&] {
                      decided = true;
                      return Publisher::publish(second.change(true, false), 0);
                  }, {}, {.env = testsupport::testEnv()});
              }),
              AurenError::invalidInput("The processing lease belongs to another session."));
    EXPECT_FALSE(decided);
    EXPECT_EQ(second.state(), before);
}

TEST(TranscriptPublisher, TheHeadIsStampedWithTheGivenTimeOrWhenWritten) {
    {
        const PublishedSession fixture;
        Publisher::Change change = fixture.change(true, false);
        // The fixture's head was stamped with the earlier time, so reading the later one proves
        // that this value was used.
        change.now = later;
        fixture.publish(Publisher::publish(std::move(change), 0));
        EXPECT_EQ(SessionSpeakerStore::readHead(fixture.session(), testsupport::testEnv())->updatedAt, later);
    }
    const PublishedSession fixture;
    // Cut to whole seconds so that a stamp kept in whole seconds still falls between the two
    // readings. With a start at 10.7 and a stamp stored as 10, the uncut start would come out
    // after the stamp; cut to 10 it does not.
    const auto wallClock = [] {
        return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    };
    const auto from = wallClock();
    fixture.publish(Publisher::repairHead(fixture.plan(), std::nullopt, 0));
    const auto to = wallClock();
    const Date stamp = SessionSpeakerStore::readHead(fixture.session(), testsupport::testEnv())->updatedAt;
    EXPECT_LE(from, stamp);
    EXPECT_LE(stamp, to);

    // "When written" is read from the wall clock of the steps' environment.
    const Date fixed = dateFromUnixSeconds(1'800'000'000);
    SystemEnv env;
    // Returns a constant, so the stamp can be checked for equality instead of a range. It refers
    // to the local above, which outlives the publications below.
    env.wallNow = [&] { return fixed; };
    // Both ways of moving the head are tried, as each has its own place for the time: an argument
    // of repairHead and the now field of a change, here left unset.
    for (const bool repair : {true, false}) {
        const PublishedSession other;
        if (repair) {
            other.publish(Publisher::repairHead(other.plan(), std::nullopt, 0), {}, {.env = env});
        } else {
            other.publish(Publisher::publish(other.change(true, false), 0), {}, {.env = env});
        }
        EXPECT_EQ(SessionSpeakerStore::readHead(other.session(), testsupport::testEnv())->updatedAt,
                  fixed) << (repair ? "repair" : "change");
    }
}

// What a reader of a swept session sees: the current words, whether the
// head's labels are on them and whether its run was recognised; the journal
// and the edits must read too.
std::string readerView(const fs::path& root) {
    const fs::path session = testsupport::FaultSweep::onlyFolderIn(root);
    const Transcript current = SessionFiles::currentTranscript(session, testsupport::testEnv()).value();
    const SpeakerHead head = SessionSpeakerStore::readHead(session, testsupport::testEnv()).value();
    const DiarizationRun run = SessionSpeakerStore::readRun(head.runID, session, testsupport::testEnv());
    const bool recognised = SessionSpeakerStore::readRecognition(head.runID, session,
                                                                 testsupport::testEnv()).has_value();
    // This read and the two below drop their results; they are here so that a file that cannot be
    // read makes the view fail.
    SessionSpeakerStore::readVoiceData(head.runID, session, testsupport::testEnv());
    SessionSpeakerStore::readEdits(session, testsupport::testEnv());
    SessionArchive::readEvents(session, testsupport::testEnv());
    // A newly prepared session gives: words "hello", labels on them. It has no recognition result,
    // so the last part is missing. After a complete publication the view is: words "hello there",
    // labels on them, recognised.
    return "words \"" + current.segments.at(0).text + "\", labels on " +
           (run.transcriptID == current.id ? "them" : "earlier words") + (recognised ? ", recognised" : "");
}

// What a caller decides from what it reads under the locks, in the
// environment it publishes in: new words are published with their labels
// under a new id (the same for the same files); words already published
// whose labels are not have their labels moved on.
void publishNewWords(const fs::path& root, const SystemEnv& env) {
    // Takes the lease of the existing session for this call and gives it up on return, also when
    // an error is thrown, so the operation can be run again on the same folder.
    const PublishedSession fixture(testsupport::FaultSweep::onlyFolderIn(root));
    int free = 2;  // the first revision id not taken, nor its run's
    // Both files are checked because a run is staged before its transcript is saved. If a broken
    // attempt left run-R2 without R2, the next attempt uses R3 and run-R3 and does not collide
    // with the leftover.
    while (fs::exists(SessionPaths::transcript("R" + std::to_string(free), fixture.session())) ||
           fs::exists(SessionPaths::run("run-R" + std::to_string(free), fixture.session()))) {
        ++free;
    }
    const std::string id = "R" + std::to_string(free);
    Publisher::publish(fixture.session(), fixture.lease(), [&]() -> Publisher::Decision<int> {
        const Transcript current = SessionFiles::currentTranscript(fixture.session(), env).value();
        // The text tells whether the new words are in, not the id, because a repeated attempt may
        // have published them as R3 instead of R2.
        if (current.segments.at(0).text != "hello there") {
            Publisher::Change change{revisionOf(id, "hello there"),
                                     {MeetingEventKind::transcriptEdited, {{"transcriptID", id}}}};
            change.retarget = fixture.planOnto(id, "run-" + id);
            // A fixed time, so that repeating the operation on the same files writes the same
            // head.
            change.now = later;
            return Publisher::publish(std::move(change), 0);
        }
        const SpeakerHead head = SessionSpeakerStore::readHead(fixture.session(), env).value();
        // The labels are already on the current words, so a repeat after a complete publication
        // writes nothing.
        if (SessionSpeakerStore::readRun(head.runID, fixture.session(), env).transcriptID == current.id) {
            return Publisher::keep(0);
        }
        // The run is made for the current transcript but takes its id from the free number: with
        // R2 current and its labels missing, that is run-R3 carrying labels for R2.
        return Publisher::repairHead(fixture.planOnto(current.id, "run-" + id), later, 0);
    }, {}, {.env = env});
}

// A fault at every step of a publication with labels leaves the words and
// labels before it, the words without their labels yet, or both published;
// publishing again completes it.
TEST(TranscriptPublisher, AFaultAtAnyStepLeavesTheWordsAndLabelsBeforeOrAfter) {
    // The between entry is the one view allowed besides those before and after the operation: the
    // save is done and the head has not moved yet.
    const auto counts = testsupport::FaultSweep::run({
        .name = "transcript publisher",
        .prepare = [](const fs::path& root) { makePublished(root); },
        .operate = [](const std::filesystem::path& root, const SystemEnv& env) { publishNewWords(root, env); },
        .state = readerView,
        .between = {"words \"hello there\", labels on earlier words"},
    });
    // A lower bound on the faults met, since a sweep that hardly hit anything would pass without
    // showing much.
    EXPECT_GT(counts.errors, 10);
    EXPECT_GT(counts.powerLossPoints, 10);
}

// The head switch alone (new words published, their labels not yet): a
// fault at any step leaves the head on the earlier run or on the new one,
// each readable with what it names.
TEST(TranscriptPublisher, AFaultAtAnyStepOfAHeadSwitchLeavesTheOldHeadOrTheNew) {
    const auto counts = testsupport::FaultSweep::run({
        .name = "speaker head switch",
        .prepare = [](const fs::path& root) {
            // This fixture ends with the prepare step and gives up its lease, which the operation
            // then takes for itself.
            const PublishedSession fixture(makePublished(root));
            // No labels are given, so R2 becomes current while the head stays on run-1. That is
            // the state in which publishNewWords chooses the head repair.
            Publisher::Change words{revisionOf("R2", "hello there"),
                                    {MeetingEventKind::transcriptEdited, {{"transcriptID", "R2"}}}};
            fixture.publish(Publisher::publish(std::move(words), 0));
        },
        .operate = [](const std::filesystem::path& root, const SystemEnv& env) { publishNewWords(root, env); },
        .state = readerView,
    });
    // The bound is lower than in the sweep above because a head repair has just the stage and head
    // steps.
    EXPECT_GT(counts.errors, 5);
    EXPECT_GT(counts.powerLossPoints, 5);
}

}  // namespace TranscriptPublisherTests
}  // namespace auren
