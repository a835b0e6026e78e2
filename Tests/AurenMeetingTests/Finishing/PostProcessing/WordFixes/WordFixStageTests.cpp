/*
 * Runs the word-fix stage on a small finished session on disk and checks three things after each
 * run: the outcome it returns, the stage outcomes it records, and the transcript, events and
 * speaker head left in the session. StageSession owns the session, its lease and its vocabulary; a
 * test adjusts those, builds a request and runs it, often feeding the returned transcript into a
 * second run. The later tests cover the wording, the chain of corrections, and a sweep that makes
 * publishing fail at each step. The sweep uses its own setup functions because it needs a new
 * session folder and a replaceable environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStagePublication.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "WordFixFixtures.hpp"

namespace auren {
namespace WordFixStageTests {

namespace fs = std::filesystem;
using WordFixFixtures::timedSegment;
using WordFixFixtures::transcriptOf;
using WordFixFixtures::withFix;
using testsupport::errorOf;

// One fixed time for the transcript, the speaker run, the head, the edits and the journal clock.
// The first test dates its request 1,650,000,000 instead, so a revision dated from the request
// cannot be confused with one that kept this time.
const Date made = dateFromUnixSeconds(1'700'000'000);
// Expected word for word both as the outcome's problem and as the recorded message when an unasked
// run meets edited labels.
const std::string editedMessage =
    "Speaker labels were edited, so misheard words were not fixed again. To fix them and label speakers again "
    "(names carry over), run murmel session fix-words with --force.";
// Expected only as the message of a skipped stage; unlike edited labels, words changed back in
// Review leave the outcome's problem empty.
const std::string reviewMessage =
    "Words changed back in Review were kept. Run murmel session fix-words to check them again.";

TranscriptSegment micSegment(const std::string& text) {
    TranscriptSegment segment = timedSegment("seg-1", text, 0);
    segment.track = "mic";
    return segment;
}

// A run on T-1 labelling "teh cat" S1 and "sat" S2, named by the head;
// with `edited` the user renamed S1 to Ada.
void labelSession(const fs::path& session, const std::string& sessionID, bool edited) {
    // The run and head come first because the edit below names run-1 as its base.
    WordFixFixtures::writeTwoSpeakerRun(session, sessionID, made);
    if (!edited) return;
    SpeakerEdit edit;
    edit.id = "E1";
    edit.baseRunID = "run-1";
    edit.at = made;
    edit.source = "cli";
    edit.action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}};
    SessionSpeakerStore::appendEdits({edit}, session, testsupport::testEnv());
}

// The recorded session "T-1": "teh cat sat" on the microphone, finished, with
// its processing lease held; the user's corrections say "teh → the".
class StageSession {
public:
    // The transcript is saved and the live session closed before the lease is taken, and the
    // manifest is read last, so requests carry the manifest of the closed session. Two callbacks
    // capture this object, so it must stay where it was built and not be copied or moved.
    StageSession() {
        original = transcriptOf({micSegment("teh cat sat")}, "T-1");
        original.createdAt = made;
        fixture_.archive()->saveTranscript(original, false);
        fixture_.close();
        lease_ = SessionArchive::acquireProcessingLease(fixture_.session(), std::chrono::seconds(1),
                                                        testsupport::testEnv());
        manifest_ = SessionArchive::readManifest(fixture_.session(), testsupport::testEnv());
        // Starts with no vocabulary and no model and adds only the corrections; a test that needs
        // a word list or a model sets it on this field before running.
        dependencies = WordFixDependencies::none();
        // Reads the field at the time of the call, so a test can replace the corrections between
        // two runs of the same session.
        dependencies.corrections = [this] { return corrections; };
        // The journal's record is thrown away and both clocks stand still, which keeps elapsed
        // times at zero and lets outcomes be compared as whole values.
        ProcessingJournal::Effects effects{[](const PostProcessingRecord&, const fs::path&, std::uint16_t) {},
                                           [] { return BootClock::time_point{}; },
                                           [] { return made; }};
        journal_ = std::make_shared<ProcessingJournal>(
            fixture_.session(), PostProcessingRecord{},
            [this](const PostProcessingProgress& report) { progress.push_back(report); }, effects);
    }

    const fs::path& session() const { return fixture_.session(); }

    // The lease is lent as a plain pointer, so a request must not outlive this object. Tests
    // change single fields of the returned value, such as the environment or the publishing hooks,
    // before they run it.
    WordFixStage::Request request(const Transcript& transcript, bool requested = false, bool force = false) {
        WordFixStage::Request value{.session = session(),
                                    .manifest = manifest_,
                                    .transcript = transcript,
                                    .lease = lease_.get(),
                                    .requested = requested,
                                    .force = force,
                                    .env = testsupport::testEnv()};
        return value;
    }

    // One run in a fresh recorder; its outcomes land in `outcomes`.
    WordFixStage::Outcome run(const WordFixStage::Request& request, std::stop_token stop = {}) {
        // A new recorder for each run means the outcomes are replaced, not added to, while the
        // journal and its progress reports carry on. When the stage throws, the assignment below
        // is not reached and the outcomes keep their earlier value.
        StageRecorder recorder(journal_, [] { return BootClock::time_point{}; });
        auto outcome = WordFixStage::run(request, dependencies, recorder, std::move(stop));
        outcomes = recorder.outcomes();
        return outcome;
    }

    // Asks the session on disk, not the returned outcome, so it shows what was really published.
    // It throws if the session has no current transcript.
    std::string current() const { return SessionFiles::currentTranscript(session(), testsupport::testEnv()).value().id; }
    // Keeps the order of the event journal, so the last element is the latest fix.
    std::vector<ArchiveEvent> fixEvents() const {
        std::vector<ArchiveEvent> found;
        for (const auto& event : SessionArchive::readEvents(session(), testsupport::testEnv()).events) {
            if (event.kind == MeetingEventKind::wordsFixed) found.push_back(event);
        }
        return found;
    }
    // Counts the JSON files directly in the transcripts folder. Comparing the count before and
    // after a run shows whether it saved a revision, even one that did not become current.
    std::size_t revisions() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(session() / "transcripts")) {
            if (entry.path().extension() == ".json") ++count;
        }
        return count;
    }

    // labelSession of this session.
    void label(bool edited) { labelSession(session(), manifest_.id, edited); }
    std::string head() const { return SessionSpeakerStore::readHead(session(), testsupport::testEnv()).value().runID; }

    Transcript original;
    CorrectionList corrections{std::vector<Correction>{{"teh", "the"}}};
    WordFixDependencies dependencies;
    // Grows over all runs of this object, so index 0 is the first report of the first run that
    // made one.
    std::vector<PostProcessingProgress> progress;
    std::vector<StageOutcome> outcomes;

private:
    // Declared before the lease because members are destroyed in reverse order: the lease is let
    // go while the fixture that owns the session still exists.
    testsupport::LiveSessionFixture fixture_;
    std::shared_ptr<ProcessingLease> lease_;
    SessionManifest manifest_;
    std::shared_ptr<ProcessingJournal> journal_;
};

// The final zero is the elapsed time, which holds because the recorder's clock returns the same
// instant at each call.
StageOutcome stageOutcome(const StageResult& result, const std::string& message) {
    return StageOutcome{PostProcessingStage::wordFixes, result, message, 0};
}

// --- Publishing and running again ---

TEST(WordFixStage, PublishesTheFixedRevisionOnceAndFindsItFixedAfterwards) {
    StageSession s;
    LogCapture log;
    // The request's wall clock dates the fixed revision.
    const Date fixedAt = dateFromUnixSeconds(1'650'000'000);
    // Only the wall clock is replaced in this environment; the checks after the run still read
    // through the shared test environment.
    SystemEnv env;
    env.wallNow = [fixedAt] { return fixedAt; };
    WordFixStage::Request request = s.request(s.original);
    request.env = env;
    const auto first = s.run(request);

    const Transcript& fixed = first.transcript;
    EXPECT_NE(fixed.id, "T-1");
    EXPECT_EQ(fixed.fixedFrom, "T-1");
    EXPECT_EQ(fixed.segments.at(0).text, "the cat sat");
    EXPECT_EQ(fixed.createdAt, fixedAt);
    EXPECT_EQ(s.current(), fixed.id);
    EXPECT_EQ(SessionFiles::transcript(fixed.id, s.session(), testsupport::testEnv()).segments, fixed.segments);
    EXPECT_EQ(SessionFiles::transcript(fixed.id, s.session(), testsupport::testEnv()).createdAt, fixedAt);
    const auto events = s.fixEvents();
    ASSERT_EQ(events.size(), 1u);
    // Counts are stored as text. Nothing was asked, since the one fix came from a correction and
    // there is no model.
    EXPECT_EQ(events[0].details, (std::map<std::string, std::string>{
                                     {"transcriptID", fixed.id}, {"base", "T-1"}, {"corrections", "1"},
                                     {"terms", "0"}, {"asked", "0"}}));
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{
                              stageOutcome(StageResult::succeeded, "Fixed 1 misheard word: 1 by corrections.")}));
    EXPECT_EQ(first.note, "Fixed 1 misheard word.");
    EXPECT_EQ(first.problem, std::nullopt);
    EXPECT_FALSE(first.labelsPreserved);
    EXPECT_FALSE(first.speakerHeadIncomplete);
    EXPECT_EQ(s.progress.at(0), (PostProcessingProgress{PostProcessingStage::wordFixes, std::nullopt, 0.0,
                                                         "Fixing misheard words\u2026"}));
    // The log line puts plain counts before fixed nouns, so it says "1 corrections", while the
    // recorded message adapts its wording to the number.
    EXPECT_EQ(log.messages("postprocess"),
              (std::vector<std::string>{"Session " + SessionArchive::readManifest(s.session(),
                                                                                  testsupport::testEnv()).id +
                                        ": fixed 1 corrections and 0 terms (0 asked)"}));

    // Counted after the first publication, so an equal count later shows that the second run saved
    // no further file. That run still reports the fix it finds in the transcript, but writes no
    // second event.
    const std::size_t revisions = s.revisions();
    const auto again = s.run(s.request(fixed));
    EXPECT_EQ(again.transcript, fixed);
    EXPECT_EQ(s.revisions(), revisions);
    EXPECT_EQ(s.fixEvents().size(), 1u);
    EXPECT_EQ(s.outcomes,
              (std::vector<StageOutcome>{stageOutcome(
                  StageResult::succeeded, "The words were already fixed (1 misheard word: 1 by corrections).")}));
    EXPECT_EQ(again.note, "Fixed 1 misheard word.");
}

// Goes through four runs on one session: an unasked run with nothing to fix leaves no outcome or
// progress, an asked one reports success, the third fixes "teh", and the last has lost its
// correction. Undoing does not point the session back at T-1: it publishes a further revision that
// reads "teh cat sat" again, names T-1 as its base and has an event with zero corrections.
TEST(WordFixStage, NothingToFixIsQuietUnlessAskedAndUndoesFixesWhoseCorrectionWent) {
    StageSession s;
    s.corrections = CorrectionList();

    const auto quiet = s.run(s.request(s.original));
    EXPECT_EQ(quiet.transcript, s.original);
    EXPECT_TRUE(s.outcomes.empty());
    EXPECT_TRUE(s.progress.empty());

    const auto asked = s.run(s.request(s.original, true));
    EXPECT_EQ(asked.transcript, s.original);
    EXPECT_EQ(asked.note, std::nullopt);
    EXPECT_EQ(s.outcomes,
              (std::vector<StageOutcome>{stageOutcome(StageResult::succeeded, "No misheard words to fix.")}));
    EXPECT_EQ(s.current(), "T-1");

    s.corrections = CorrectionList(std::vector<Correction>{{"teh", "the"}});
    const auto fixed = s.run(s.request(s.original)).transcript;
    s.corrections = CorrectionList();
    const auto undone = s.run(s.request(fixed));
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(
                              StageResult::succeeded, "No misheard words to fix; the earlier fixes were undone.")}));
    EXPECT_EQ(undone.note, std::nullopt);
    EXPECT_EQ(undone.transcript.segments.at(0).text, "teh cat sat");
    EXPECT_EQ(undone.transcript.fixedFrom, "T-1");
    EXPECT_EQ(s.current(), undone.transcript.id);
    EXPECT_EQ(s.fixEvents().back().details.at("corrections"), "0");
}

TEST(WordFixStage, VocabularyThatCannotBeLoadedKeepsTheTranscript) {
    struct Case {
        const char* name;
        bool correctionsFail;
    };
    // The two cases also throw different exception types, the project's own error and a standard
    // one. Both must end in a failed stage that carries the plain error text, with nothing thrown
    // out of the run.
    for (const Case& c : {Case{"corrections", true}, Case{"word list", false}}) {
        StageSession s;
        if (c.correctionsFail) {
            s.dependencies.corrections = []() -> CorrectionList { throw AurenError::io("The disk is gone."); };
        } else {
            s.dependencies.wordList = []() -> WordList { throw std::runtime_error("The disk is gone."); };
        }
        const auto outcome = s.run(s.request(s.original));
        const std::string message = "Kept the transcript as it was: The disk is gone.";
        EXPECT_EQ(outcome.transcript, s.original) << c.name;
        EXPECT_EQ(outcome.problem, message) << c.name;
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::failed, message)})) << c.name;
        EXPECT_EQ(s.current(), "T-1") << c.name;
    }
}

TEST(WordFixStage, KeepsEarlierTermFixesTheModelCannotCheckNow) {
    StageSession s;
    // Gives the stage a phrase to look for, "cat sat" heard for Kubernetes, while no model is set
    // that could judge it.
    WordList words;
    words.add("Kubernetes", WordListSource::user, made);
    words.addHeardAs({"cat sat"}, "Kubernetes");
    s.dependencies.wordList = [words] { return words; };
    // One word now stands where two were heard: the fix covers word 1 up to but not including word
    // 2, and records "cat sat" with a count of 2. T-2 is handed over in the request without being
    // saved, which is why the session's current transcript is still T-1 at the end.
    Transcript termFixed = transcriptOf(
        {withFix(micSegment("the Kubernetes"), 1, 2, "cat sat", TranscriptWordFixKind::term, 2)}, "T-2");
    termFixed.fixedFrom = "T-1";

    const auto outcome = s.run(s.request(termFixed));
    EXPECT_EQ(outcome.transcript, termFixed);
    EXPECT_EQ(outcome.problem, std::nullopt);
    EXPECT_EQ(outcome.note, std::nullopt);
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(
                              StageResult::skipped,
                              "Kept the words fixed before: the local model cannot check the word list's "
                              "often-heard-as phrases now (No model was given.).")}));
    EXPECT_EQ(s.current(), "T-1");
}

TEST(WordFixStage, PlacesTheModelDidNotAnswerInTimeAreNotNothingToFixAndLeaveAnAskedRunPartlyDone) {
    const std::string late = "The local model did not answer in time for 1 place, which stay as written.";
    for (const bool requested : {false, true}) {
        SCOPED_TRACE(requested ? "asked for" : "after a recording");
        StageSession s;
        // With the corrections gone, the phrase "cat sat" is the one place left to fix, which
        // gives the "1 place" in the message.
        s.corrections = CorrectionList();
        WordList words;
        words.add("Kubernetes", WordListSource::user, made);
        words.addHeardAs({"cat sat"}, "Kubernetes");
        s.dependencies.wordList = [words] { return words; };
        // A model that answers only once its question is given up.
        const ModelFunction silent = [](const std::string&, const std::string&, std::stop_token token) {
            // Waits again after each full hour and leaves the loop when the sleep is cut short by
            // the stop token. The reply that follows would be a usable fix, so an unchanged
            // transcript shows that an answer after the time limit is not applied.
            while (sleepFor(std::chrono::hours(1), token)) {
            }
            return std::string("Kubernetes");
        };
        s.dependencies.model = [silent](const std::string&) { return WordFixDependencies::Model::available(silent); };
        // Each question waits out this limit in full, so it is kept short.
        s.dependencies.timeout = std::chrono::milliseconds(20);

        const auto outcome = s.run(s.request(s.original, requested));
        EXPECT_EQ(outcome.transcript, s.original);
        // The stage is recorded as skipped both times, but only someone who asked for the run gets
        // the message as a problem; after a recording the run counts as trouble-free.
        EXPECT_EQ(outcome.problem, requested ? std::optional<std::string>(late) : std::nullopt);
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::skipped, late)}));
        EXPECT_EQ(s.current(), "T-1");
    }
}

TEST(WordFixStage, WordsChangedBackInReviewAreKeptUnlessAsked) {
    StageSession s;
    // Word 0 reads "teh" again and carries a mark that a reviewer restored it. The correction for
    // "teh" still exists, so without that mark the automatic run would change the word back to
    // "the". The base T-1 is on disk, which the asked run needs to work from the unfixed words.
    Transcript reverted =
        transcriptOf({withFix(micSegment("teh cat sat"), 0, 1, "teh", TranscriptWordFixKind::reviewRevert)}, "T-2");
    reverted.fixedFrom = "T-1";

    const auto automatic = s.run(s.request(reverted));
    EXPECT_EQ(automatic.transcript, reverted);
    EXPECT_EQ(automatic.problem, std::nullopt);
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::skipped, reviewMessage)}));
    EXPECT_TRUE(s.fixEvents().empty());

    const auto asked = s.run(s.request(reverted, true));
    EXPECT_EQ(asked.transcript.segments.at(0).text, "the cat sat");
    EXPECT_EQ(s.current(), asked.transcript.id);
    ASSERT_EQ(s.outcomes.size(), 1u);
    EXPECT_EQ(s.outcomes[0].result, StageResult::succeeded);
}

// The words already read as the correction wants them, yet the run fails: fixes are worked out
// again from the base transcript, and T-9 has no file in the session.
TEST(WordFixStage, ATranscriptWhoseBaseCannotBeReadIsKept) {
    StageSession s;
    Transcript orphan = transcriptOf({micSegment("the cat sat")}, "T-2");
    orphan.fixedFrom = "T-9";
    const auto outcome = s.run(s.request(orphan));
    const std::string message =
        "Kept the transcript as it was: the transcript its words were fixed from cannot be read: "
        "transcripts/T-9.json is missing.";
    EXPECT_EQ(outcome.problem, message);
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::failed, message)}));
}

// --- Speaker labels ---

TEST(WordFixStage, EditedLabelsStopAnAutomaticRunAndAreCarriedWhenAsked) {
    // Shows both sides of one rule. An unasked run must not disturb labels the user edited, so it
    // changes nothing; an asked run publishes the words and also writes a new speaker run on the
    // new transcript, with the head moved to it.
    StageSession s;
    s.label(true);
    const auto automatic = s.run(s.request(s.original));
    EXPECT_EQ(automatic.transcript, s.original);
    EXPECT_EQ(automatic.problem, editedMessage);
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::skipped, editedMessage)}));
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_TRUE(s.fixEvents().empty());

    const auto asked = s.run(s.request(s.original, true));
    EXPECT_EQ(s.current(), asked.transcript.id);
    EXPECT_TRUE(asked.labelsPreserved);
    EXPECT_EQ(asked.problem, std::nullopt);
    EXPECT_NE(s.head(), "run-1");
    EXPECT_EQ(SessionSpeakerStore::readRun(s.head(), s.session(), testsupport::testEnv()).transcriptID,
              asked.transcript.id);
}

// Uses the same edited labels as the asked run above, but with force the words are published
// alone. The head stays on run-1, which still describes T-1, so the labels now belong to an older
// transcript than the current one.
TEST(WordFixStage, AForcedRunPublishesWithoutCarryingTheLabels) {
    StageSession s;
    s.label(true);
    const auto forced = s.run(s.request(s.original, true, true));
    EXPECT_EQ(s.current(), forced.transcript.id);
    EXPECT_NE(forced.transcript.id, "T-1");
    EXPECT_FALSE(forced.labelsPreserved);
    EXPECT_EQ(s.head(), "run-1");
}

TEST(WordFixStage, AFailedHeadAfterTheSavedTranscriptIsAnIncompletePublication) {
    StageSession s;
    s.label(true);
    auto request = s.request(s.original, true);
    // Throws just before the head is written and lets the earlier steps pass, so the transcript is
    // already saved and current when publishing breaks off. The outcome must then return the new
    // transcript with the incomplete flag set, not the one it started from.
    request.beforePublishStep = [](TranscriptPublisher::Step step) {
        if (step == TranscriptPublisher::Step::head) throw AurenError::io("The head cannot be written.");
    };
    const auto outcome = s.run(request);
    const std::string message =
        "The fixed words were saved, but publication was incomplete: The fixed transcript was saved, but the "
        "speaker head could not be published: The head cannot be written.";
    EXPECT_EQ(outcome.problem, message);
    EXPECT_TRUE(outcome.speakerHeadIncomplete);
    EXPECT_NE(outcome.transcript.id, "T-1");
    EXPECT_EQ(s.current(), outcome.transcript.id);
    EXPECT_EQ(s.head(), "run-1");
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::failed, message)}));
}

TEST(WordFixStage, AlreadyFixedWordsMoveAnOlderHeadOntoTheKeptTranscript) {
    StageSession s;
    s.label(false);
    const auto fixed = s.run(s.request(s.original)).transcript;
    // Returns false although T-1 is no longer the current transcript: the head's run is already on
    // T-1, so there is nothing to move.
    EXPECT_FALSE(WordFixStage::repairPreservedHeadIfNeeded(s.original, s.request(s.original)));
    EXPECT_EQ(s.head(), "run-1");

    // The first run published the words but left these unedited labels on T-1. Finding the words
    // already fixed, this run moves the labels to the kept transcript, and so does more than
    // report success.
    const auto again = s.run(s.request(fixed));
    EXPECT_EQ(again.transcript, fixed);
    EXPECT_TRUE(again.labelsPreserved);
    EXPECT_EQ(s.outcomes.at(0).result, StageResult::succeeded);
    EXPECT_EQ(SessionSpeakerStore::readRun(s.head(), s.session(), testsupport::testEnv()).transcriptID, fixed.id);
    // Once on the kept transcript, nothing more is written.
    const std::string head = s.head();
    EXPECT_FALSE(WordFixStage::repairPreservedHeadIfNeeded(fixed, s.request(fixed)));
    EXPECT_EQ(s.head(), head);
}

TEST(WordFixStage, HeadRepairRefusesATranscriptThatIsNoLongerCurrent) {
    StageSession s;
    s.label(false);
    const auto fixed = s.run(s.request(s.original)).transcript;
    // Same words and base under an id the session does not know. The head's run is on T-1, so a
    // repair would be due, and the mismatch with the current transcript makes it throw instead of
    // returning false.
    Transcript other = fixed;
    other.id = "T-OTHER";
    EXPECT_EQ(errorOf([&] { WordFixStage::repairPreservedHeadIfNeeded(other, s.request(other)); }),
              AurenError::invalidInput("The transcript changed while its speaker labels were being repaired."));
    EXPECT_EQ(s.head(), "run-1");
}

// Covers the two ways a run can keep its transcript and still have a head to move: words already
// fixed, and words restored in Review. The messages differ in "fixed" or "reverted", and the kept
// transcript stays current in both.
TEST(WordFixStage, AHeadRepairThatFailsIsAnIncompletePublicationOfTheHead) {
    struct Case {
        const char* name;
        bool reverted;
        std::string message;
    };
    const std::vector<Case> cases{
        {"already fixed", false,
         "The fixed words were saved, but publication was incomplete: the speaker head could not be published: "
         "The head cannot be written."},
        {"changed back in Review", true,
         "The reverted words were saved, but publication was incomplete: the speaker head could not be published: "
         "The head cannot be written."},
    };
    for (const Case& c : cases) {
        StageSession s;
        s.label(false);
        // Labels that nobody edited are left on run-1 by this run, which sets up the older head
        // that the failing run later tries to move.
        Transcript kept = s.run(s.request(s.original)).transcript;
        if (c.reverted) {
            kept = transcriptOf({withFix(micSegment("teh cat sat"), 0, 1, "teh", TranscriptWordFixKind::reviewRevert)},
                                "T-REVERTED");
            kept.fixedFrom = "T-1";
            auto request = s.request(kept);
            // The reverted transcript is really published under the session's lease, because head
            // repair refuses a transcript that is not the current one.
            TranscriptPublisher::publish(
                s.session(), *request.lease,
                [&] {
                    return TranscriptPublisher::publish(
                        TranscriptPublisher::Change{kept, {MeetingEventKind::transcriptEdited,
                                                           {{"transcriptID", kept.id}, {"base", "T-1"}}}},
                        true);
                },
                {}, {.env = testsupport::testEnv()});
        }
        auto failing = s.request(kept);
        failing.beforePublishStep = [](TranscriptPublisher::Step step) {
            if (step == TranscriptPublisher::Step::head) throw AurenError::io("The head cannot be written.");
        };
        const auto outcome = s.run(failing);
        EXPECT_EQ(outcome.transcript, kept) << c.name;
        EXPECT_EQ(outcome.problem, c.message) << c.name;
        EXPECT_TRUE(outcome.speakerHeadIncomplete) << c.name;
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::failed, c.message)})) << c.name;
        EXPECT_EQ(s.head(), "run-1") << c.name;
        EXPECT_EQ(s.current(), kept.id) << c.name;
    }
}

TEST(WordFixStage, AStopBeforePublishingWritesNothing) {
    StageSession s;
    std::stop_source stop;
    int calls = 0;
    const std::size_t revisions = s.revisions();
    auto request = s.request(s.original);
    // Asks for the stop from inside the publishing hook, when the fixes are worked out but no file
    // has been written. The stage must look at the token again after the hook, or the revision
    // would still be saved.
    request.whilePublishing = [&] {
        ++calls;
        stop.request_stop();
    };
    EXPECT_THROW(s.run(request, stop.get_token()), CancellationError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_EQ(s.revisions(), revisions);
    EXPECT_TRUE(s.fixEvents().empty());
    EXPECT_TRUE(s.outcomes.empty());
}

// --- Wording and the correction chain ---

TEST(WordFixStage, SummaryAndNoteOfCounts) {
    // The summary gives the total first, then the parts that are not zero: 2 corrections and 3
    // terms give "5 misheard words: 2 by corrections, 3 word-list terms". Each noun follows its
    // own number, so 2 and 1 give "3 misheard words" but "1 word-list term". With both at zero,
    // the colon and the parts are left out.
    struct Case {
        std::int64_t corrections, terms;
        std::string summary, note;
    };
    const std::vector<Case> cases{
        {1, 0, "1 misheard word: 1 by corrections", "Fixed 1 misheard word."},
        {2, 3, "5 misheard words: 2 by corrections, 3 word-list terms", "Fixed 5 misheard words."},
        {2, 1, "3 misheard words: 2 by corrections, 1 word-list term", "Fixed 3 misheard words."},
        {0, 1, "1 misheard word: 1 word-list term", "Fixed 1 misheard word."},
        {0, 0, "0 misheard words", "Fixed 0 misheard words."},
    };
    for (const Case& c : cases) {
        const WordFixes::Counts counts{c.corrections, c.terms};
        EXPECT_EQ(WordFixStage::summary(counts), c.summary);
        EXPECT_EQ(WordFixStage::note(counts), c.note);
    }
}

// Builds an event which says that the transcript named in its details was made from the one under
// "base"; the tests leave out or empty the base to break the link.
ArchiveEvent linking(const std::string& kind, std::map<std::string, std::string> details) {
    ArchiveEvent event;
    event.kind = kind;
    event.details = std::move(details);
    return event;
}

// The chain starts at C and goes from each transcript to its base. Events are matched by
// transcript id, not by position: with C made from B listed after B made from A, the result is
// still C, B, A. The link from A to Z is a deep transcription, which does not continue the chain,
// so it ends at A. In the cycle, B leads back to C, which is already in the chain, so it ends at
// B. Of two links for C, the one later in the list wins.
TEST(WordFixStage, CorrectionChainFollowsTheNewestLinkAndStopsAtGapsAndRepeats) {
    using Events = std::vector<ArchiveEvent>;
    struct Case {
        const char* name;
        Events events;
        std::vector<std::string> chain;
    };
    const std::vector<Case> cases{
        {"no link", {linking(MeetingEventKind::wordsFixed, {{"transcriptID", "X"}, {"base", "Y"}})}, {"C"}},
        {"every linking kind",
         {linking(MeetingEventKind::transcriptEdited, {{"transcriptID", "B"}, {"base", "A"}}),
          linking(MeetingEventKind::liveHintsApplied, {{"transcriptID", "C"}, {"base", "B"}}),
          linking(MeetingEventKind::deepTranscribed, {{"transcriptID", "A"}, {"base", "Z"}})},
         {"C", "B", "A"}},
        {"no base", {linking(MeetingEventKind::wordsFixed, {{"transcriptID", "C"}})}, {"C"}},
        {"empty base", {linking(MeetingEventKind::wordsFixed, {{"transcriptID", "C"}, {"base", ""}})}, {"C"}},
        {"a cycle",
         {linking(MeetingEventKind::wordsFixed, {{"transcriptID", "C"}, {"base", "B"}}),
          linking(MeetingEventKind::wordsFixed, {{"transcriptID", "B"}, {"base", "C"}})},
         {"C", "B"}},
        {"the newer event counts",
         {linking(MeetingEventKind::wordsFixed, {{"transcriptID", "C"}, {"base", "OLD"}}),
          linking(MeetingEventKind::wordsFixed, {{"transcriptID", "C"}, {"base", "NEW"}})},
         {"C", "NEW"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordFixStage::correctionChain("C", c.events), c.chain) << c.name;
        // The unfixed transcript is the last one in the chain, which is C itself when no link is
        // found.
        EXPECT_EQ(WordFixStage::unfixedID("C", c.events), c.chain.back()) << c.name;
    }
}

// --- Faults at every step ---

// A finished session of T-1 ("teh cat sat") whose labels were edited.
void makeLabelledSession(const fs::path& root) {
    // Made with the ordinary test environment, so the preparation itself meets no injected faults.
    // No lease is kept, because the operation under test takes its own.
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphoneAndSystem,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .env = testsupport::testEnv()});
    Transcript original = transcriptOf({micSegment("teh cat sat")}, "T-1");
    original.createdAt = made;
    archive->saveTranscript(original, false);
    const fs::path session = archive->directory();
    const std::string id = archive->id();
    archive->finish("complete", false);
    labelSession(session, id, true);
}

// `session fix-words` on the session's current transcript: the stage with
// the correction "teh → the", in `env`; a problem it reports is thrown.
void fixWordsAsAsked(const fs::path& root, const SystemEnv& env) {
    // Relies on the root holding exactly one session folder, the one the preparation made.
    const fs::path session = testsupport::FaultSweep::onlyFolderIn(root);
    // The lease, the manifest, the current transcript and the stage all use the environment passed
    // in, so a fault can strike in any of them. The journal's record is not written at all and
    // adds no steps of its own.
    const auto lease = SessionArchive::acquireProcessingLease(session, std::chrono::seconds(1), env);
    WordFixDependencies dependencies = WordFixDependencies::none();
    dependencies.corrections = [] { return CorrectionList{std::vector<Correction>{{"teh", "the"}}}; };
    ProcessingJournal::Effects effects{[](const PostProcessingRecord&, const fs::path&, std::uint16_t) {},
                                       [] { return BootClock::time_point{}; }, [] { return made; }};
    const auto journal = std::make_shared<ProcessingJournal>(
        session, PostProcessingRecord{}, [](const PostProcessingProgress&) {}, effects);
    StageRecorder recorder(journal, [] { return BootClock::time_point{}; });
    // Asked for but not forced, so the edited labels have to be carried over and the head becomes
    // part of what can fail.
    WordFixStage::Request request{.session = session,
                                  .manifest = SessionArchive::readManifest(session, env),
                                  .transcript = SessionFiles::currentTranscript(session, env).value(),
                                  .lease = lease.get(),
                                  .requested = true,
                                  .env = env};
    const auto outcome = WordFixStage::run(request, dependencies, recorder);
    // The stage reports a failed publication as a problem and returns normally; throwing it here
    // lets the sweep see the operation as failed.
    if (outcome.problem) throw std::runtime_error(*outcome.problem);
}

// The current words, whether the head's labels are on them and the name
// given; the journal must read.
std::string fixedView(const fs::path& root) {
    const fs::path session = testsupport::FaultSweep::onlyFolderIn(root);
    const Transcript current = SessionFiles::currentTranscript(session, testsupport::testEnv()).value();
    const SpeakerHead head = SessionSpeakerStore::readHead(session, testsupport::testEnv()).value();
    const DiarizationRun run = SessionSpeakerStore::readRun(head.runID, session, testsupport::testEnv());
    // Counts only renames based on the run the head names. If the head moved without its edits,
    // "Ada" would be missing from the view, so a lost name shows up as a different state. A rename
    // without a name is shown as "-".
    std::string renames;
    for (const auto& edit : SessionSpeakerStore::readEdits(session, testsupport::testEnv()).edits) {
        const auto* rename = std::get_if<SpeakerEditAction::Rename>(&edit.action.value);
        if (edit.baseRunID == head.runID && rename) renames += " " + rename->name.value_or("-");
    }
    SessionArchive::readEvents(session, testsupport::testEnv());
    // Before the operation this reads: words "teh cat sat", labels on them, renamed: Ada.
    // Afterwards only the words differ, since the labels have moved along with them.
    return "words \"" + current.segments.at(0).text + "\", labels on " +
           (run.transcriptID == current.id ? "them" : "earlier words") + ", renamed:" + renames;
}

// A fault at any step of publishing fixed words with edited labels leaves
// the words and labels before, the fixed words with the labels not yet
// carried, or both; running the stage again completes it.
TEST(WordFixStageFaultSweep, AFaultAtAnyStepLeavesTheWordsAndLabelsBeforeOrAfter) {
    // The one state accepted besides before and after is fixed words whose labels are still on
    // T-1, because the transcript is saved before the head. Old words with moved labels, or a lost
    // name, would match none of the three and fail the sweep.
    const auto counts = testsupport::FaultSweep::run({
        .name = "word fixes",
        .prepare = makeLabelledSession,
        .operate = fixWordsAsAsked,
        .state = fixedView,
        .between = {"words \"the cat sat\", labels on earlier words, renamed: Ada"},
    });
    // These are lower limits, not exact counts: they catch a sweep that passes because it hardly
    // injected anything, and leave room for publishing to gain steps.
    EXPECT_GE(counts.errors, 10);
    EXPECT_GE(counts.powerLossPoints, 5);
}

}  // namespace WordFixStageTests
}  // namespace auren
