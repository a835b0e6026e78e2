/*
 * Runs LiveHintStage against a session folder on disk and checks what it leaves there: the current
 * transcript, the event journal, the sealed hint file and the speaker edits. HintSession prepares
 * that folder and holds the processing lease, and the tests append hints to it and then call the
 * stage. Text corrections go through applyText, which publishes a corrected revision and moves the
 * speaker labels onto it. Speaker names go through applySpeakersOnce, and hasPendingWork tells
 * whether either kind still has something to do. The order matters, because hints must be appended
 * before applyText seals the file and labels must exist before a rename can refer to their run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Finishing/PostProcessing/LiveHints/LiveHintStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/LockContention.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"

namespace auren {
namespace LiveHintStageTests {

namespace fs = std::filesystem;
using Details = std::map<std::string, std::string>;
using testsupport::errorOf;

// The creation date of whatever the fixture itself writes. The clock test passes dates around
// 1'600'000'000 instead, so a revision dated by the stage cannot be mistaken for one that was
// there before.
const Date made = dateFromUnixSeconds(1'700'000'000);
const std::string otherSession = "Live corrections could not be read: live-hints.json belongs to another session.";

// The segment id "seg-1" is the one liveHint refers to, so the two must stay the same for a hint
// to find its words.
TranscriptSegment micSegment(const std::string& text) {
    TranscriptSegment segment = WordFixFixtures::timedSegment("seg-1", text, 0);
    segment.track = "mic";
    return segment;
}

// A live hint on word `word` ("teh cat sat": 0.3 s a word) heard as `heard`.
LiveHint liveHint(const std::string& id, const std::string& heard, std::int64_t word, LiveHint::Action action) {
    // The word range is half open: word 1 gives 1 to 2 and covers just "cat". The action passed in
    // replaces the one textHint builds.
    LiveHint hint = testsupport::textHint(id, heard, "x", "seg-1", word, word + 1);
    // The times follow the word index, so word 2 ("sat") runs from 0.6 s to 0.9 s. They have to
    // agree with the word timing of the segment built by micSegment.
    hint.start = 0.3 * static_cast<double>(word);
    hint.end = hint.start + 0.3;
    hint.action = std::move(action);
    return hint;
}
LiveHint correcting(const std::string& id, const std::string& heard, std::int64_t word, const std::string& text) {
    return liveHint(id, heard, word, LiveHint::Action::replaceText(text));
}
// The hint carries no speaker id. The speaker is found through the word: with the labels from
// label(), word 1 belongs to S1 and word 2 to S2.
LiveHint naming(const std::string& id, const std::string& heard, std::int64_t word, const std::string& name) {
    return liveHint(id, heard, word, LiveHint::Action::nameSpeaker(name));
}

// The recorded session: "teh cat sat" on the microphone as revision T-1 (or,
// with `wordFixed`, T-FIXED "the cat sat" fixed from it) current, finished,
// with the run's processing lease held.
class HintSession {
public:
    // Saves T-1 first and the word-fixed copy after it, since the revision saved last is the
    // current one. The fixture is closed before the lease is acquired, and the lease is then kept
    // for as long as the HintSession lives because each publication needs it.
    explicit HintSession(bool wordFixed = false) {
        original = WordFixFixtures::transcriptOf({micSegment("teh cat sat")}, "T-1");
        original.createdAt = made;
        fixture_.archive()->saveTranscript(original, false);
        incoming = original;
        if (wordFixed) {
            // The fix covers words 0 to 1 and remembers "teh" as the text it replaced, so the
            // stage can put the fix back after correcting the earlier text.
            incoming = WordFixFixtures::transcriptOf(
                {WordFixFixtures::withFix(micSegment("the cat sat"), 0, 1, "teh", TranscriptWordFixKind::correction)},
                "T-FIXED");
            incoming.createdAt = made;
            // This link is how the stage gets from the word-fixed transcript back to the text
            // before the fixes. A test that points it at an absent revision gets a problem instead
            // of a correction.
            incoming.fixedFrom = "T-1";
            fixture_.archive()->saveTranscript(incoming, false);
        }
        fixture_.close();
        lease_ = SessionArchive::acquireProcessingLease(fixture_.session(), std::chrono::seconds(1),
                                                        testsupport::testEnv());
    }

    const fs::path& session() const { return fixture_.session(); }
    // Call this before applyText. Applying seals the hint file, and an append to a sealed file
    // throws AurenError::unavailable.
    void add(const std::vector<LiveHint>& hints) const {
        for (const LiveHint& hint : hints) LiveHintStore::append(hint, session(), testsupport::testEnv());
    }
    // By default the stop token belongs to no stop source, so it never asks for a stop, and the
    // steps carry only the test environment. Tests pass their own steps to change the clock or to
    // fail at a chosen step.
    LiveHintStage::TextOutcome applyText(const Transcript& transcript, std::stop_token stop = {},
                                         const TranscriptPublisher::Steps& steps = {.env = testsupport::testEnv()}) {
        return LiveHintStage::applyText(session(), transcript, *lease_, std::move(stop), steps);
    }
    // Publishes `transcript` as the current revision, as another command would.
    void makeCurrent(const Transcript& transcript) {
        // Uses the same lease as the stage, so the publication is not held up by the session's own
        // lock. Afterwards the pointer names this transcript, while `original` still holds T-1.
        TranscriptPublisher::publish(
            session(), *lease_,
            [&] {
                return TranscriptPublisher::publish(
                    TranscriptPublisher::Change{transcript, {MeetingEventKind::transcriptEdited,
                                                             {{"transcriptID", transcript.id}, {"base", "T-1"}}}},
                    true);
            },
            {}, {.env = testsupport::testEnv()});
    }
    std::string current() const { return SessionFiles::currentTranscript(session(), testsupport::testEnv()).value().id; }
    // Keeps journal order, so a test can compare the whole list and thereby check both the number
    // of publications and their sequence.
    std::vector<Details> liveEvents() const {
        std::vector<Details> found;
        for (const auto& event : SessionArchive::readEvents(session(), testsupport::testEnv()).events) {
            if (event.kind == MeetingEventKind::liveHintsApplied) found.push_back(event.details);
        }
        return found;
    }
    // Counts each .json file in the folder without filtering out the transcript pointer. The
    // number is meant for comparing before and after a call, not as an exact number of revisions.
    std::size_t revisions() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(session() / "transcripts")) {
            if (entry.path().extension() == ".json") ++count;
        }
        return count;
    }

    // Run run-1 on T-1: "teh cat" by S1, "sat" by S2; with `renamed` the user
    // renamed S1 to Ada in review.
    void label(bool renamed) const {
        // The run is written with the id read from this session's manifest, so that the labels
        // belong to the session under test. The run's transcript is T-1, which is why a corrected
        // transcript needs its labels carried over.
        WordFixFixtures::writeTwoSpeakerRun(session(), SessionArchive::readManifest(session(),
                                                                                    testsupport::testEnv()).id, made);
        if (renamed) rename("E1", "S1", "Ada", "app");
    }
    // The edit is based on the current head run, so label() has to come first. The source matters
    // too: liveEdits() picks out "live" edits, while "app" stands for a rename made by the user in
    // review.
    void rename(const std::string& id, const std::string& speakerID, const std::string& name,
                const std::string& source) const {
        SpeakerEdit edit;
        edit.id = id;
        edit.baseRunID = head();
        edit.at = made;
        edit.source = source;
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}};
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
    }
    std::string head() const { return SessionSpeakerStore::readHead(session(), testsupport::testEnv()).value().runID; }
    std::vector<SpeakerEdit> liveEdits() const {
        std::vector<SpeakerEdit> found;
        for (const SpeakerEdit& edit : SessionSpeakerStore::readEdits(session(), testsupport::testEnv()).edits) {
            if (edit.source == "live") found.push_back(edit);
        }
        return found;
    }

    // `original` is T-1 in either mode. `incoming` is the transcript that is current after
    // construction and that a test hands to the stage: T-1 itself, or T-FIXED when word fixes were
    // asked for.
    Transcript original;
    Transcript incoming;

private:
    // Members are destroyed in reverse order of declaration, so lease_ goes before fixture_.
    // Swapping the two would tear down the session fixture while this object still holds its
    // lease.
    testsupport::LiveSessionFixture fixture_;
    std::shared_ptr<ProcessingLease> lease_;
};

SpeakerEditAction renameAction(const std::string& speakerID, const std::string& name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{speakerID, name}};
}

// --- Text corrections ---

TEST(LiveHintStage, WithoutHintsTheFileIsSealedAndTheTranscriptKept) {
    HintSession s;
    const auto outcome = s.applyText(s.original);
    // Comparing with an outcome built from the transcript alone also checks that the note, the
    // problem, the hints and the flags keep their defaults.
    EXPECT_EQ(outcome, (LiveHintStage::TextOutcome{s.original}));
    const LiveHintFile file = LiveHintStore::read(s.session(), testsupport::testEnv());
    // Sealing does not depend on there being hints. An empty file is closed too, so no correction
    // can arrive after the stage has decided there was nothing to apply.
    EXPECT_TRUE(file.isSealed());
    EXPECT_TRUE(file.hints.empty());
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_TRUE(s.liveEvents().empty());
}

TEST(LiveHintStage, AppliedCorrectionsArePublishedOnceWithTheirCounts) {
    HintSession s;
    // One hint of each fate: "cat" is word 1 and matches, "zebra" is not what word 2 says and
    // stays unmatched, and the naming hint is no text correction, so it is left out of both
    // counts.
    const std::vector<LiveHint> hints{correcting("h1", "cat", 1, "hat"), correcting("h2", "zebra", 2, "x"),
                                      naming("n1", "sat", 2, "Cy")};
    s.add(hints);
    const auto outcome = s.applyText(s.original);

    const Transcript& corrected = outcome.transcript;
    EXPECT_NE(corrected.id, "T-1");
    EXPECT_EQ(corrected.segments.at(0).text, "teh hat sat");
    EXPECT_EQ(s.current(), corrected.id);
    // The hints come back complete, the unmatched one and the naming one included, so the caller
    // can pass the names on to applySpeakersOnce.
    EXPECT_EQ(outcome.hints, hints);
    EXPECT_EQ(outcome.note, "Applied 1 live text correction.");
    EXPECT_EQ(outcome.problem, "1 live text correction could not be matched to the final transcript.");
    // The session has no speaker labels here, so there is nothing to preserve and no head that
    // could be left behind.
    EXPECT_FALSE(outcome.labelsPreserved);
    EXPECT_FALSE(outcome.speakerHeadIncomplete);
    EXPECT_EQ(outcome.wordFixedBeforeRebase, std::nullopt);
    // The details are compared as whole maps, so an extra or missing key fails the test as well as
    // a wrong value. The counts are stored as strings.
    EXPECT_EQ(s.liveEvents(), (std::vector<Details>{{{"transcriptID", corrected.id},
                                                     {"base", "T-1"},
                                                     {"applied", "1"},
                                                     {"unmatched", "1"}}}));
    EXPECT_TRUE(LiveHintStore::read(s.session(), testsupport::testEnv()).isSealed());
    EXPECT_EQ(errorOf([&] { LiveHintStore::append(correcting("h3", "sat", 2, "sit"), s.session(), testsupport::testEnv()); }),
              AurenError::unavailable("This meeting is no longer accepting live corrections."));

    // A second run finds them applied and publishes nothing.
    const std::size_t revisions = s.revisions();
    // The second call works from the sealed file and the corrected text. "hat" already stands
    // where h1 wants it, so h1 is neither applied again nor reported as unmatched, whereas h2
    // still finds no "zebra" and is reported each time.
    const auto again = s.applyText(corrected);
    EXPECT_EQ(again.transcript, corrected);
    EXPECT_EQ(again.note, std::nullopt);
    EXPECT_EQ(again.problem, "1 live text correction could not be matched to the final transcript.");
    EXPECT_FALSE(again.labelsPreserved);
    EXPECT_EQ(s.revisions(), revisions);
    EXPECT_EQ(s.liveEvents().size(), 1u);
}

TEST(LiveHintStage, UnmatchedCorrectionsAreCountedInTheProblem) {
    struct Case {
        std::vector<LiveHint> hints;
        std::optional<std::string> problem;
    };
    // The first two cases fix the singular and plural wording. The third holds only a speaker
    // name, so there is no text correction that could have failed and hence no problem.
    const std::vector<Case> cases{
        {{correcting("h1", "zebra", 1, "x")}, "1 live text correction could not be matched to the final transcript."},
        {{correcting("h1", "zebra", 1, "x"), correcting("h2", "llama", 2, "y")},
         "2 live text corrections could not be matched to the final transcript."},
        {{naming("n1", "sat", 2, "Cy")}, std::nullopt},
    };
    for (const Case& c : cases) {
        HintSession s;
        s.add(c.hints);
        const auto outcome = s.applyText(s.original);
        // The returned transcript is the very one passed in, and neither a revision nor an event
        // is written, because not a single correction matched.
        EXPECT_EQ(outcome, (LiveHintStage::TextOutcome{s.original, c.hints, std::nullopt, c.problem}));
        EXPECT_EQ(s.current(), "T-1");
        EXPECT_TRUE(s.liveEvents().empty());
    }
}

TEST(LiveHintStage, AWordFixedTranscriptIsCorrectedBeforeItsFixesAndGetsThemBack) {
    HintSession s(true);
    s.add({correcting("h1", "cat", 1, "hat")});
    // Two publications follow. The correction is applied to T-1, giving "teh hat sat", and the fix
    // from "teh" to "the" is then put back on that result, giving "the hat sat".
    const auto outcome = s.applyText(s.incoming);

    const Transcript& final = outcome.transcript;
    EXPECT_EQ(final.segments.at(0).text, "the hat sat");
    EXPECT_EQ(s.current(), final.id);
    // The outcome keeps the word-fixed transcript as it was before the rebase, since
    // outcome.transcript is by then a different revision.
    EXPECT_EQ(outcome.wordFixedBeforeRebase, s.incoming);
    EXPECT_EQ(outcome.note, "Applied 1 live text correction.");
    // The final transcript points to the corrected revision and no longer to T-1, so a later
    // rebase starts from text that already contains the live correction. The ASSERT guards the
    // dereference on the next line.
    ASSERT_TRUE(final.fixedFrom.has_value());
    const Transcript corrected = SessionFiles::transcript(*final.fixedFrom, s.session(), testsupport::testEnv());
    EXPECT_EQ(corrected.segments.at(0).text, "teh hat sat");
    // The events come in publication order, and each names the revision it replaces: the corrected
    // text is based on T-1 and the word-fixed one on T-FIXED.
    EXPECT_EQ(s.liveEvents(),
              (std::vector<Details>{
                  {{"transcriptID", corrected.id}, {"base", "T-1"}, {"applied", "1"}, {"unmatched", "0"}},
                  {{"transcriptID", final.id}, {"base", "T-FIXED"}, {"applied", "1"}, {"unmatched", "0"}}}));
}

TEST(LiveHintStage, TheCorrectedRevisionsAndTheCarriedLabelsAreDatedOnThePassedClock) {
    struct Case {
        const char* name;
        bool wordFixed;
        bool labelled;
        std::size_t newRevisions;  // the corrected one, and its word-fixed copy
    };
    const std::vector<Case> cases{
        {"a plain transcript", false, false, 1},
        {"a word-fixed transcript", true, false, 2},
        {"a labelled transcript", false, true, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        HintSession s(c.wordFixed);
        if (c.labelled) s.label(false);
        s.add({correcting("h1", "cat", 1, "hat")});
        // Each case gets a date of its own, one second apart and years before `made`, so finding
        // it on a revision shows that the date came from the environment passed in the steps.
        const Date date = dateFromUnixSeconds(1'600'000'000 + static_cast<std::int64_t>(i));
        SystemEnv env;
        env.wallNow = [date] { return date; };
        const auto outcome = s.applyText(s.incoming, {}, {.env = env});

        ASSERT_EQ(outcome.note, "Applied 1 live text correction.") << c.name;
        EXPECT_EQ(outcome.transcript.createdAt, date) << c.name;
        const Transcript stored = SessionFiles::transcript(s.current(), s.session(), testsupport::testEnv());
        EXPECT_EQ(stored.createdAt, date) << c.name;
        std::size_t dated = 0;
        for (const auto& entry : fs::directory_iterator(s.session() / "transcripts")) {
            // The transcript pointer is also a .json file but not a revision, so it is left out
            // before the file stem is used as a transcript id.
            if (entry.path().extension() != ".json" || entry.path() == SessionPaths::transcriptPointer(s.session())) {
                continue;
            }
            const Transcript revision = SessionFiles::transcript(entry.path().stem().string(), s.session(), testsupport::testEnv());
            if (revision.createdAt == date) ++dated;
        }
        // The plain and labelled cases add one dated revision. The word-fixed case adds two, which
        // shows that the corrected text in between takes its date from the same clock.
        EXPECT_EQ(dated, c.newRevisions) << c.name;
        // Carrying the labels writes a new run instead of altering run-1: the head now names a run
        // that refers to the corrected transcript and bears the same date.
        if (c.labelled) {
            EXPECT_TRUE(outcome.labelsPreserved) << c.name;
            const DiarizationRun carried = SessionSpeakerStore::readRun(s.head(), s.session(), testsupport::testEnv());
            EXPECT_EQ(carried.transcriptID, stored.id) << c.name;
            EXPECT_EQ(carried.createdAt, date) << c.name;
        }
    }
}

TEST(LiveHintStage, ARefusedPublicationKeepsTheIncomingTranscript) {
    struct Case {
        const char* name;
        // Run before applying; gives the transcript expected current afterwards.
        std::function<std::string(HintSession&)> prepare;
        std::string problem;
    };
    const std::vector<Case> cases{
        {"the pointer moved",
         [](HintSession& s) {
             // The other revision has the same text as T-1, yet the publication is refused. What
             // counts is which revision the pointer names, not whether the correction would still
             // fit.
             s.makeCurrent(WordFixFixtures::transcriptOf({micSegment("teh cat sat")}, "T-OTHER"));
             return std::string("T-OTHER");
         },
         "Live text corrections could not be saved: The transcript changed while live corrections were being "
         "saved."},
        {"the speaker edits cannot all be read",
         [](HintSession& s) {
             s.label(true);
             // Opening for append keeps the valid rename and adds an incomplete line after it. The
             // temporary stream closes at the end of the statement, so the bytes are on disk
             // before the stage reads the edits.
             std::ofstream(s.session() / "speakers" / "edits.jsonl", std::ios::app) << "{\"torn";
             return std::string("T-1");
         },
         "Live text corrections could not be saved: The speaker edits cannot all be read, so the labels cannot "
         "be kept."},
    };
    for (const Case& c : cases) {
        HintSession s;
        s.add({correcting("h1", "cat", 1, "hat")});
        const std::string current = c.prepare(s);
        // The hint itself matches in both cases, so the refusal comes from publishing. The stage
        // reports it as a problem instead of throwing, and the caller goes on with the transcript
        // it passed in.
        const auto outcome = s.applyText(s.original);
        EXPECT_EQ(outcome.transcript, s.original) << c.name;
        EXPECT_EQ(outcome.problem, c.problem) << c.name;
        EXPECT_EQ(outcome.note, std::nullopt) << c.name;
        EXPECT_FALSE(outcome.labelsPreserved || outcome.speakerHeadIncomplete) << c.name;
        EXPECT_EQ(s.current(), current) << c.name;
        EXPECT_TRUE(s.liveEvents().empty()) << c.name;
    }
}

TEST(LiveHintStage, AFailedHeadLeavesTheCorrectedTranscriptAndTheNextRunMovesTheHead) {
    HintSession s;
    s.label(false);
    s.add({correcting("h1", "cat", 1, "hat"), correcting("h2", "zebra", 2, "x")});
    Transcript corrected;
    const std::string headFailed =
        "Live text corrections were saved, but their speaker labels could not be published: The head cannot be "
        "written.";
    {
        // The hook runs before each publication step and throws only at the head step. By then the
        // corrected transcript is already current and its event recorded, so the failure leaves
        // the labels one step behind the text.
        const TranscriptPublisher::Steps failHead{.env = testsupport::testEnv(), .beforeStep = [](TranscriptPublisher::Step step) {
            if (step == TranscriptPublisher::Step::head) throw AurenError::io("The head cannot be written.");
        }};
        const auto outcome = s.applyText(s.original, {}, failHead);
        corrected = outcome.transcript;
        EXPECT_NE(corrected.id, "T-1");
        EXPECT_EQ(s.current(), corrected.id);
        EXPECT_EQ(outcome.problem, headFailed);
        // This flag tells the case apart from a refused publication, where it stays false: here
        // the text was saved and only the head is missing. There is no note, although the
        // correction was applied.
        EXPECT_TRUE(outcome.speakerHeadIncomplete);
        EXPECT_FALSE(outcome.labelsPreserved);
        EXPECT_EQ(outcome.note, std::nullopt);
        EXPECT_EQ(s.head(), "run-1");

        // The next run's repair of the head fails the same way.
        const auto repair = s.applyText(corrected, {}, failHead);
        // The text needs no further change, so this call only tries the head again. Its problem
        // joins two messages with a space, the unmatched correction first and the failed head
        // after it.
        EXPECT_EQ(repair.transcript, corrected);
        EXPECT_EQ(repair.problem,
                  "1 live text correction could not be matched to the final transcript. " + headFailed);
        EXPECT_TRUE(repair.speakerHeadIncomplete);
        EXPECT_FALSE(repair.labelsPreserved);
        EXPECT_EQ(s.head(), "run-1");
    }

    // Without the failing hook the same call finishes the work: the head moves to a run on the
    // corrected transcript. No new event is written, because the text was published by the first
    // call.
    const auto again = s.applyText(corrected);
    EXPECT_EQ(again.transcript, corrected);
    EXPECT_TRUE(again.labelsPreserved);
    EXPECT_FALSE(again.speakerHeadIncomplete);
    EXPECT_EQ(again.problem, "1 live text correction could not be matched to the final transcript.");
    EXPECT_EQ(SessionSpeakerStore::readRun(s.head(), s.session(), testsupport::testEnv()).transcriptID, corrected.id);
    EXPECT_EQ(s.liveEvents().size(), 1u);

    // With the head on the corrected transcript nothing more is written.
    const std::string head = s.head();
    const auto third = s.applyText(corrected);
    // labelsPreserved means that this call moved the labels, not that labels exist. It is false
    // here because the head was already right.
    EXPECT_FALSE(third.labelsPreserved);
    EXPECT_EQ(s.head(), head);
}

TEST(LiveHintStage, AStoppedRunIsCancelledWithoutPublishing) {
    HintSession s;
    s.add({correcting("h1", "cat", 1, "hat")});
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    // Cancellation leaves the stage as an exception and is not turned into a problem text as the
    // other failures are.
    stop.request_stop();
    EXPECT_THROW(s.applyText(s.original, stop.get_token()), CancellationError);
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_TRUE(s.liveEvents().empty());
}

TEST(LiveHintStage, AWordFixedTranscriptWhoseEarlierRevisionIsMissingIsKept) {
    HintSession s(true);
    const std::vector<LiveHint> hints{correcting("h1", "cat", 1, "hat")};
    s.add(hints);
    Transcript incoming = s.incoming;
    // Only the copy handed to the stage names an absent revision. The stored T-FIXED still refers
    // to T-1, so the stage goes by the transcript it is given.
    incoming.fixedFrom = "T-MISSING";
    const auto outcome = s.applyText(incoming);
    EXPECT_EQ(outcome.transcript, incoming);
    EXPECT_EQ(outcome.hints, hints);
    ASSERT_TRUE(outcome.problem.has_value());
    // rfind with position 0 tests for a prefix. The rest of the message comes from the failed read
    // and is left open.
    EXPECT_EQ(outcome.problem->rfind("Live corrections could not be rebased onto the transcript before word fixes: ",
                                     0),
              0u)
        << *outcome.problem;
    EXPECT_EQ(outcome.wordFixedBeforeRebase, std::nullopt);
    EXPECT_EQ(s.current(), "T-FIXED");
}

// The rename in review is part of the setup, so the labels are carried over with a readable edit
// present. This is the counterpart of the refused case, where the same rename is followed by a
// torn line.
TEST(LiveHintStage, TheLabelsOfTheIncomingTranscriptAreCarriedOntoTheCorrectedOne) {
    HintSession s;
    s.label(true);
    s.add({correcting("h1", "cat", 1, "hat")});
    const auto outcome = s.applyText(s.original);
    EXPECT_TRUE(outcome.labelsPreserved);
    EXPECT_EQ(SessionSpeakerStore::readRun(s.head(), s.session(), testsupport::testEnv()).transcriptID,
              outcome.transcript.id);
}

TEST(LiveHintStage, HintsThatCannotBeReadLeaveTheTranscriptAlone) {
    HintSession s;
    LiveHintFile foreign;
    foreign.sessionID = "ANOTHER-SESSION";
    // The hint would match "cat" in this transcript, so the foreign session id is the only reason
    // it is not applied.
    foreign.hints = {correcting("h1", "cat", 1, "hat")};
    // Written straight to the file, since LiveHintStore::append is given this session's folder and
    // the test needs a file with another session's id in it.
    std::ofstream(s.session() / "live-hints.json") << AurenJSON::encode(nlohmann::json(foreign), false);
    const auto outcome = s.applyText(s.original);
    // The hints list is empty, so names from a foreign file do not reach the speaker step either.
    EXPECT_EQ(outcome, (LiveHintStage::TextOutcome{s.original, {}, std::nullopt, otherSession}));
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_TRUE(s.liveEvents().empty());
}

// --- Pending work ---

TEST(LiveHintStage, PendingWorkIsWhatTheHintsWouldStillChange) {
    struct Case {
        const char* name;
        std::function<Transcript(HintSession&)> prepare;  // gives the current transcript
        bool pending;
    };
    const std::vector<Case> cases{
        {"no hints", [](HintSession& s) { return s.original; }, false},
        {"damaged hints",
         [](HintSession& s) {
             std::ofstream(s.session() / "live-hints.json") << "{";
             return s.original;
         },
         true},
        {"a correction not yet applied",
         [](HintSession& s) {
             s.add({correcting("h1", "cat", 1, "hat")});
             return s.original;
         },
         true},
        {"an applied correction",
         [](HintSession& s) {
             s.add({correcting("h1", "cat", 1, "hat")});
             return s.applyText(s.original).transcript;
         },
         false},
        {"a name for a speaker without labels",
         [](HintSession& s) {
             s.add({naming("n1", "sat", 2, "Cy")});
             return s.original;
         },
         true},
        {"a name not yet shown",
         [](HintSession& s) {
             s.label(false);
             s.add({naming("n1", "sat", 2, "Cy")});
             return s.original;
         },
         true},
        {"a name the speaker already shows",
         [](HintSession& s) {
             s.label(false);
             // S2 has no rename and is shown as "Speaker 2", so the hint asks for the name that is
             // already there.
             s.add({naming("n1", "sat", 2, "Speaker 2")});
             return s.original;
         },
         false},
        {"a name saved before",
         [](HintSession& s) {
             s.label(false);
             s.rename("E1", "S2", "Cy", "live");
             s.add({naming("n1", "sat", 2, "Cy")});
             return s.original;
         },
         false},
        {"a name for a speaker renamed in review",
         [](HintSession& s) {
             s.label(true);
             // "cat" was spoken by S1, whom the user renamed to Ada. That rename wins over the
             // live name, so "Bob" will not be saved and must not keep the session pending
             // forever.
             s.add({naming("n1", "cat", 1, "Bob")});
             return s.original;
         },
         false},
    };
    for (const Case& c : cases) {
        HintSession s;
        // Preparation has to finish before hasPendingWork is called, because some cases write
        // hints, labels or a whole new revision that the call then reads from disk.
        const Transcript current = c.prepare(s);
        EXPECT_EQ(LiveHintStage::hasPendingWork(s.session(), current, testsupport::testEnv()), c.pending) << c.name;
    }
}

// --- Speaker names ---

TEST(LiveHintStage, NamesAreSavedOnlyForSpeakersNotRenamedBefore) {
    HintSession s;
    s.label(true);
    const std::vector<LiveHint> hints{naming("n1", "cat", 1, "Bob"), naming("n2", "sat", 2, "Cy")};
    const auto outcome =
        LiveHintStage::applySpeakersOnce(hints, s.session(), s.original, nullptr, true, testsupport::testEnv());
    // Bob for S1 is passed over in silence, since skipping a speaker renamed in review is no
    // problem. Only Cy for S2 counts as applied.
    EXPECT_EQ(outcome, (LiveHintStage::SpeakerOutcome{"Applied 1 live speaker name.", std::nullopt}));
    const auto saved = s.liveEdits();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].action, renameAction("S2", "Cy"));
    EXPECT_FALSE(LiveHintStage::hasPendingWork(s.session(), s.original, testsupport::testEnv()));

    // A second run finds the saved name protected.
    EXPECT_EQ(LiveHintStage::applySpeakersOnce(hints, s.session(), s.original, nullptr, true, testsupport::testEnv()),
              (LiveHintStage::SpeakerOutcome{std::nullopt, std::nullopt}));
    EXPECT_EQ(s.liveEdits().size(), 1u);
}

TEST(LiveHintStage, NamesThatCannotBeAppliedAreProblems) {
    struct Case {
        const char* name;
        bool labelled;
        std::vector<LiveHint> hints;
        std::optional<std::string> problem;
    };
    // In the last case n1 is valid and n2 is blank, so the blank name is the one counted as
    // unmatched. When there is no naming hint at all, the message carries no number.
    const std::vector<Case> cases{
        {"no labels", false, {naming("n1", "sat", 2, "Cy")},
         "Live speaker names could not be applied because this transcript has no speaker labels."},
        {"no naming hint", true, {correcting("h1", "cat", 1, "hat")},
         "Live speaker names could not be matched to the final speaker labels."},
        {"one unmatched", true, {naming("n1", "sat", 2, "Cy"), naming("n2", "sat", 2, "   ")},
         "1 live speaker name could not be matched to the final speaker labels."},
    };
    for (const Case& c : cases) {
        HintSession s;
        if (c.labelled) s.label(false);
        const auto outcome =
            LiveHintStage::applySpeakersOnce(c.hints, s.session(), s.original, nullptr, false, testsupport::testEnv());
        // An empty optional would mean that the labels changed and the call should be repeated.
        // These problems are final, so an outcome has to be there.
        ASSERT_TRUE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome->problem, c.problem) << c.name;
    }
}

TEST(LiveHintStage, ASpeakerLockHeldElsewhereIsAProblem) {
    HintSession s;
    s.label(false);
    // Another process holds the lock until the end of the test, so the save cannot obtain it.
    testsupport::LockHolderProcess holder(s.session() / ".speakers.lock");
    const auto outcome =
        LiveHintStage::applySpeakersOnce({naming("n1", "sat", 2, "Cy")}, s.session(), s.original, nullptr, true,
                                         testsupport::testEnv());
    // The call was made with retrying set, yet the busy lock comes back as a problem. Only labels
    // that changed in the meantime lead to another attempt.
    EXPECT_EQ(outcome, (LiveHintStage::SpeakerOutcome{
                           std::nullopt, "Live speaker names could not be saved: Speaker labels are being saved by "
                                         "another Murmel window or command; try again."}));
    EXPECT_TRUE(s.liveEdits().empty());
}

TEST(LiveHintStage, LabelsChangedWhileSavingAreRetriedOnlyWhileRetrying) {
    for (const bool retrying : {true, false}) {
        HintSession s;
        s.label(false);
        // The speaker lock is busy when the save asks for it; meanwhile the
        // labels get a new head run, then the lock is let go.
        const int folder = ::open(s.session().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        auto held = SessionLockFile::acquire(".speakers.lock", folder, std::chrono::nanoseconds(0),
                                             testsupport::testEnv());
        ASSERT_TRUE(held.has_value());
        const testsupport::LockContention contention([&] {
            // run-2 is a copy of run-1 under another id. The labels themselves are equal, so a
            // different head run is enough to make the save stop.
            DiarizationRun run = SessionSpeakerStore::readRun("run-1", s.session(), testsupport::testEnv());
            run.id = "run-2";
            SessionSpeakerStore::writeRun(run, s.session(), testsupport::testEnv());
            SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, s.session(), testsupport::testEnv());
            // Released last, after the new head is written. If the lock were let go earlier, the
            // save could go through against run-1 and the change would not be noticed.
            held.reset();
        });
        const auto outcome = LiveHintStage::applySpeakersOnce({naming("n1", "sat", 2, "Cy")}, s.session(),
                                                              s.original, nullptr, retrying, contention.env());
        ::close(folder);
        // Shows that the save really met the busy lock once and that the labels were therefore
        // changed during the save, not before or after it.
        EXPECT_EQ(contention.contentions(), 1) << retrying;
        if (retrying) {
            // An empty optional asks the caller to load the labels again and repeat the call.
            // Without retrying, the same conflict is reported as a problem, and in neither case is
            // an edit saved.
            EXPECT_EQ(outcome, std::nullopt);
        } else {
            EXPECT_EQ(outcome, (LiveHintStage::SpeakerOutcome{
                                   std::nullopt, "Live speaker names could not be saved: Speaker labels changed "
                                                 "since this view was loaded; reload."}));
        }
        EXPECT_TRUE(s.liveEdits().empty());
    }
}

TEST(LiveHintStage, ProtectedSpeakersTakeInEveryMemberOfASpeakerAlreadyRenamed) {
    HintSession s;
    s.label(true);
    const auto snapshot = SpeakerSessionSnapshot::load(s.session(), {}, true, testsupport::testEnv());
    ASSERT_TRUE(snapshot.projection.has_value());
    // A copy, because the snapshot is const and the test rearranges the speakers further down.
    SpeakerProjection projection = *snapshot.projection;
    EXPECT_EQ(LiveHintStage::protectedSpeakers(snapshot.journal, projection.appliedEditIDs, projection),
              (std::set<std::string>{"S1"}));
    // An edit that is not applied protects nobody.
    EXPECT_TRUE(LiveHintStage::protectedSpeakers(snapshot.journal, {}, projection).empty());
    // Shown in the order S2 (joined with S3), then S1 (joined with S2): S1's
    // rename protects S2 as well, but the single pass has passed S2's entry,
    // so S3 stays unprotected.
    ASSERT_EQ(projection.speakers.size(), 2u);
    // The swap below relies on S1 being listed first, so the order is checked before it is
    // changed.
    ASSERT_EQ(projection.speakers[0].id, "S1");
    std::swap(projection.speakers[0], projection.speakers[1]);
    projection.speakers[0].memberIDs = {"S2", "S3"};
    projection.speakers[1].memberIDs = {"S1", "S2"};
    EXPECT_EQ(LiveHintStage::protectedSpeakers(snapshot.journal, projection.appliedEditIDs, projection),
              (std::set<std::string>{"S1", "S2"}));
}

TEST(LiveHintStage, UnmatchedSpeakerNamesAreCounted) {
    // Zero gives no text at all, so callers can use the result directly as the outcome's problem.
    // One and two cover the singular and plural wording.
    EXPECT_EQ(LiveHintStage::unmatchedSpeakerProblem(0), std::nullopt);
    EXPECT_EQ(LiveHintStage::unmatchedSpeakerProblem(1),
              "1 live speaker name could not be matched to the final speaker labels.");
    EXPECT_EQ(LiveHintStage::unmatchedSpeakerProblem(2),
              "2 live speaker names could not be matched to the final speaker labels.");
}

}  // namespace LiveHintStageTests
}  // namespace auren
