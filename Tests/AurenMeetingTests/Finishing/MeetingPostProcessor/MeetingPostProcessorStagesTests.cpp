/*
 * Drives MeetingPostProcessor::stages on copies of recorded sessions and checks the record, the
 * journal, the speaker head and the export files it leaves behind. Each test fills a Scripts
 * object, builds a StagesRun that swaps the processor's transcript steps for lambdas reading that
 * object, and then calls run(). The lambdas log their calls back into the same Scripts, so the
 * order of steps can be checked afterwards. A stopped run throws instead of returning a record,
 * and its outcome is then read from the journal. RivalLabelWriter adds a competing holder of the
 * speaker lock for the test of live speaker names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenFrameEncoding.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/LockContention.hpp"
#include "Support/TestEnv.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Live/ScreenText/ScreenKeyframes.hpp"

namespace auren {
namespace MeetingPostProcessorStagesTests {

namespace fs = std::filesystem;
using testsupport::LabelSession;
using testsupport::ScriptedDiarizer;
using testsupport::StageLine;

// The suite's recordings, made once and copied for each test.
class MeetingPostProcessorStages : public testsupport::LabelSuite {};

// Final message when no transcript could be had and no step gave a reason of its own. A reason
// from the deep stage, such as "No speech was heard.", takes its place.
const std::string nothingToLabel = "This meeting has no transcript, so there is nothing to label.";
// Appears in two places when labels are kept: as the skip message of render, diarize and align,
// and as the speaker part of the run's final message, after any notes or problems.
const std::string unchangedKeep = "The transcript did not change, so the speaker labels were kept.";

// What the scripted transcript stages give back and what they were handed.
struct Scripts {
    std::optional<LanguageStage::Outcome> language;  // none: the request's transcript, nothing to say
    // An empty value makes the stage hand back the transcript it was given. That differs from an
    // Outcome that is set but holds a null transcript, which plays a stage that made nothing. The
    // three parts of an Outcome are the transcript, a note and a problem, in that order.
    std::optional<DeepTranscriptionStage::Outcome> deep;
    // A problem alone does not end the run: labelling and exports still follow, and the text is
    // joined into the final message. Together with wordFixHeadIncomplete it becomes the reason for
    // skipping the rest.
    std::optional<std::string> wordFixProblem;
    bool wordFixHeadIncomplete = false;
    // When true, the sequence keeps the current head, skips the labelling steps and goes on to the
    // exports.
    bool wordFixLabelsPreserved = false;
    // Thrown by the repair step when set; otherwise that step returns false and the run goes on.
    std::optional<AurenError> repairFailure;

    // Names of the scripted steps in the order they were called. A step that the options rule out
    // leaves no entry, so comparing the whole list also proves what did not run.
    std::vector<std::string> calls;
    // One entry for each call of the deep stage. A null entry means the stage was called without a
    // transcript, while an empty list means it was not called at all.
    std::vector<std::optional<Transcript>> deepGiven;
};

// One run of the sequence on a labelled-session fixture with scripted
// transcript stages and diarizer, and the real readers, publisher, live
// hints and exports.
class StagesRun {
public:
    // The session is kept by reference and the scripts by pointer, so both must outlive this
    // object. The lease is requested with no waiting time, and free space is fixed at the largest
    // 64-bit value so that disk space plays no part in the results.
    StagesRun(const LabelSession& session, PostProcessingOptions options, Scripts& scripts,
              std::shared_ptr<ScriptedDiarizer> diarizer = std::make_shared<ScriptedDiarizer>(),
              ProcessingJournal::Forward forward = [](const PostProcessingProgress&) {})
        : session_(session),
          journal_(std::make_shared<ProcessingJournal>(session.session(), firstLabellingRecord(session),
                                                       std::move(forward),
                                                       ProcessingJournal::Effects::live(testsupport::testEnv()))),
          lease_(SessionArchive::acquireProcessingLease(session.session(), std::chrono::nanoseconds{0},
                                                        testsupport::testEnv())),
          processor_({.diarizer = std::move(diarizer),
                      .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
                      .workers = WorkerPool::current(),
                      .env = testsupport::testEnv()},
                     std::move(options)) {
        // run() passes the journal straight to stages(), so it has to be begun here first.
        journal_->begin();
        // The lambdas copy this pointer, not the Scripts. Values are therefore read when a step is
        // called, and the logged calls land in the test's own object.
        Scripts* s = &scripts;
        processor_.stageFunctions.languages = [s](const LanguageStage::Request& request,
                                                  const LanguageDetectionDependencies&, StageRecorder&,
                                                  std::stop_token) {
            s->calls.push_back("languages");
            // value_or looks at the outer optional only. An Outcome with a null transcript and a
            // problem is returned as it stands and is not replaced by the request's transcript.
            return s->language.value_or(LanguageStage::Outcome{request.transcript, std::nullopt, std::nullopt});
        };
        processor_.stageFunctions.deepTranscription = [s](const DeepTranscriptionStage::Request& request,
                                                          const DeepTranscriptionDependencies&, StageRecorder&,
                                                          std::stop_token) {
            s->calls.push_back("deep");
            s->deepGiven.push_back(request.transcript);
            return s->deep.value_or(DeepTranscriptionStage::Outcome{request.transcript, std::nullopt, std::nullopt});
        };
        processor_.stageFunctions.wordFixes = [s](const WordFixStage::Request& request, const WordFixDependencies&,
                                                  StageRecorder&, std::stop_token) {
            s->calls.push_back("wordFixes");
            // The word fixes hand the transcript back unchanged in every test; what varies is the
            // problem text and the two flags about the labels.
            WordFixStage::Outcome outcome{request.transcript};
            outcome.problem = s->wordFixProblem;
            outcome.speakerHeadIncomplete = s->wordFixHeadIncomplete;
            outcome.labelsPreserved = s->wordFixLabelsPreserved;
            return outcome;
        };
        processor_.stageFunctions.repairPendingHead = [s](const fs::path&, const Transcript&, ProcessingLease&, Date,
                                                          std::stop_token, const SystemEnv&) {
            s->calls.push_back("repair");
            if (s->repairFailure) throw *s->repairFailure;
            return false;
        };
    }

    // The default token has no stop source behind it, so such a run cannot be stopped. With a real
    // token a stop surfaces as CancellationError and no record is returned.
    PostProcessingRecord run(std::stop_token stop = {}) {
        return processor_.stages(session_.session(), session_.manifest, journal_, lease_, stop);
    }

    // Turns the stages into plain lines in record order, so one comparison covers order, result
    // and message. A stage without a message gives nullopt, which is not equal to an empty string.
    static std::vector<StageLine> lines(const PostProcessingRecord& record) {
        std::vector<StageLine> result;
        for (const StageOutcome& outcome : record.stages) {
            result.push_back({outcome.stage.rawValue, outcome.result.rawValue, outcome.message});
        }
        return result;
    }
    static std::vector<std::string> names(const PostProcessingRecord& record) {
        std::vector<std::string> result;
        for (const StageOutcome& outcome : record.stages) result.push_back(outcome.stage.rawValue);
        return result;
    }
    // The way to see which stages were recorded after run() has thrown.
    PostProcessingRecord journalRecord() const { return journal_->currentRecord(); }
    MeetingPostProcessor& processor() { return processor_; }

private:
    // Members are built in this order, the journal and lease before the processor, and destroyed
    // in reverse, so the processor goes first.
    const LabelSession& session_;
    std::shared_ptr<ProcessingJournal> journal_;
    std::shared_ptr<ProcessingLease> lease_;
    MeetingPostProcessor processor_;
};

// Takes transcript.md as the sign that exports were written; the other export files are not looked
// at.
bool transcriptFilesWritten(const LabelSession& session) {
    return fs::exists(SessionPaths::exports(session.session()) / "transcript.md");
}

// Removes the whole folder, so no earlier transcript is left to fall back on. remove_all does not
// fail if the folder is already gone.
void removeTranscripts(const LabelSession& session) {
    fs::remove_all(session.session() / "transcripts");
}

// ---- early stops --------------------------------------------------------------

TEST_F(MeetingPostProcessorStages, AMeetingWithoutTranscriptStopsOrHandsTheDeepStageNothing) {
    struct Case {
        const char* name;
        PostProcessingOptions options;
        std::string state;
        std::string message;
        std::string transcriptMessage;
        std::vector<std::string> calls;
    };
    PostProcessingOptions deep;
    deep.deepTranscribe = true;
    // keepTranscript wins over deepTranscribe. The transcript stage still reports that the
    // transcript is made from the saved audio, but the deep stage is not called, so the run fails
    // with the general message and an empty call list.
    PostProcessingOptions kept = deep;
    kept.keepTranscript = true;
    const std::string fromAudio = "This meeting has no transcript yet; it is made from the saved audio.";
    const std::vector<Case> cases{
        {"nothing asked", {}, "skipped", nothingToLabel, "This meeting has no transcript.", {}},
        // The scripted deep stage makes nothing and says why.
        {"deep transcription", deep, "failed", "No speech was heard.", fromAudio, {"deep"}},
        {"deep but keep", kept, "failed", nothingToLabel, fromAudio, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelSession session(recordings().twoTracks());
        removeTranscripts(session);
        Scripts scripts;
        // Set for all three cases although only the second reaches the stage. If another case
        // called it by mistake, both the call list and the final message would differ.
        scripts.deep = DeepTranscriptionStage::Outcome{std::nullopt, std::nullopt, "No speech was heard."};
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        StagesRun run(session, c.options, scripts, diarizer);
        const PostProcessingRecord record = run.run();
        // In each case the record ends after this single stage. The stage itself is "skipped"
        // throughout, while the run's state depends on the request: "skipped" when nothing was
        // asked, "failed" when a deep transcription was asked for and no transcript came of it.
        EXPECT_EQ(StagesRun::lines(record),
                  (std::vector<StageLine>{{"transcript", "skipped", c.transcriptMessage}}));
        EXPECT_EQ(record.state.rawValue, c.state);
        EXPECT_EQ(record.message, c.message);
        EXPECT_EQ(record.runID, std::nullopt);
        EXPECT_EQ(scripts.calls, c.calls);
        // This loop passes when the deep stage was not called, so it relies on the comparison of
        // calls just above to prove that the call took place.
        for (const auto& given : scripts.deepGiven) EXPECT_EQ(given, std::nullopt);
        EXPECT_TRUE(diarizer->tracks.empty());
        EXPECT_FALSE(transcriptFilesWritten(session));
    }
}

// Damaged JSON is told apart from a missing transcript: the stage is failed, not skipped, and the
// run ends before the repair step. The run's message is a fixed prefix followed by the stage's own
// message, whose wording comes from the reader and is not pinned here.
TEST_F(MeetingPostProcessorStages, AnUnreadableTranscriptFailsTheRun) {
    LabelSession session(recordings().twoTracks());
    AtomicFile::write("{ not a transcript", session.session() / "transcripts" / "R1.json", 0600,
                      testsupport::testEnv());
    Scripts scripts;
    StagesRun run(session, {}, scripts);
    const PostProcessingRecord record = run.run();
    ASSERT_EQ(StagesRun::names(record), (std::vector<std::string>{"transcript"}));
    EXPECT_EQ(record.stages[0].result, StageResult::failed);
    EXPECT_EQ(record.state, PostProcessingState::failed);
    ASSERT_TRUE(record.message);
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this prefix.
    EXPECT_EQ(record.message->rfind("Cannot read the transcript: ", 0), 0U) << *record.message;
    EXPECT_EQ("Cannot read the transcript: " + record.stages[0].message.value_or(""), *record.message);
    EXPECT_TRUE(scripts.calls.empty());
    EXPECT_FALSE(transcriptFilesWritten(session));
}

// Two different causes must lead to the same ending. The transcript itself is good, so its stage
// succeeds and the run is partial, not failed. The exports are skipped along with the labelling,
// and no run ID is recorded. A repair error gets an explanatory prefix, while the word-fix problem
// is used word for word.
TEST_F(MeetingPostProcessorStages, UnpublishedReviewLabelsOrAnIncompleteHeadSkipTheRestAndEndPartial) {
    const std::string reviewMessage =
        "Words edited in Review were saved, but their speaker labels could not be published: The speaker labels "
        "changed.";
    const std::string headMessage = "The fixed words were saved without their labels.";
    for (const bool review : {true, false}) {
        SCOPED_TRACE(review ? "review repair" : "incomplete head");
        LabelSession session(recordings().twoTracks());
        Scripts scripts;
        if (review) {
            scripts.repairFailure = AurenError::io("The speaker labels changed.");
        } else {
            scripts.wordFixProblem = headMessage;
            // This flag is what stops the sequence. With the problem text alone the run would go
            // on to label the speakers and write the exports.
            scripts.wordFixHeadIncomplete = true;
        }
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        StagesRun run(session, {}, scripts, diarizer);
        const PostProcessingRecord record = run.run();
        const std::string message = review ? reviewMessage : headMessage;
        EXPECT_EQ(StagesRun::lines(record), (std::vector<StageLine>{{"transcript", "succeeded", std::nullopt},
                                                                   {"render", "skipped", message},
                                                                   {"diarize", "skipped", message},
                                                                   {"align", "skipped", message},
                                                                   {"export", "skipped", message}}));
        EXPECT_EQ(record.state, PostProcessingState::partial);
        EXPECT_EQ(record.message, message);
        EXPECT_EQ(record.runID, std::nullopt);
        EXPECT_TRUE(diarizer->tracks.empty());
        EXPECT_FALSE(transcriptFilesWritten(session));
    }
}

// ---- keeping or labelling the speakers ------------------------------------------

TEST_F(MeetingPostProcessorStages, AnUnchangedTranscriptKeepsAUsableHeadWhenATranscriptStepWasAsked) {
    LabelSession session(recordings().labelled());
    const std::string runID = session.headRunID().value();
    PostProcessingOptions options;
    // These two options together ask for a transcript step and also forbid it. The word fixes do
    // not run, the transcript stays as it was, and the existing labels are kept. Later tests use
    // the same pair to reach the live hints and exports without labelling again.
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    StagesRun run(session, options, scripts, diarizer);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair"}));  // no word fix under keepTranscript
    const std::vector<StageLine> lines = StagesRun::lines(record);
    // Must stop the test when it fails, because the range of four lines and back() below need that
    // many entries. Five is the four compared lines plus the export; further lines in between are
    // allowed.
    ASSERT_GE(lines.size(), 5U);
    EXPECT_EQ(std::vector<StageLine>(lines.begin(), lines.begin() + 4),
              (std::vector<StageLine>{{"transcript", "succeeded", std::nullopt},
                                      {"render", "skipped", unchangedKeep},
                                      {"diarize", "skipped", unchangedKeep},
                                      {"align", "skipped", unchangedKeep}}));
    EXPECT_EQ(lines.back().stage, "export");
    EXPECT_TRUE(diarizer->tracks.empty());
    EXPECT_EQ(record.runID, runID);
    ASSERT_TRUE(record.message);
    EXPECT_NE(record.message->find(unchangedKeep), std::string::npos) << *record.message;
    EXPECT_EQ(record.transcriptID, "R1");
    EXPECT_TRUE(transcriptFilesWritten(session));
}

// The counterpart of the test above: the transcript is just as unchanged, but with empty options
// that is no reason to keep the labels. The diarizer runs, a new run ID is made, and the head
// moves to it. The language and word-fix steps are still called, the deep stage is not.
TEST_F(MeetingPostProcessorStages, WithNothingAskedTheSpeakersAreLabelledAgain) {
    LabelSession session(recordings().labelled());
    const std::string first = session.headRunID().value();
    Scripts scripts;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    StagesRun run(session, {}, scripts, diarizer);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair", "languages", "wordFixes"}));
    EXPECT_FALSE(diarizer->tracks.empty());
    const std::vector<std::string> names = StagesRun::names(record);
    EXPECT_EQ(names.front(), "transcript");
    EXPECT_NE(std::find(names.begin(), names.end(), "diarize"), names.end());
    EXPECT_EQ(names.back(), "export");
    ASSERT_TRUE(record.runID);
    EXPECT_NE(*record.runID, first);
    EXPECT_EQ(record.runID, session.headRunID());
}

// ---- the final record -------------------------------------------------------------

TEST_F(MeetingPostProcessorStages, ProblemsJoinInTheirFixedOrderFollowedByTheSpeakerMessage) {
    LabelSession session(recordings().twoTracks());
    Scripts scripts;
    // This outcome loses the transcript and reports a problem, yet the run continues, because the
    // deep stage supplies a transcript again.
    scripts.language = LanguageStage::Outcome{std::nullopt, std::nullopt, "Language problem."};
    // Carries both a note and a problem. The expected message below holds the problem but not
    // "Deep note.", so notes give way once there are problems.
    scripts.deep = DeepTranscriptionStage::Outcome{session.transcript, "Deep note.", "Deep problem."};
    scripts.wordFixProblem = "Word fix problem.";
    PostProcessingOptions options;
    options.deepTranscribe = true;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair", "languages", "deep", "wordFixes"}));
    EXPECT_EQ(record.state, PostProcessingState::partial);
    // The labelling had no problem, so its message follows the problems.
    EXPECT_EQ(record.message, "Language problem. Deep problem. Word fix problem. Labelled 3 speakers in 3 turns.");
    EXPECT_EQ(StagesRun::names(record).back(), "export");
}

// Asking for languages counts as asking for a transcript step. The scripted stage returns the same
// transcript, so the labels are kept, and its note comes before the speaker message with one space
// between them.
TEST_F(MeetingPostProcessorStages, NotesJoinInOrderWhenNothingWentWrong) {
    LabelSession session(recordings().labelled());
    Scripts scripts;
    scripts.language = LanguageStage::Outcome{session.transcript, "Transcribed in German.", std::nullopt};
    PostProcessingOptions options;
    options.languages = std::vector<std::string>{"de"};
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.message, "Transcribed in German. " + unchangedKeep);
}

// Damaged live hints do not end the run: the labels are kept, the exports are still written last,
// and the state drops to partial. Only the start and end of the message are checked, since the
// text between them is the reader's own description of the error.
TEST_F(MeetingPostProcessorStages, UnreadableLiveHintsUnderAKeptTranscriptMakeTheRunPartial) {
    LabelSession session(recordings().labelled());
    AtomicFile::write("{ damaged", session.session() / "live-hints.json", 0600, testsupport::testEnv());
    PostProcessingOptions options;
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(record.state, PostProcessingState::partial);
    ASSERT_TRUE(record.message);
    const std::string prefix = "Live corrections could not be read: ";
    EXPECT_EQ(record.message->rfind(prefix, 0), 0U) << *record.message;
    EXPECT_EQ(record.message->substr(record.message->size() - unchangedKeep.size()), unchangedKeep);
    EXPECT_EQ(StagesRun::names(record).back(), "export");
}

// Another writer of the speaker labels that, the first `rounds` times the run
// finds the speaker lock busy (waiting through env()), moves the head to a
// new run before letting the lock go. It holds the lock from the start; while rounds remain, it takes
// its next holding on a fresh lock file put in the place of the old one
// before letting the old one go, so that the run's next attempt finds the
// lock busy again without a race.
class RivalLabelWriter {
public:
    // hold() is called in the body, once the members it uses exist. The lock is therefore already
    // taken when the constructor returns, before the run under test starts.
    RivalLabelWriter(const LabelSession& session, int rounds)
        : session_(session), folder_(SessionLockFile::openSessionFolder(session.session(), testsupport::testEnv())), rounds_(rounds),
          contention_([this] { moveHead(); }) {
        hold();
    }
    // The run under test must use this environment. Its waits on the busy lock are what trigger
    // moveHead(); with the ordinary one the head would not move.
    const SystemEnv& env() const { return contention_.env(); }
    RivalLabelWriter(const RivalLabelWriter&) = delete;
    RivalLabelWriter& operator=(const RivalLabelWriter&) = delete;
    ~RivalLabelWriter() { SessionLockFile::unlockAndClose(std::move(held_), testsupport::testEnv()); }

    int moves() const { return moves_; }

private:
    // The order matters. The new file is locked under another name, renamed over .speakers.lock,
    // and only then is the old file unlocked. A lock belongs to the opened file and not to its
    // name, so whoever opens the path next meets a file that is already locked. Unlocking first
    // would leave a gap in which the run could take the lock.
    void hold() {
        std::optional<UniqueFD> fresh =
            SessionLockFile::acquire(".speakers.next", folder_.get(), std::chrono::nanoseconds{0},
                                     testsupport::testEnv());
        if (!fresh) throw std::runtime_error("the fresh lock file is busy");
        fs::rename(session_.session() / ".speakers.next", session_.session() / ".speakers.lock");
        UniqueFD previous = std::move(held_);
        held_ = std::move(*fresh);
        SessionLockFile::unlockAndClose(std::move(previous), testsupport::testEnv());
    }
    // Copies the current head's run under a new ID, so the labels stay the same while the head's
    // identity changes. The run is written before the head, so the head does not name a run that
    // is not there yet.
    void moveHead() {
        ++moves_;
        DiarizationRun run = SessionSpeakerStore::readRun(session_.headRunID().value(), session_.session(),
                                                          testsupport::testEnv());
        run.id = "moved-" + std::to_string(moves_);
        SessionSpeakerStore::writeRun(run, session_.session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, LabelSession::labelledMade()}, session_.session(),
                                       testsupport::testEnv());
        // With two rounds, the first move gives 1 < 2 and the lock is taken again on a fresh file.
        // The second gives 2 < 2, which is false, so the lock is released and the run can go
        // through.
        if (moves_ < rounds_) {
            hold();
        } else {
            SessionLockFile::unlockAndClose(std::move(held_), testsupport::testEnv());
        }
    }

    const LabelSession& session_;
    UniqueFD folder_;
    UniqueFD held_;
    int rounds_;
    // Counts the finished moves and also numbers the run IDs, so after three moves the head is
    // "moved-3".
    int moves_ = 0;
    // Declared last, so it is built after the fields its callback touches and destroyed before
    // them.
    testsupport::LockContention contention_;
};

TEST_F(MeetingPostProcessorStages, LiveSpeakerNamesAreTriedThreeTimesOnLabelsThatKeepChanging) {
    const std::string stale =
        "Live speaker names could not be saved: Speaker labels changed since this view was loaded; reload.";
    struct Case {
        int changes;  // times the labels change while the names are being saved
        std::string state;
        std::string message;
        std::size_t liveEdits;
    };
    // One change spoils the first try and the second saves the name; two changes leave the third
    // try to succeed. Three changes spoil all three tries: the name is given up, no live edit is
    // stored, and the run is partial with the problem placed before the speaker message.
    const std::vector<Case> cases{
        {1, "succeeded", unchangedKeep + " Applied 1 live speaker name.", 1},
        {2, "succeeded", unchangedKeep + " Applied 1 live speaker name.", 1},
        // The problem, then the speaker message.
        {3, "partial", stale + " " + unchangedKeep, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes);
        LabelSession session(recordings().labelled());
        const std::string kept = session.headRunID().value();
        LiveHintStore::append(testsupport::speakerHint("n1", "Ada", "m1"), session.session(), testsupport::testEnv());
        PostProcessingOptions options;
        options.keepTranscript = true;
        options.fixWords = true;
        Scripts scripts;
        StagesRun run(session, options, scripts);
        std::optional<PostProcessingRecord> record;
        {
            // The rival is made after the session and run are set up, so their preparation does
            // not meet the busy lock, and before run(), so the first attempt does. The block ends
            // before the edits are read below, which releases anything still held.
            RivalLabelWriter rival(session, c.changes);
            run.processor().env = rival.env();
            record = run.run();
            EXPECT_EQ(rival.moves(), c.changes);
        }
        EXPECT_EQ(record->state.rawValue, c.state);
        EXPECT_EQ(record->message, c.message);
        // The record names the run whose labels were kept, even though the rival has since moved
        // the head on to another ID.
        EXPECT_EQ(record->runID, kept);
        EXPECT_EQ(session.headRunID(), "moved-" + std::to_string(c.changes));
        std::size_t live = 0;
        // Edits are counted by source, so an edit from elsewhere would not be mistaken for a saved
        // live name.
        for (const SpeakerEdit& edit : SessionSpeakerStore::readEdits(session.session(),
                                                                      testsupport::testEnv()).edits) {
            live += edit.source == "live" ? 1 : 0;
        }
        EXPECT_EQ(live, c.liveEdits);
        ASSERT_FALSE(record->stages.empty());
        EXPECT_EQ(record->stages.back().stage, PostProcessingStage::exportFiles);
        EXPECT_EQ(record->stages.back().result, StageResult::succeeded);
    }
}

// ---- screen text --------------------------------------------------------------------

TEST_F(MeetingPostProcessorStages, ScreenTextThatFailsIsOneLogLineUnlessTheRunWasStopped) {
    const std::string line = "Optional screen OCR did not complete; transcript processing continues";
    struct Case {
        const char* name;
        bool damagedContext;  // screen/context.json cannot be read
        bool stopsTheRun;     // the recogniser stops the run before it fails
        int recognised;
    };
    const std::vector<Case> cases{
        {"the recogniser fails", false, false, 1},
        {"the screen context is damaged", true, false, 0},
        {"the run is stopped, then the recogniser fails", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelSession session(recordings().labelled());
        // A single small keyframe is stored, so the recogniser has one image to read and the
        // expected call count is 1, or 0 when the context cannot be read.
        testsupport::storeScreenKeyframes(session.session(), session.manifest.id,
                                          {ScreenFrameEncoding::jpeg(ScreenImage::black(16, 16))});
        // Written after the keyframes are stored, because storing them afterwards could replace
        // the damaged file with a good one.
        if (c.damagedContext) AtomicFile::write("{ damaged", ScreenContextStore::manifest(session.session()), 0600,
                                                testsupport::testEnv());
        PostProcessingOptions options;
        options.keepTranscript = true;
        options.fixWords = true;
        Scripts scripts;
        StagesRun run(session, options, scripts);
        std::stop_source stopper;
        std::atomic<int> recognised{0};
        // The recogniser runs on a worker, which may go on after a stop
        // returned the run: the stop source is its own copy, and the workers
        // are joined before the session folder is removed.
        run.processor().screenOCR = [&recognised, stopper, stops = c.stopsTheRun](
                                        const ScreenImage&, const std::vector<std::string>&)
            -> std::vector<ScreenTextLine> {
            // Counted before the stop is requested. The run may return as soon as it sees the
            // stop, and the count must be 1 by then.
            ++recognised;
            if (stops) stopper.request_stop();
            throw AurenError::io("The text recogniser cannot run.");
        };
        // Declared after the session and the counter, so it is destroyed before them. The scope
        // object on the next line goes first of all, while the pool still exists.
        WorkerPool workers(2, "stages-ocr");
        const WorkerPool::ProcessScope usingWorkers(workers);
        LogCapture logs;
        if (c.stopsTheRun) {
            // The stop has to win over the recogniser's error. The journal is still empty because
            // the screen text is handled before the transcript stage is recorded.
            EXPECT_THROW(run.run(stopper.get_token()), CancellationError);
            EXPECT_TRUE(run.journalRecord().stages.empty()) << "nothing after the screen text ran";
        } else {
            const PostProcessingRecord record = run.run();
            EXPECT_EQ(record.state, PostProcessingState::succeeded);
            ASSERT_FALSE(record.stages.empty());
            EXPECT_EQ(record.stages.front().stage, PostProcessingStage::transcript);
            EXPECT_EQ(record.stages.back().stage, PostProcessingStage::exportFiles);
        }
        EXPECT_EQ(recognised, c.recognised);
        const std::vector<std::string> lines = logs.messages("postprocess");
        // Exactly one line is expected for an ordinary failure, which rules out both silence and
        // repeats. A stopped run logs none, since its end is a cancellation and not a failed
        // recognition.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.stopsTheRun ? 0 : 1);
    }
}

// ---- export files -------------------------------------------------------------------

TEST_F(MeetingPostProcessorStages, HandEditedExportFilesMovedAsideAreCounted) {
    struct Case {
        std::vector<std::string> edited;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"transcript.txt"}, "Moved 1 edited transcript file aside."},
        {{"transcript.txt", "transcript.md"}, "Moved 2 edited transcript files aside."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited.size());
        LabelSession session(recordings().labelled());
        // The exporter's own files have to exist first. The writes below then replace the chosen
        // ones, so the run finds contents that differ from what was exported.
        SessionExports::regenerate(session.session(), {}, true, {.summaries = {}, .env = testsupport::testEnv()});
        for (const std::string& name : c.edited) {
            AtomicFile::write("edited by hand\n", SessionPaths::exports(session.session()) / name, 0600,
                              testsupport::testEnv());
        }
        PostProcessingOptions options;
        options.keepTranscript = true;
        options.fixWords = true;
        Scripts scripts;
        StagesRun run(session, options, scripts);
        const PostProcessingRecord record = run.run();
        ASSERT_FALSE(record.stages.empty());
        EXPECT_EQ(record.stages.back().stage, PostProcessingStage::exportFiles);
        EXPECT_EQ(record.stages.back().result, StageResult::succeeded);
        // The count is reported on the export stage, which still succeeds. With no edited file
        // there is no message at all, rather than one that counts zero.
        EXPECT_EQ(record.stages.back().message, c.message);
    }
}

// A failed export fails the whole run, even though the transcript and labels are fine. The record
// still carries the kept run ID, so the valid labels can be found from it.
TEST_F(MeetingPostProcessorStages, ExportFilesThatCannotBeWrittenFailTheRunButKeepTheRunID) {
    LabelSession session(recordings().labelled());
    const std::string runID = session.headRunID().value();
    // The folder must go before a plain file can take its name. With a file at that path, no
    // export can be created beneath it.
    fs::remove_all(SessionPaths::exports(session.session()));
    AtomicFile::write("not a folder", SessionPaths::exports(session.session()), 0600, testsupport::testEnv());
    PostProcessingOptions options;
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    ASSERT_FALSE(record.stages.empty());
    EXPECT_EQ(record.stages.back().stage, PostProcessingStage::exportFiles);
    EXPECT_EQ(record.stages.back().result, StageResult::failed);
    EXPECT_EQ(record.state, PostProcessingState::failed);
    ASSERT_TRUE(record.message);
    EXPECT_EQ(*record.message, "Cannot write the transcript files: " + record.stages.back().message.value_or(""));
    EXPECT_EQ(record.runID, runID);
}

// A stop that arrives once the exports have begun does not cut them short: the files are finished,
// the stage is recorded as succeeded, and only then does the run throw. The speaker head is left
// as it was.
TEST_F(MeetingPostProcessorStages, AStopWhileTheExportFilesAreWrittenKeepsThemAndThrows) {
    LabelSession session(recordings().labelled());
    const std::string runID = session.headRunID().value();
    Scripts scripts;
    scripts.wordFixLabelsPreserved = true;  // labels published by the word fixes: no check before the exports
    std::stop_source stopper;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    // The progress report for the export stage is used as the trigger, which places the stop
    // inside that stage without any timing.
    StagesRun run(session, {}, scripts, diarizer, [&](const PostProcessingProgress& report) {
        if (report.stage == PostProcessingStage::exportFiles) stopper.request_stop();
    });
    EXPECT_THROW(run.run(stopper.get_token()), CancellationError);
    EXPECT_TRUE(transcriptFilesWritten(session));
    EXPECT_TRUE(diarizer->tracks.empty());
    const PostProcessingRecord journal = run.journalRecord();
    const std::string kept = "Kept the speaker labels on the fixed words.";
    const std::vector<StageLine> lines = StagesRun::lines(journal);
    // Guards lines[1] and back() below: the test ends here if the journal holds fewer entries.
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[1], (StageLine{"render", "skipped", kept}));
    EXPECT_EQ(lines.back().stage, "export");
    EXPECT_EQ(lines.back().result, "succeeded");
    EXPECT_EQ(session.headRunID(), runID);
}

}  // namespace MeetingPostProcessorStagesTests
}  // namespace auren
