/*
 * Checks the recovery functions that turn values into sentences or decisions, without a session
 * folder: journal notes, times, rebuild and archive sentences, wrapped errors, and what the events
 * and stages say about a session. Nearly all tests are tables of inputs with the exact expected
 * answer, so a reworded sentence has to be changed here as well. Small builders make the events,
 * manifests and stage outcomes in memory, and no state passes from one test to another. Some
 * results meet again in others: the journal note ends the archive warnings, and the rebuild
 * sentence shows its audio in the same form as a duration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"

namespace auren {
namespace SessionRecoveryCommandTests {

namespace Recovery = SessionRecoveryCommand;

// A count of zero or less gives no note at all, 1 takes the singular with "was", and large counts
// are written without separators.
TEST(SessionRecoveryCommand, JournalNoteCountsTheSkippedLines) {
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases{
        {0, std::nullopt},
        {-1, std::nullopt},
        {1, "1 unreadable journal line was skipped."},
        {2, "2 unreadable journal lines were skipped."},
        {12345, "12345 unreadable journal lines were skipped."},
    };
    for (const auto& [count, note] : cases) EXPECT_EQ(Recovery::journalNote(count), note) << count;
}

// Both functions round to whole seconds before splitting them up, so 3599.6 becomes 3600 and shows
// as 1:00:00 instead of 59:60. They differ in that clock shows the hours at all times and duration
// leaves them out below one hour.
TEST(SessionRecoveryCommand, ClockAndDurationRoundAndBoundTheSeconds) {
    // Converting a NaN, an infinity or a double beyond the integer's range to an integer is
    // undefined in C++. These inputs have to be caught before the conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::string clock;
        std::string duration;
    };
    // Values that are not finite show as zero, also positive infinity, while large finite ones
    // stop at 1e9 seconds. That is 277777 full hours with 2800 seconds left, which is 46:40.
    const std::vector<Case> cases{
        {nan, "0:00:00", "0:00"},
        {infinity, "0:00:00", "0:00"},
        {-infinity, "0:00:00", "0:00"},
        {-5, "0:00:00", "0:00"},
        {-0.5, "0:00:00", "0:00"},
        {0.5, "0:00:01", "0:01"},  // halves away from zero
        {59.5, "0:01:00", "1:00"},
        {65.2, "0:01:05", "1:05"},
        {95, "0:01:35", "1:35"},
        {3599.4, "0:59:59", "59:59"},
        {3599.6, "1:00:00", "1:00:00"},
        {3725.4, "1:02:05", "1:02:05"},
        {1e9, "277777:46:40", "277777:46:40"},
        {2e9, "277777:46:40", "277777:46:40"},  // capped
        {std::numeric_limits<double>::max(), "277777:46:40", "277777:46:40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recovery::clock(c.seconds), c.clock) << c.seconds;
        EXPECT_EQ(Recovery::duration(c.seconds), c.duration) << c.seconds;
    }
}

TEST(SessionRecoveryCommand, RebuildSentenceTellsPhrasesAndTranscribedAudio) {
    // The transcript ID is fixed because the sentence does not show it. Fields that are not set
    // here keep their defaults.
    const auto report = [](std::int64_t segments, std::map<std::string, double> replayed, bool reused) {
        RebuildReport r;
        r.transcriptID = "T1";
        r.journalSegments = segments;
        r.replayedSeconds = std::move(replayed);
        r.reused = reused;
        return r;
    };
    struct Case {
        RebuildReport report;
        std::string sentence;
    };
    // The seconds of all tracks are added before they are formatted: 30 and 45.4 give 75.4, shown
    // as 1:15. A sum of zero leaves the second half of the sentence out, and so does a reused
    // rebuild, even with 30 seconds on record.
    const std::vector<Case> cases{
        {report(1, {{"mic", 30}}, true), "The transcript was already rebuilt from 1 saved phrase."},
        {report(12, {{"mic", 30}}, true), "The transcript was already rebuilt from 12 saved phrases."},
        {report(12, {{"mic", 0}, {"system", 0}}, false), "Transcript rebuilt from 12 saved phrases."},
        {report(12, {}, false), "Transcript rebuilt from 12 saved phrases."},
        {report(0, {}, false), "Transcript rebuilt from 0 saved phrases."},
        {report(1, {{"mic", 30}, {"system", 45.4}}, false),
         "Transcript rebuilt from 1 saved phrase; transcribed 1:15 of uncovered audio."},
        {report(3, {{"mic", 3599.6}}, false),
         "Transcript rebuilt from 3 saved phrases; transcribed 1:00:00 of uncovered audio."},
    };
    for (const auto& c : cases) EXPECT_EQ(Recovery::rebuildSentence(c.report), c.sentence) << c.sentence;
}

// The error that comes back says that the archive itself was recovered, then which step failed and
// why. An unavailable error keeps its kind, so a caller can still tell a busy session from a
// failed step; the other errors become incomplete.
TEST(SessionRecoveryCommand, AfterRecoveryKeepsOnlyUnavailableAndNeverWrapsACancellation) {
    const std::string prefix = "The archive was recovered and its audio is kept, but ";
    struct Case {
        // An exception pointer can hold any thrown type, so the table can mix AurenError with a
        // plain std::runtime_error, whose what() text is appended without a full stop.
        std::exception_ptr error;
        AurenError::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(AurenError::unavailable("The session is busy.")), AurenError::Kind::unavailable,
         prefix + "the transcript could not be rebuilt: The session is busy."},
        {std::make_exception_ptr(AurenError::io("Cannot read events.jsonl.")), AurenError::Kind::incomplete,
         prefix + "the transcript could not be rebuilt: Cannot read events.jsonl."},
        {std::make_exception_ptr(AurenError::permissionDenied("No access.")), AurenError::Kind::incomplete,
         prefix + "the transcript could not be rebuilt: No access."},
        {std::make_exception_ptr(std::runtime_error("disk vanished")), AurenError::Kind::incomplete,
         prefix + "the transcript could not be rebuilt: disk vanished"},
    };
    for (const auto& c : cases) {
        const AurenError error = Recovery::afterRecovery("the transcript could not be rebuilt", c.error);
        EXPECT_EQ(error.kind(), c.kind) << c.message;
        EXPECT_EQ(error.message(), c.message);
    }
    // Here the function throws instead of returning. A cancellation keeps its own type, so code
    // that catches CancellationError still sees the run as cancelled and not as incomplete.
    EXPECT_THROW(Recovery::afterRecovery("its speaker labels were not updated",
                                         std::make_exception_ptr(CancellationError())),
                 CancellationError);
}

// Each event gets the same number and an empty second field, so the position in the list is what
// makes one event older or newer than another.
ArchiveEvent event(std::string kind, std::map<std::string, std::string> details = {}) {
    return ArchiveEvent{1, {}, std::move(kind), std::move(details)};
}

// The event a recovery leaves behind, with the status the session had before it.
ArchiveEvent recovered(std::string previousStatus) {
    return event(MeetingEventKind::archiveRecovered, {{"previousStatus", std::move(previousStatus)}});
}

// The events are judged from the newest back. The first recovery whose previous status is
// processing or recording decides: true for processing, false for recording. If there is none, the
// answer is false.
TEST(SessionRecoveryCommand, StoppedCapturingTakesTheNewestTellingRecovery) {
    struct Case {
        std::string name;
        std::vector<ArchiveEvent> events;
        bool stopped;
    };
    // With processing followed by interrupted, the later recovery says nothing about capturing and
    // is passed over, so processing decides and the answer is true. The last case shows that the
    // event's kind counts too: previousStatus on a captureStopped event is ignored.
    const std::vector<Case> cases{
        {"no events", {}, false},
        {"no recovery", {event(MeetingEventKind::captureStopped), event("transcriptRebuilt")}, false},
        {"recovered while processing", {recovered("processing")}, true},
        {"recovered while recording", {recovered("recording")}, false},
        {"a later interrupted recovery is skipped", {recovered("processing"), recovered("interrupted")}, true},
        {"the newest telling recovery decides", {recovered("processing"), recovered("recording")}, false},
        {"an older recording recovery does not decide", {recovered("recording"), recovered("processing")}, true},
        {"a recovery without a previous status is skipped",
         {recovered("processing"), event(MeetingEventKind::archiveRecovered)},
         true},
        {"previousStatus of another kind of event",
         {recovered("recording"), event(MeetingEventKind::captureStopped, {{"previousStatus", "processing"}})},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(Recovery::stoppedCapturing(c.events), c.stopped) << c.name;
}

// The status after recovery has to be interrupted; with any other status in the table the answer
// is false, even when the rest points to a stopped recorder.
TEST(SessionRecoveryCommand, RecorderStoppedCapturingOnlyForAnInterruptedSession) {
    struct Case {
        std::string name;
        std::string status;
        // The status found just before this recovery. Processing settles the question without
        // events, while interrupted tells nothing and leaves it to the earlier recoveries.
        std::optional<std::string> previous;
        std::vector<ArchiveEvent> events;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"processing before recovery", "interrupted", "processing", {}, true},
        {"an earlier recovery found it processing", "interrupted", "interrupted", {recovered("processing")}, true},
        {"recording before recovery", "interrupted", "recording", {recovered("recording")}, false},
        {"no earlier status", "interrupted", std::nullopt, {}, false},
        {"incomplete", "incomplete", "processing", {recovered("processing")}, false},
        {"no manifest after recovery", "", "processing", {recovered("processing")}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recovery::recorderStoppedCapturing(c.status, c.previous, c.events), c.stopped) << c.name;
    }
}

// Builds mic chunks that follow each other without a gap, all with the same path, since the
// sentence needs just their number and length.
SessionManifest manifestWithChunks(int count, double seconds) {
    SessionManifest manifest;
    manifest.status = "interrupted";
    for (int n = 0; n < count; ++n) {
        // Chunk n covers n * seconds to (n + 1) * seconds. With 12 chunks of 30 seconds the last
        // one runs from 330 to 360, which is the 0:06:00 expected below.
        const double start = n * seconds;
        manifest.chunks.push_back(AudioChunkRecord{"c" + std::to_string(n), "mic", "audio/mic/c.caf", start,
                                                   start + seconds, 16000, 1,
                                                   static_cast<std::int64_t>(seconds * 16000)});
    }
    return manifest;
}

// A missing manifest reads the same as one without chunks. A chunk of 0.4 seconds is still
// counted, although its length rounds down to 0:00:00.
TEST(SessionRecoveryCommand, RecoveredSentenceCountsChunksAndSavedAudio) {
    EXPECT_EQ(Recovery::recoveredSentence(std::nullopt), "Recovered 0 chunks (0:00:00).");
    EXPECT_EQ(Recovery::recoveredSentence(manifestWithChunks(0, 0)), "Recovered 0 chunks (0:00:00).");
    EXPECT_EQ(Recovery::recoveredSentence(manifestWithChunks(1, 0.4)), "Recovered 1 chunk (0:00:00).");
    EXPECT_EQ(Recovery::recoveredSentence(manifestWithChunks(12, 30)), "Recovered 12 chunks (0:06:00).");
}

// The sentence tells why nothing is rebuilt and that --force does it anyway. A recorder that
// stopped capturing outranks the status, so incomplete has two different sentences depending on
// the flag.
TEST(SessionRecoveryCommand, NothingToRebuildSentenceNamesWhyTheTranscriptIsKept) {
    const std::string stopped =
        "Nothing to rebuild: the recorder was interrupted after it stopped capturing and keeps the transcript saved "
        "when it stopped. Use --force to rebuild its transcript from the saved phrases anyway.";
    // Goes after the status in the sentences for unfinished meetings. A complete meeting and one
    // with an empty status, shown as unknown, get a shorter ending that does not mention a kept
    // transcript.
    const std::string kept = " and keeps the transcript saved when it stopped. Use --force to rebuild its transcript "
                             "from the saved phrases anyway.";
    struct Case {
        std::string status;
        bool stoppedCapturing;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"interrupted", true, stopped},
        {"incomplete", true, stopped},
        {"incomplete", false, "Nothing to rebuild: the meeting is incomplete" + kept},
        {"transcriptionIncomplete", false, "Nothing to rebuild: the meeting is transcriptionIncomplete" + kept},
        {"complete", false,
         "Nothing to rebuild: the meeting is complete. Use --force to rebuild its transcript anyway."},
        {"", false, "Nothing to rebuild: the meeting is unknown. Use --force to rebuild its transcript anyway."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recovery::nothingToRebuildSentence(c.status, c.stoppedCapturing), c.sentence) << c.status;
    }
}

// The order of the warnings is fixed: unindexed chunks, then unrecovered ones, then the journal
// note. The report is filled in another order here, so the result cannot simply follow the
// assignments.
TEST(SessionRecoveryCommand, ArchiveWarningsListChunksThenTheJournalNote) {
    RecoveryReport report;
    // A report with nothing to tell gives an empty list, so a journal without unreadable lines
    // adds no note.
    EXPECT_TRUE(Recovery::archiveWarnings(report).empty());
    report.unrecoveredChunks = {"audio/mic/c.caf"};
    report.unindexedChunks = {"audio/mic/a.caf", "audio/system/b.caf"};
    report.missingChunks = {"audio/mic/missing.caf"};  // told by the inspection, not here
    report.unreadableEventLines = 1;
    EXPECT_EQ(Recovery::archiveWarnings(report),
              (std::vector<std::string>{"Unindexed audio: audio/mic/a.caf", "Unindexed audio: audio/system/b.caf",
                                        "Could not safely recover: audio/mic/c.caf",
                                        "1 unreadable journal line was skipped."}));
}

// The line appears strictly between 0 and 1. NaN fails every ordered comparison, so the range has
// to be tested as above 0 and below 1; testing for values outside it would let NaN through. The
// percentage is cut off, so 0.999 shows 99% and the line does not claim 100% before the work is
// done.
TEST(SessionRecoveryCommand, TranscribingLineOnlyBetweenNothingAndAll) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, std::optional<std::string>>> cases{
        {0, std::nullopt},
        {1, std::nullopt},
        {-0.5, std::nullopt},
        {1.5, std::nullopt},
        {nan, std::nullopt},
        {0.001, "Transcribing audio live transcription missed (0%)…"},
        {0.25, "Transcribing audio live transcription missed (25%)…"},
        {0.999, "Transcribing audio live transcription missed (99%)…"},  // truncated
    };
    for (const auto& [fraction, line] : cases) EXPECT_EQ(Recovery::transcribingLine(fraction), line) << fraction;
}

// The last field is the same for each outcome, so the cases differ by stage, result and message.
StageOutcome outcome(const PostProcessingStage& stage, const StageResult& result,
                     std::optional<std::string> message = std::nullopt) {
    return StageOutcome{stage, result, std::move(message), 1.5};
}

// Settled means that another run would not improve the speaker labels. That takes a succeeded
// export and no stage that leaves the labels open.
TEST(SessionRecoveryCommand, SpeakerStagesSettledOnlyWithExportAndNoHarmfulStage) {
    using Stage = PostProcessingStage;
    using Result = StageResult;
    const StageOutcome exported = outcome(Stage::exportFiles, Result::succeeded);
    // Used both as an accepted reason and, with a space added, as a text that is not accepted.
    const std::string noTrack = "No track needs speaker labels.";
    struct Case {
        std::string name;
        std::vector<StageOutcome> stages;
        bool settled;
    };
    // Failed transcript, languages and echo stages are ignored. Word fixes and recognize may be
    // skipped for any reason but not fail. Render, diarize and align may be skipped if the message
    // equals one of the accepted texts to the character, so rewording one where it is produced
    // makes its records unsettled. Deep transcription and unknown stages leave the record
    // unsettled even when they succeeded.
    const std::vector<Case> cases{
        {"no stages", {}, false},
        {"everything succeeded but export is missing",
         {outcome(Stage::transcript, Result::succeeded), outcome(Stage::diarize, Result::succeeded),
          outcome(Stage::align, Result::succeeded)},
         false},
        {"export skipped", {outcome(Stage::exportFiles, Result::skipped)}, false},
        {"export failed, then succeeded",
         {outcome(Stage::exportFiles, Result::failed), exported},
         true},
        {"export only", {exported}, true},
        {"stages that never matter",
         {outcome(Stage::transcript, Result::failed), outcome(Stage::languages, Result::failed),
          outcome(Stage::echo, Result::failed), exported},
         true},
        {"word fixes failed", {outcome(Stage::wordFixes, Result::failed), exported}, false},
        {"word fixes skipped", {outcome(Stage::wordFixes, Result::skipped, "No model."), exported}, true},
        {"recognize failed", {outcome(Stage::recognize, Result::failed), exported}, false},
        {"recognize skipped", {outcome(Stage::recognize, Result::skipped), exported}, true},
        {"diarize skipped for each accepted reason",
         {outcome(Stage::render, Result::skipped,
                  "Speaker models are not installed. Run murmel setup --speakers to install them."),
          outcome(Stage::diarize, Result::skipped, noTrack),
          outcome(Stage::align, Result::skipped, "The transcript did not change, so the speaker labels were kept."),
          outcome(Stage::diarize, Result::skipped,
                  "Speaker labels were edited; relabel with --force (names carry over)."),
          outcome(Stage::diarize, Result::skipped,
                  "Speaker models are not installed, so each track was labelled as one speaker. Run murmel setup "
                  "--speakers to tell voices apart."),
          exported},
         true},
        {"diarize skipped, message one character off",
         {outcome(Stage::diarize, Result::skipped, "No track needs speaker labels"), exported},
         false},
        {"diarize skipped with a longer message",
         {outcome(Stage::diarize, Result::skipped, noTrack + " "), exported},
         false},
        {"align skipped without a message", {outcome(Stage::align, Result::skipped), exported}, false},
        {"render failed with an accepted message",
         {outcome(Stage::render, Result::failed, noTrack), exported},
         false},
        {"deep transcription, whatever its result",
         {outcome(Stage::deepTranscription, Result::succeeded), exported},
         false},
        {"a stage another version wrote", {outcome(Stage{"summary"}, Result::succeeded), exported}, false},
    };
    for (const auto& c : cases) {
        // The record has no transcript, run or session, so the answer can come from its stages
        // alone.
        PostProcessingRecord record;
        record.state = PostProcessingState::partial;
        record.stages = c.stages;
        EXPECT_EQ(Recovery::speakerStagesSettled(record), c.settled) << c.name;
    }
}

}  // namespace SessionRecoveryCommandTests
}  // namespace auren
