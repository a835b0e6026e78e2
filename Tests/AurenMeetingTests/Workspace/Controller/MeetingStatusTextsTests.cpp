/*
 * Pins the exact texts that Texts builds from a RecorderStatus: the shortened name, the headline,
 * the detail and transcription lines, the warnings shown and the saving text. Most tests start
 * from named(), set the fields under test and compare the result with a literal, so a changed
 * dash, space or ellipsis fails. The tests run mainly from case tables. The name rules pinned
 * first matter again later, because the headline and the saving text carry the same one-line name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

namespace auren {
namespace MeetingStatusTextsTests {

namespace Texts = MeetingStatusTexts;

// The default phase is recording, so a test that cares about other fields still gets a status with
// a definite headline.
RecorderStatus named(const std::string& name, RecorderPhase phase = RecorderPhase::recording) {
    RecorderStatus status;
    status.name = name;
    status.phase = phase;
    return status;
}

std::string times(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// The ellipsis counts towards the limit. A name of 61 characters keeps its first 59 and gains the
// ellipsis, which makes 60, while a name of exactly 60 is left whole.
TEST(MeetingStatusTexts, TheDisplayNameIsOneLineOfAtMostSixtyCharacters) {
    struct Case {
        const char* name;
        std::string given;
        std::string shown;
    };
    // A line feed becomes one space, so the length does not change: 30 + 1 + 29 is still 60 and
    // nothing is cut. Nothing is trimmed either, which is why the line feed at the end of
    // "Plan\nQ3\n" remains as a trailing space.
    const std::vector<Case> cases = {
        {"short", "Weekly sync", "Weekly sync"},
        {"exactly 60", times("a", 60), times("a", 60)},
        {"61", times("a", 61), times("a", 59) + "\u2026"},
        {"line feeds become spaces", "Plan\nQ3\n", "Plan Q3 "},
        {"60 after the replacement", times("b", 30) + "\n" + times("b", 29), times("b", 30) + " " + times("b", 29)},
        {"a carriage return stays", "Plan\r\nQ3", "Plan\r Q3"},
        {"characters, not bytes", times("\u00E9", 61), times("\u00E9", 59) + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts::displayName(c.given), c.shown) << c.name;
}

TEST(MeetingStatusTexts, TheHeadlineNamesThePhase) {
    struct Case {
        RecorderPhase phase;
        std::string headline;
    };
    // Transcribing, postprocessing, exited and unknown share the recording headline. Stopping
    // differs in form: it has no leading symbol and puts an ellipsis after the name.
    const std::vector<Case> cases = {
        {RecorderPhase::starting, "\u25CC Starting \u2014 Weekly sync"},
        {RecorderPhase::recording, "\u25CF Recording \u2014 Weekly sync"},
        {RecorderPhase::paused, "\u23F8 Paused \u2014 Weekly sync"},
        {RecorderPhase::waiting, "\u25CC Waiting for audio \u2014 Weekly sync"},
        {RecorderPhase::sleeping, "\u25CC Paused while the computer sleeps \u2014 Weekly sync"},
        {RecorderPhase::stopping, "Stopping \u2014 Weekly sync\u2026"},
        {RecorderPhase::transcribing, "\u25CF Recording \u2014 Weekly sync"},
        {RecorderPhase::postprocessing, "\u25CF Recording \u2014 Weekly sync"},
        {RecorderPhase::exited, "\u25CF Recording \u2014 Weekly sync"},
        {RecorderPhase::unknown, "\u25CF Recording \u2014 Weekly sync"},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts::headline(named("Weekly sync", c.phase)), c.headline);
    // A long name is shortened before it goes into the headline, so the 60-character limit covers
    // the name and not the whole line.
    EXPECT_EQ(Texts::headline(named(times("n", 61))), "\u25CF Recording \u2014 " + times("n", 59) + "\u2026");
}

TEST(MeetingStatusTexts, TheDetailLineJoinsTimeDiskAndScreen) {
    RecorderStatus status = named("Weekly sync");
    // 725 seconds are 12 minutes and 5 seconds, with the hour shown even when it is 0. Sizes use
    // decimal gigabytes with one digit after the point: 300,000,000 bytes are 0.3 GB, not the 0.28
    // that a division by 1024 three times would give.
    status.elapsedSeconds = 725;
    status.bytesWritten = 300000000;
    status.freeBytes = 120400000000;
    EXPECT_EQ(Texts::detailLine(status), "0:12:05 \u00B7 0.3 GB used \u00B7 120.4 GB free");
    status.screenSnapshotStatus = "Screen: 3 snapshots";
    EXPECT_EQ(Texts::detailLine(status), "0:12:05 \u00B7 0.3 GB used \u00B7 120.4 GB free \u00B7 Screen: 3 snapshots");
    // An absent free size drops its part together with the separator, and the parts around it
    // close up. A negative byte count reads as 0.0, without the minus sign that formatting a tiny
    // negative number could leave.
    status.freeBytes.reset();
    status.bytesWritten = -5;
    EXPECT_EQ(Texts::detailLine(status), "0:12:05 \u00B7 0.0 GB used \u00B7 Screen: 3 snapshots");
}

TEST(MeetingStatusTexts, TheTranscriptionLineFollowsTheTracks) {
    struct Case {
        const char* name;
        std::vector<TranscriptionState> tracks;
        std::optional<std::string> line;
    };
    // A state can be built from a code that has no constant of its own. Such a code must count as
    // a running track, so off plus unlisted gives "live" and not "off".
    const TranscriptionState unlisted{"catchingUp"};
    // One track that is behind decides the line whatever the others say. Otherwise one track that
    // is not off makes it live, and the line says off when the tracks are all off. Without tracks
    // there is no line, which differs from an empty one.
    const std::vector<Case> cases = {
        {"no tracks", {}, std::nullopt},
        {"off and live", {TranscriptionState::off, TranscriptionState::live}, "Transcription: live"},
        {"behind wins", {TranscriptionState::live, TranscriptionState::behind, TranscriptionState::off},
         "Transcription: behind \u2014 will finish after stop"},
        {"all off", {TranscriptionState::off, TranscriptionState::off}, "Transcription: off"},
        {"an unlisted code is not off", {TranscriptionState::off, unlisted}, "Transcription: live"},
    };
    for (const Case& c : cases) {
        RecorderStatus status = named("Weekly sync");
        for (const TranscriptionState& state : c.tracks) status.tracks.push_back(TrackStatus{"mic", state});
        EXPECT_EQ(Texts::transcriptionLine(status), c.line) << c.name;
    }
}

TEST(MeetingStatusTexts, EchoRiskWarningsAreNeverShown) {
    RecorderStatus status = named("Weekly sync");
    const RecorderWarning disk{RecorderWarningCode::diskLow, "Free disk space is low.", {}};
    const RecorderWarning echo{RecorderWarningCode::echoRisk, "Echo may be heard.", {}};
    const RecorderWarning unlisted{RecorderWarningCode{"systemAudioUnavailable"}, "No system audio.", {}};
    // Echo stands before and after the disk warning, so a filter that drops just the first match
    // fails. The other warnings keep their order, and a code without a constant is still shown.
    status.warnings = {echo, disk, echo, unlisted};
    EXPECT_EQ(Texts::shownWarnings(status), (std::vector<RecorderWarning>{disk, unlisted}));
    status.warnings = {echo};
    EXPECT_TRUE(Texts::shownWarnings(status).empty());
}

TEST(MeetingStatusTexts, TheSavingTextNamesTheStageAndItsProgress) {
    // The phase is set to postprocessing because progress counts there. An absent fraction means
    // no percentage in the text, whereas a fraction of 0 shows as 0%.
    const auto withProgress = [](const char* stage, std::optional<double> fraction) {
        RecorderStatus status = named("Weekly sync", RecorderPhase::postprocessing);
        status.progress = PostProcessingProgress{PostProcessingStage{stage}, std::nullopt, fraction, "working"};
        return std::optional<RecorderStatus>(status);
    };
    struct Case {
        const char* name;
        std::optional<RecorderStatus> status;
        std::optional<std::string> nameArgument;
        std::string text;
    };
    // Keeps the progress of 0.5 and changes just the phase, to show that the phase decides: the
    // text has neither a stage nor 50%.
    std::optional<RecorderStatus> transcribing = withProgress("diarize", 0.5);
    transcribing->phase = RecorderPhase::transcribing;
    // Comparisons with this value are false, so a limit written as two plain comparisons could let
    // it through to the conversion into a whole number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is limited to 0 to 1 and then rounded to a whole percent: 1.7 gives 100, -0.5
    // gives 0 and 0.004 gives 0. A half goes up: 0.125 is 12.5% and shows 13, where rounding to
    // even would show 12. A stage without a wording of its own falls back to "reading the
    // transcript".
    const std::vector<Case> cases = {
        {"no status, no name", std::nullopt, std::nullopt, "Saving meeting\u2026"},
        {"no status, a name", std::nullopt, std::string("Plan\nQ3"), "Saving Plan Q3\u2026"},
        {"the status wins over the name", named("Weekly sync"), std::string("Other"), "Saving Weekly sync\u2026"},
        {"transcribing ignores progress", transcribing, std::nullopt,
         "Saving Weekly sync \u2014 finishing the transcript\u2026"},
        {"diarize 0.42", withProgress("diarize", 0.42), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 42%"},
        {"languages", withProgress("languages", 0.1), std::nullopt, "Saving Weekly sync \u2014 detecting languages 10%"},
        {"wordFixes", withProgress("wordFixes", std::nullopt), std::nullopt,
         "Saving Weekly sync \u2014 fixing misheard words"},
        {"render", withProgress("render", 0), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 0%"},
        {"echo", withProgress("echo", 0.2), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 20%"},
        {"align", withProgress("align", 0.3), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 30%"},
        {"recognize", withProgress("recognize", 0.4), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 40%"},
        {"export", withProgress("export", 0.9), std::nullopt, "Saving Weekly sync \u2014 writing transcript files 90%"},
        {"transcript", withProgress("transcript", 0.5), std::nullopt,
         "Saving Weekly sync \u2014 reading the transcript 50%"},
        {"deepTranscription", withProgress("deepTranscription", 0.5), std::nullopt,
         "Saving Weekly sync \u2014 reading the transcript 50%"},
        {"an unlisted stage", withProgress("polish", 0.5), std::nullopt,
         "Saving Weekly sync \u2014 reading the transcript 50%"},
        {"1.7 shows 100", withProgress("diarize", 1.7), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 100%"},
        {"0.004 shows 0", withProgress("diarize", 0.004), std::nullopt, "Saving Weekly sync \u2014 labelling speakers 0%"},
        {"0.125 shows 13", withProgress("diarize", 0.125), std::nullopt,
         "Saving Weekly sync \u2014 labelling speakers 13%"},
        {"negative shows 0", withProgress("diarize", -0.5), std::nullopt,
         "Saving Weekly sync \u2014 labelling speakers 0%"},
        {"not a number shows 0", withProgress("diarize", nan), std::nullopt,
         "Saving Weekly sync \u2014 labelling speakers 0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts::savingText(c.status, c.nameArgument), c.text) << c.name;
}

}  // namespace MeetingStatusTextsTests
}  // namespace auren
