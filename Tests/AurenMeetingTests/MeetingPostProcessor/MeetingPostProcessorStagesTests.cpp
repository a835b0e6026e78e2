/*
 * Runs the post-processor's stage sequence on a session folder and checks the record it returns,
 * the order of the stage calls, the journal and the files left on disk. A test fills a Scripts,
 * builds a StagesRun over a LabelSession and calls run(). The replaced stage functions take their
 * answers from that Scripts and write their calls back into it, so it is both input and evidence.
 * What the session folder holds, such as earlier labels, damaged files or hand edits, has to be in
 * place before run(), because the sequence reads it from there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/PostProcessing/SessionExports.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "MeetingPostProcessor/SpeakerLabellingFixtures.hpp"

namespace auren {
namespace MeetingPostProcessorStagesTests {

namespace fs = std::filesystem;
using testsupport::LabelSession;
using testsupport::ScriptedDiarizer;
using testsupport::StageLine;

// Both sentences are compared word for word. The second one appears as a stage message and also as
// the end of the whole record's message.
const std::string nothingToLabel = "This meeting has no transcript, so there is nothing to label.";
const std::string unchangedKeep = "The transcript did not change, so the speaker labels were kept.";

// What the scripted transcript stages give back and what they were handed.
struct Scripts {
    // An outcome holds the transcript, then a note, then a problem. The tests expect notes and
    // problems to end up in the record's message in different ways.
    std::optional<LanguageStage::Outcome> language;  // none: the request's transcript, nothing to say
    // Unset means the same as for the languages: the transcript passes through with no note and no
    // problem.
    std::optional<DeepTranscriptionStage::Outcome> deep;
    std::optional<std::string> wordFixProblem;
    bool wordFixHeadIncomplete = false;
    bool wordFixLabelsPreserved = false;
    // When set, the repair step throws this error instead of returning.
    std::optional<AurenError> repairFailure;

    // The names of the scripted functions in the order they ran. A step that was held back leaves
    // no entry, which is how the tests tell "not called" from "called without effect".
    std::vector<std::string> calls;
    // One entry for each deep call. An empty entry means the stage ran without a transcript, while
    // an empty vector means it did not run.
    std::vector<std::optional<Transcript>> deepGiven;
};

// One run of the sequence on a labelled-session fixture with scripted
// transcript stages and diarizer, and the real readers, publisher, live
// hints and exports.
class StagesRun {
public:
    // The session is kept by reference and the scripts by pointer, so both must outlive the run.
    // Tests that look at the diarizer afterwards pass their own, since the default one can't be
    // reached from outside. The lease is asked for with no waiting time, and the free space is the
    // largest 64-bit value, so disk space is no factor in these tests.
    StagesRun(const LabelSession& session, PostProcessingOptions options, Scripts& scripts,
              std::shared_ptr<ScriptedDiarizer> diarizer = std::make_shared<ScriptedDiarizer>(),
              ProcessingJournal::Forward forward = [](const PostProcessingProgress&) {})
        : session_(session),
          journal_(std::make_shared<ProcessingJournal>(session.session(), firstLabellingRecord(session),
                                                       std::move(forward))),
          lease_(SessionArchive::acquireProcessingLease(session.session(), std::chrono::nanoseconds{0})),
          processor_(VoiceSampleSource::none(), std::move(diarizer), std::move(options),
                     std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()), nullptr,
                     LanguageDetectionDependencies{}, WordFixDependencies::none(),
                     DeepTranscriptionDependencies::none()) {
        // Begun here and not in run(), so one StagesRun stands for one run of the sequence.
        journal_->begin();
        // The lambdas copy this pointer and look at the scripts when they are called, so their
        // entries land in the test's own object.
        Scripts* s = &scripts;
        // The scripted functions ignore the recorder they are given. That is why the expected
        // stage lists below have no lines for languages, deep transcription or word fixes.
        processor_.stageFunctions.languages = [s](const LanguageStage::Request& request,
                                                  const LanguageDetectionDependencies&, StageRecorder&,
                                                  std::stop_token) {
            s->calls.push_back("languages");
            return s->language.value_or(LanguageStage::Outcome{request.transcript, std::nullopt, std::nullopt});
        };
        processor_.stageFunctions.deepTranscription = [s](const DeepTranscriptionStage::Request& request,
                                                          const DeepTranscriptionDependencies&, StageRecorder&,
                                                          std::stop_token) {
            s->calls.push_back("deep");
            // Recorded before the answer is chosen, so a call without a transcript is kept as
            // well.
            s->deepGiven.push_back(request.transcript);
            return s->deep.value_or(DeepTranscriptionStage::Outcome{request.transcript, std::nullopt, std::nullopt});
        };
        // Hands the transcript on unchanged in every case. Only the problem and the two flags can
        // be scripted, so a change in the words has to come from the language or deep outcome.
        processor_.stageFunctions.wordFixes = [s](const WordFixStage::Request& request, const WordFixDependencies&,
                                                  StageRecorder&, std::stop_token) {
            s->calls.push_back("wordFixes");
            WordFixStage::Outcome outcome{request.transcript};
            outcome.problem = s->wordFixProblem;
            outcome.speakerHeadIncomplete = s->wordFixHeadIncomplete;
            outcome.labelsPreserved = s->wordFixLabelsPreserved;
            return outcome;
        };
        // Returning false lets the sequence go on to the next steps. The scripted error is thrown
        // as a copy, so the script keeps its own.
        processor_.stageFunctions.repairPendingHead = [s](const fs::path&, const Transcript&, ProcessingLease&, Date,
                                                          std::stop_token) {
            s->calls.push_back("repair");
            if (s->repairFailure) throw *s->repairFailure;
            return false;
        };
    }

    // A default stop token has no stop source behind it and so never asks for a stop. Only the
    // test about stopping passes a real one.
    PostProcessingRecord run(std::stop_token stop = {}) {
        return processor_.stages(session_.session(), session_.manifest, journal_, lease_, stop);
    }

    // Turns the stages into plain text values, so that a test can compare a whole list, with
    // order, results and messages, in a single check.
    static std::vector<StageLine> lines(const PostProcessingRecord& record) {
        std::vector<StageLine> result;
        for (const StageOutcome& outcome : record.stages) {
            result.push_back({outcome.stage.rawValue, outcome.result.rawValue, outcome.message});
        }
        return result;
    }
    // For tests where the messages differ from run to run or do not matter.
    static std::vector<std::string> names(const PostProcessingRecord& record) {
        std::vector<std::string> result;
        for (const StageOutcome& outcome : record.stages) result.push_back(outcome.stage.rawValue);
        return result;
    }
    // The only way to see the stages when run() throws, as there is no returned record then.
    PostProcessingRecord journalRecord() const { return journal_->currentRecord(); }

private:
    // A reference, not a copy: declare the LabelSession before the StagesRun in a test, so that it
    // is destroyed after it.
    const LabelSession& session_;
    std::shared_ptr<ProcessingJournal> journal_;
    // Held as long as this object lives, not just during run().
    std::shared_ptr<ProcessingLease> lease_;
    MeetingPostProcessor processor_;
};

// Looks at transcript.md alone, as a sign that the export stage wrote its files.
bool transcriptFilesWritten(const LabelSession& session) {
    return fs::exists(SessionPaths::exports(session.session()) / "transcript.md");
}

// Takes away the whole folder, but not the manifest the fixture already holds in memory.
// remove_all does not fail if the folder is already gone.
void removeTranscripts(const LabelSession& session) {
    fs::remove_all(session.session() / "transcripts");
}

// ---- early stops --------------------------------------------------------------

TEST(MeetingPostProcessorStages, AMeetingWithoutTranscriptStopsOrHandsTheDeepStageNothing) {
    // Asking for a deep transcription turns the ending from "skipped" into "failed" when no
    // transcript comes out of it. With keepTranscript the deep stage is not even called, yet the
    // run still counts as failed.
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
    // Copied after deepTranscribe was set, so this case has both flags on.
    PostProcessingOptions kept = deep;
    kept.keepTranscript = true;
    // The stage message follows deepTranscribe alone: the case that also keeps the transcript
    // expects the same sentence.
    const std::string fromAudio = "This meeting has no transcript yet; it is made from the saved audio.";
    const std::vector<Case> cases{
        {"nothing asked", {}, "skipped", nothingToLabel, "This meeting has no transcript.", {}},
        // The scripted deep stage makes nothing and says why.
        {"deep transcription", deep, "failed", "No speech was heard.", fromAudio, {"deep"}},
        {"deep but keep", kept, "failed", nothingToLabel, fromAudio, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelSession session;
        // Must come before the run, as the fixture starts out with a transcript.
        removeTranscripts(session);
        Scripts scripts;
        // Scripted in all three cases, but used only in the one where the deep stage is called.
        scripts.deep = DeepTranscriptionStage::Outcome{std::nullopt, std::nullopt, "No speech was heard."};
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        StagesRun run(session, c.options, scripts, diarizer);
        const PostProcessingRecord record = run.run();
        // The transcript stage is "skipped" even where the run as a whole fails, and no later
        // stage is recorded, not even as skipped.
        EXPECT_EQ(StagesRun::lines(record),
                  (std::vector<StageLine>{{"transcript", "skipped", c.transcriptMessage}}));
        EXPECT_EQ(record.state.rawValue, c.state);
        EXPECT_EQ(record.message, c.message);
        EXPECT_EQ(record.runID, std::nullopt);
        // Without a transcript, the repair, the languages and the word fixes are not reached
        // either.
        EXPECT_EQ(scripts.calls, c.calls);
        // This holds trivially when the deep stage was not called; the check of the calls above
        // covers that case.
        for (const auto& given : scripts.deepGiven) EXPECT_EQ(given, std::nullopt);
        EXPECT_TRUE(diarizer->tracks.empty());
        EXPECT_FALSE(transcriptFilesWritten(session));
    }
}

TEST(MeetingPostProcessorStages, AnUnreadableTranscriptFailsTheRun) {
    LabelSession session;
    // Overwrites the fixture's own transcript, R1, so the file is there but cannot be parsed. That
    // ends in a failure, unlike a missing transcript with nothing asked, which ends in "skipped".
    AtomicFile::write("{ not a transcript", session.session() / "transcripts" / "R1.json", 0600);
    Scripts scripts;
    StagesRun run(session, {}, scripts);
    const PostProcessingRecord record = run.run();
    // Has to stop the test when it fails, because stages[0] is read next.
    ASSERT_EQ(StagesRun::names(record), (std::vector<std::string>{"transcript"}));
    EXPECT_EQ(record.stages[0].result, StageResult::failed);
    EXPECT_EQ(record.state, PostProcessingState::failed);
    ASSERT_TRUE(record.message);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(record.message->rfind("Cannot read the transcript: ", 0), 0U) << *record.message;
    // The stage carries the bare reason and the record puts the prefix in front of it. A missing
    // stage message becomes an empty string and shows up as a mismatch.
    EXPECT_EQ("Cannot read the transcript: " + record.stages[0].message.value_or(""), *record.message);
    EXPECT_TRUE(scripts.calls.empty());
    EXPECT_FALSE(transcriptFilesWritten(session));
}

// Two different causes end alike: the transcript counts as read, the four later stages are skipped
// with one shared message, and nothing is diarized or exported.
TEST(MeetingPostProcessorStages, UnpublishedReviewLabelsOrAnIncompleteHeadSkipTheRestAndEndPartial) {
    const std::string reviewMessage =
        "Words edited in Review were saved, but their speaker labels could not be published: The speaker labels "
        "changed.";
    const std::string headMessage = "The fixed words were saved without their labels.";
    for (const bool review : {true, false}) {
        SCOPED_TRACE(review ? "review repair" : "incomplete head");
        LabelSession session;
        Scripts scripts;
        if (review) {
            // The error's text becomes the end of the expected review message, after the sentence
            // about the words edited in Review.
            scripts.repairFailure = AurenError::io("The speaker labels changed.");
        } else {
            scripts.wordFixProblem = headMessage;
            // The flag is set along with the problem. A word fix problem on its own does not stop
            // the run, as the test of joined problems below shows.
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

TEST(MeetingPostProcessorStages, AnUnchangedTranscriptKeepsAUsableHeadWhenATranscriptStepWasAsked) {
    // Both options matter here: fixWords asks for a transcript step, and keepTranscript makes sure
    // the words stay the same. The labels from labelOnce() still fit then, so the run reuses them.
    LabelSession session;
    const std::string runID = session.labelOnce();
    PostProcessingOptions options;
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    StagesRun run(session, options, scripts, diarizer);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair"}));  // no word fix under keepTranscript
    const std::vector<StageLine> lines = StagesRun::lines(record);
    // Makes sure that begin() + 4 is within the list and that back() is a line after the first
    // four.
    ASSERT_GE(lines.size(), 5U);
    // Only the first four lines and the last one are fixed; what stands between them is left open.
    EXPECT_EQ(std::vector<StageLine>(lines.begin(), lines.begin() + 4),
              (std::vector<StageLine>{{"transcript", "succeeded", std::nullopt},
                                      {"render", "skipped", unchangedKeep},
                                      {"diarize", "skipped", unchangedKeep},
                                      {"align", "skipped", unchangedKeep}}));
    EXPECT_EQ(lines.back().stage, "export");
    EXPECT_TRUE(diarizer->tracks.empty());
    // The kept labels are reported under the ID of the run that made them, not under a new one.
    EXPECT_EQ(record.runID, runID);
    ASSERT_TRUE(record.message);
    EXPECT_NE(record.message->find(unchangedKeep), std::string::npos) << *record.message;
    EXPECT_EQ(record.transcriptID, "R1");
    EXPECT_TRUE(transcriptFilesWritten(session));
}

// The counterpart of the test before: there are usable labels here too, but with no transcript
// step asked for, the run is taken as a request to label again.
TEST(MeetingPostProcessorStages, WithNothingAskedTheSpeakersAreLabelledAgain) {
    LabelSession session;
    const std::string first = session.labelOnce();
    Scripts scripts;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    StagesRun run(session, {}, scripts, diarizer);
    const PostProcessingRecord record = run.run();
    // The languages and the word fixes are called even with default options; the deep stage is
    // not.
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair", "languages", "wordFixes"}));
    EXPECT_FALSE(diarizer->tracks.empty());
    const std::vector<std::string> names = StagesRun::names(record);
    EXPECT_EQ(names.front(), "transcript");
    EXPECT_NE(std::find(names.begin(), names.end(), "diarize"), names.end());
    EXPECT_EQ(names.back(), "export");
    ASSERT_TRUE(record.runID);
    // A new run ID, and the check below makes sure that the session's head now names it.
    EXPECT_NE(*record.runID, first);
    EXPECT_EQ(record.runID, session.headRunID());
}

// ---- the final record -------------------------------------------------------------

TEST(MeetingPostProcessorStages, ProblemsJoinInTheirFixedOrderFollowedByTheSpeakerMessage) {
    LabelSession session;
    Scripts scripts;
    // This outcome has no transcript, yet the sequence still goes on to the deep stage, which
    // supplies one.
    scripts.language = LanguageStage::Outcome{std::nullopt, std::nullopt, "Language problem."};
    // Has a note as well as a problem. The expected message below holds the problem and not the
    // note.
    scripts.deep = DeepTranscriptionStage::Outcome{session.transcript, "Deep note.", "Deep problem."};
    scripts.wordFixProblem = "Word fix problem.";
    PostProcessingOptions options;
    options.deepTranscribe = true;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(scripts.calls, (std::vector<std::string>{"repair", "languages", "deep", "wordFixes"}));
    // The labelling and the export went through, but one reported problem is enough to make the
    // run partial.
    EXPECT_EQ(record.state, PostProcessingState::partial);
    // The labelling had no problem, so its message follows the problems.
    EXPECT_EQ(record.message, "Language problem. Deep problem. Word fix problem. Labelled 3 speakers in 3 turns.");
    EXPECT_EQ(StagesRun::names(record).back(), "export");
}

TEST(MeetingPostProcessorStages, NotesJoinInOrderWhenNothingWentWrong) {
    LabelSession session;
    // Gives the run labels to keep; without them it would have to label the speakers.
    session.labelOnce();
    Scripts scripts;
    // Returns the session's own transcript, so the words count as unchanged although the stage has
    // something to say.
    scripts.language = LanguageStage::Outcome{session.transcript, "Transcribed in German.", std::nullopt};
    PostProcessingOptions options;
    // Asking for languages counts as a transcript step, as fixWords does, so the labels are kept
    // and not made again.
    options.languages = std::vector<std::string>{"de"};
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.message, "Transcribed in German. " + unchangedKeep);
}

TEST(MeetingPostProcessorStages, UnreadableLiveHintsUnderAKeptTranscriptMakeTheRunPartial) {
    LabelSession session;
    session.labelOnce();
    // Damages only the live hints. The transcript and the labels stay readable, so the run has all
    // it needs to finish.
    AtomicFile::write("{ damaged", session.session() / "live-hints.json", 0600);
    PostProcessingOptions options;
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    EXPECT_EQ(record.state, PostProcessingState::partial);
    ASSERT_TRUE(record.message);
    const std::string prefix = "Live corrections could not be read: ";
    // The message is the prefix, then the reader's own reason, then the sentence about the kept
    // labels. Only both ends are compared, because the reason's wording belongs to the reader.
    EXPECT_EQ(record.message->rfind(prefix, 0), 0U) << *record.message;
    EXPECT_EQ(record.message->substr(record.message->size() - unchangedKeep.size()), unchangedKeep);
    // A problem with the hints does not hold back the export.
    EXPECT_EQ(StagesRun::names(record).back(), "export");
}

// ---- export files -------------------------------------------------------------------

TEST(MeetingPostProcessorStages, HandEditedExportFilesMovedAsideAreCounted) {
    // No edits give no message, one gives "file" and two give "files".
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
        LabelSession session;
        session.labelOnce();
        // Writes the export files first, so that the text put over them below differs from what
        // the exporter left there and counts as a hand edit.
        SessionExports::regenerate(session.session(), {}, true);
        for (const std::string& name : c.edited) {
            AtomicFile::write("edited by hand\n", SessionPaths::exports(session.session()) / name, 0600);
        }
        PostProcessingOptions options;
        // Keeping transcript and labels leaves the hand edits as the only difference between the
        // cases.
        options.keepTranscript = true;
        options.fixWords = true;
        Scripts scripts;
        StagesRun run(session, options, scripts);
        const PostProcessingRecord record = run.run();
        ASSERT_FALSE(record.stages.empty());
        EXPECT_EQ(record.stages.back().stage, PostProcessingStage::exportFiles);
        EXPECT_EQ(record.stages.back().result, StageResult::succeeded);
        EXPECT_EQ(record.stages.back().message, c.message);
    }
}

TEST(MeetingPostProcessorStages, ExportFilesThatCannotBeWrittenFailTheRunButKeepTheRunID) {
    LabelSession session;
    const std::string runID = session.labelOnce();
    // Puts a plain file where the exports folder belongs, so no file can be created beneath that
    // path. The folder has to go first, or the write would meet a directory.
    fs::remove_all(SessionPaths::exports(session.session()));
    AtomicFile::write("not a folder", SessionPaths::exports(session.session()), 0600);
    PostProcessingOptions options;
    options.keepTranscript = true;
    options.fixWords = true;
    Scripts scripts;
    StagesRun run(session, options, scripts);
    const PostProcessingRecord record = run.run();
    ASSERT_FALSE(record.stages.empty());
    EXPECT_EQ(record.stages.back().stage, PostProcessingStage::exportFiles);
    EXPECT_EQ(record.stages.back().result, StageResult::failed);
    // Failing to write the exports fails the whole run, while problems in the earlier transcript
    // steps only make it partial.
    EXPECT_EQ(record.state, PostProcessingState::failed);
    ASSERT_TRUE(record.message);
    EXPECT_EQ(*record.message, "Cannot write the transcript files: " + record.stages.back().message.value_or(""));
    // The labels are still valid without the export files, so the record goes on naming their run.
    EXPECT_EQ(record.runID, runID);
}

TEST(MeetingPostProcessorStages, AStopWhileTheExportFilesAreWrittenKeepsThemAndThrows) {
    LabelSession session;
    const std::string runID = session.labelOnce();
    Scripts scripts;
    scripts.wordFixLabelsPreserved = true;  // labels published by the word fixes: no check before the exports
    std::stop_source stopper;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    // Asks for the stop from inside the progress report of the export stage. That places it at the
    // same point on every run, with no threads or waiting. The stop source is declared before the
    // run because this lambda refers to it.
    StagesRun run(session, {}, scripts, diarizer, [&](const PostProcessingProgress& report) {
        if (report.stage == PostProcessingStage::exportFiles) stopper.request_stop();
    });
    // The stop surfaces as an exception, so the stages have to be read from the journal below.
    EXPECT_THROW(run.run(stopper.get_token()), CancellationError);
    EXPECT_TRUE(transcriptFilesWritten(session));
    EXPECT_TRUE(diarizer->tracks.empty());
    const PostProcessingRecord journal = run.journalRecord();
    const std::string kept = "Kept the speaker labels on the fixed words.";
    const std::vector<StageLine> lines = StagesRun::lines(journal);
    // Guards the access to lines[1].
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[1], (StageLine{"render", "skipped", kept}));
    EXPECT_EQ(lines.back().stage, "export");
    // The stop came as the export was reported, yet the stage still finished and was recorded
    // before the exception.
    EXPECT_EQ(lines.back().result, "succeeded");
    // The head is the one from labelOnce(), since the scripted word fixes only claim to have
    // published labels.
    EXPECT_EQ(session.headRunID(), runID);
}

}  // namespace MeetingPostProcessorStagesTests
}  // namespace auren
