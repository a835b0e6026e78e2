/*
 * Checks how text corrections made during a live session are applied to a final transcript. The
 * helpers build a short transcript and a hint that points at a live phrase, and applyingText has
 * to find the words again by their time and text. It returns a transcript with counts of applied,
 * already applied and unmatched corrections. The tests hold it to three promises: its inputs stay
 * as they were, a run on its own result changes nothing, and words under an earlier fix of another
 * kind are left alone.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsTextOutcome.hpp"
#include "LiveHintsTestSupport.hpp"

namespace auren {
namespace LiveHintsTextOutcomeTests {

using LiveHints::TextOutcome;
using livehintstests::hintAt;
using livehintstests::heardSegment;
using livehintstests::transcriptOf;
using Words = std::vector<livehintstests::HeardWord>;
using Fixes = std::vector<TranscriptWordFix>;
// The kind that marks words as corrected live. A second run needs this mark to count a correction
// as already applied.
const TranscriptWordFixKind live = TranscriptWordFixKind::liveCorrection;
// The time is passed in rather than read from a clock, so createdAt of the new revision can be
// compared exactly.
const Date now = dateFromUnixSeconds(1'800'000'000);

// "we <word> today" said from 1.0 s, each word 0.25 s, in segment "s1".
Transcript saying(const std::string& word) {
    return transcriptOf({heardSegment("s1", Words{{"we", 1.0, 1.25}, {word, 1.25, 1.5}, {"today", 1.5, 1.75}})});
}

// The user corrected `heard` to `text` on the second word of live phrase
// "live-1", said from 1.25 to 1.5 s.
LiveHint correcting(const std::string& heard, const std::string& text) {
    // Word range [1, 2) belongs to the live phrase, not to "s1". The times are those of the second
    // word in saying(), so the two helpers must be changed together.
    LiveHint hint = hintAt(heard, 1.25, 1.5, "live-1", 1, 2);
    hint.action = LiveHint::Action::replaceText(text);
    return hint;
}

// Tests only the length and the absence of lower-case letters, not the places of the hyphens.
bool isUpperCaseUUID(const std::string& text) {
    if (text.size() != 36) return false;
    for (const char c : text) {
        // The cast is needed because islower is undefined for negative values, which a plain char
        // can hold.
        if (std::islower(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

TEST(LiveHintsTextOutcome, NothingToApplyLeavesTheRevisionAsItWas) {
    LiveHint naming = correcting("meat", "x");
    naming.action = LiveHint::Action::nameSpeaker("Ada");
    const Transcript transcript = saying("meat");
    for (const auto& hints : {std::vector<LiveHint>{}, std::vector<LiveHint>{naming}}) {
        // The whole transcript is compared, so the id and creation time must stay too. A naming
        // hint adds to none of the three counts, not even to unmatched.
        EXPECT_EQ(LiveHints::applyingText(hints, transcript, now), (TextOutcome{transcript, 0, 0, 0}));
    }
}

TEST(LiveHintsTextOutcome, ACorrectionReplacesTheHeardWordsAsANewRevision) {
    Transcript transcript = saying("meat");
    const std::vector<LiveHint> hints{correcting("meat", "meet")};
    // These copies are compared after the call to show that the result is a separate transcript
    // and the arguments were not edited in place.
    const Transcript transcriptBefore = transcript;
    const std::vector<LiveHint> hintsBefore = hints;

    const TextOutcome outcome = LiveHints::applyingText(hints, transcript, now);
    EXPECT_EQ(transcript, transcriptBefore);
    EXPECT_EQ(hints, hintsBefore);
    EXPECT_EQ(outcome.applied, 1);
    EXPECT_EQ(outcome.alreadyApplied + outcome.unmatched, 0);
    const TranscriptSegment& segment = outcome.transcript.segments[0];
    EXPECT_EQ(segment.text, "we meet today");
    // A fix holds the range of corrected words, the text that stood there, its kind and how many
    // words that text had. Here word 1 replaces the single word "meat".
    EXPECT_EQ(segment.fixes, (Fixes{{1, 2, "meat", live, 1}}));
    EXPECT_NE(outcome.transcript.id, transcript.id);
    EXPECT_TRUE(isUpperCaseUUID(outcome.transcript.id)) << outcome.transcript.id;
    EXPECT_EQ(outcome.transcript.createdAt, now);
    EXPECT_EQ(outcome.transcript.liveCorrectedFrom, transcript.id);

    // Run again on its own result: found as applied, nothing changes.
    EXPECT_EQ(LiveHints::applyingText(hints, outcome.transcript, now), (TextOutcome{outcome.transcript, 0, 1, 0}));

    // A revision already live-corrected keeps naming the one before.
    transcript.liveCorrectedFrom = "0F0F0F0F-0000-4000-8000-000000000000";
    // The link stays on the earliest revision through repeated corrections, instead of moving on
    // to the id of the transcript passed in.
    EXPECT_EQ(LiveHints::applyingText(hints, transcript, now).transcript.liveCorrectedFrom,
              "0F0F0F0F-0000-4000-8000-000000000000");
}

TEST(LiveHintsTextOutcome, CorrectionsOfTheSameWordsAreOneAndFoundByAnyHeardText) {
    struct Case {
        const char* what;
        Transcript transcript;
        std::vector<LiveHint> hints;
        std::string text;
        std::optional<Fixes> fixes;
        // Two hints on the same words count as one correction, so the counts can add up to less
        // than the number of hints.
        TextOutcome counts;  // its transcript is not compared
    };
    Transcript edited = saying("meat");
    edited.segments[0].fixes = Fixes{{1, 2, "mead", TranscriptWordFixKind::reviewEdit, 1}};
    // The text already equals the correction, but the words belong to a review edit. That makes
    // the hint unmatched, not already applied.
    Transcript editedShown = saying("meet");
    editedShown.segments[0].fixes = Fixes{{1, 2, "meat", TranscriptWordFixKind::reviewEdit, 1}};
    Transcript fixedBefore = saying("meat");
    fixedBefore.segments[0].fixes = Fixes{{1, 2, "mete", TranscriptWordFixKind::correction, 1}};
    // "meat" starts at 3.0 s and the hint ends at 1.5 s. The text is equal, but a gap of 1.5 s is
    // too wide for a match.
    Transcript later = transcriptOf({heardSegment("s1", Words{{"we", 2.75, 3.0}, {"meat", 3.0, 3.25}})});
    // The fix records what the transcript showed, not what the hint heard. When the recogniser
    // already wrote "meet", a hint that heard "meat" leaves a fix with "meet" as its earlier text.
    // With two corrections in a chain, either heard text finds the words and the last replacement
    // is written, so both "meat" and "meet" end as "meeting" with one fix.
    const std::vector<Case> cases{
        {"the recogniser already shows the correction: only marked",
         saying("meet"), {correcting("meat", "meet")}, "we meet today", Fixes{{1, 2, "meet", live, 1}}, {{}, 1, 0, 0}},
        {"two corrections, the first heard text shown",
         saying("meat"), {correcting("meat", "meet"), correcting("meet", "meeting")}, "we meeting today",
         Fixes{{1, 2, "meat", live, 1}}, {{}, 1, 0, 0}},
        {"two corrections, the second heard text shown",
         saying("meet"), {correcting("meat", "meet"), correcting("meet", "meeting")}, "we meeting today",
         Fixes{{1, 2, "meet", live, 1}}, {{}, 1, 0, 0}},
        {"heard words under a review edit", edited, {correcting("meat", "meet")}, "we meat today",
         edited.segments[0].fixes, {{}, 0, 0, 1}},
        {"shown words under a review edit", editedShown, {correcting("meat", "meet")}, "we meet today",
         editedShown.segments[0].fixes, {{}, 0, 0, 1}},
        {"heard words that already carry a fix", fixedBefore, {correcting("meat", "meet")}, "we meat today",
         fixedBefore.segments[0].fixes, {{}, 0, 0, 1}},
        {"heard text only 1.5 s away and the correction not shown", later, {correcting("meat", "meet")}, "we meat",
         std::nullopt, {{}, 0, 0, 1}},
        {"a correction of punctuation only is never found", saying("meat"), {correcting("?!", "meet")},
         "we meat today", std::nullopt, {{}, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const TextOutcome outcome = LiveHints::applyingText(c.hints, c.transcript, now);
        EXPECT_EQ(outcome.applied, c.counts.applied) << c.what;
        EXPECT_EQ(outcome.alreadyApplied, c.counts.alreadyApplied) << c.what;
        EXPECT_EQ(outcome.unmatched, c.counts.unmatched) << c.what;
        ASSERT_EQ(outcome.transcript.segments.size(), 1u) << c.what;
        EXPECT_EQ(outcome.transcript.segments[0].text, c.text) << c.what;
        EXPECT_EQ(outcome.transcript.segments[0].fixes, c.fixes) << c.what;
        if (c.counts.applied == 0) {
            // With nothing applied no new revision may be made, so the id and the other fields
            // have to match as well as the text.
            EXPECT_EQ(outcome.transcript, c.transcript) << c.what;
        }
    }
}

TEST(LiveHintsTextOutcome, ACorrectionAcrossTwoSegmentsIsDividedAndCountsOnce) {
    // "we meat" | "to day", with 0.25 s between the two segments.
    const Transcript transcript =
        transcriptOf({heardSegment("s1", Words{{"we", 1.0, 1.25}, {"meat", 1.25, 1.5}}),
                      heardSegment("s2", Words{{"to", 1.75, 2.0}, {"day", 2.0, 2.25}})});
    // The hint runs from the second word of "s1" to the end of "s2", so no single segment holds
    // all of its heard text.
    LiveHint hint = hintAt("meat to day", 1.25, 2.25, "live-1", 1, 4);
    hint.action = LiveHint::Action::replaceText("meet today");

    const TextOutcome outcome = LiveHints::applyingText({hint}, transcript, now);
    EXPECT_EQ(outcome.applied, 1);
    EXPECT_EQ(outcome.alreadyApplied + outcome.unmatched, 0);
    EXPECT_EQ(outcome.transcript.segments[0].text, "we meet");
    EXPECT_EQ(outcome.transcript.segments[0].fixes, (Fixes{{1, 2, "meat", live, 1}}));
    EXPECT_EQ(outcome.transcript.segments[1].text, "today");
    // The replacement has two words for three heard ones. "meet" takes the place of "meat" in the
    // first segment and "today" that of "to day" in the second, so this fix covers one word now
    // and records two before.
    EXPECT_EQ(outcome.transcript.segments[1].fixes, (Fixes{{0, 1, "to day", live, 2}}));

    // Again on the result: "meet today" is shown and marked in both.
    const TextOutcome again = LiveHints::applyingText({hint}, outcome.transcript, now);
    EXPECT_EQ(again, (TextOutcome{outcome.transcript, 0, 1, 0}));

    // A review edit in the second segment keeps both segments as they were.
    Transcript edited = transcript;
    // Only "day" carries the edit, yet "meat" in the first segment must stay as well: a correction
    // across segments is applied whole or not at all.
    edited.segments[1].fixes = Fixes{{1, 2, "dey", TranscriptWordFixKind::reviewEdit, 1}};
    EXPECT_EQ(LiveHints::applyingText({hint}, edited, now), (TextOutcome{edited, 0, 0, 1}));
}

}  // namespace LiveHintsTextOutcomeTests
}  // namespace auren
