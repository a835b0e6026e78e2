/*
 * Builds the synthetic meeting in memory and opens a review session on it. One function makes each
 * transcript segment from its serial number alone, so every run gets the same text, times and
 * fixes. The BenchReview constructor calls it once per turn, pairs each segment with a speaker
 * turn that points back to it by id, then hands both to the session.
 */
#pragma once

// The three-hour review the review benches read: 4,000 turns of ten words.

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/ScriptedReviewEngine.hpp"

namespace auren::bench {

inline constexpr int meetingTurns = 4000;
// The fixes below address words by index up to an end of 9, and "Café" sits at index 4, so a
// smaller count than 9 would leave them pointing past the turn.
inline constexpr int wordsPerTurn = 10;
inline constexpr double turnSeconds = 2.7;  // 4,000 turns: three hours

// Turn `serial`: ten words, one segment of its own; every tenth says "Café"
// (automatically fixed from "cafe" when `withFixes`), every seventh carries a
// review edit of two words when `withFixes`.
inline TranscriptSegment benchReviewSegment(int serial, bool withFixes) {
    // Twelve words against ten per turn: each turn starts one word later and wraps. Turn 5 runs
    // from "before" to "review", then "we should ship".
    static const std::vector<std::string> words = {"we",   "should", "ship", "the",    "release", "before",
                                                   "friday", "and",  "then", "plan", "budget",  "review"};
    TranscriptSegment segment;
    segment.id = "mic-" + std::to_string(serial);
    segment.track = "mic";
    // Multiplied from the serial, not summed, so rounding does not build up: turn 10 starts at 27
    // s.
    segment.start = serial * turnSeconds;
    segment.end = segment.start + turnSeconds;
    for (int w = 0; w < wordsPerTurn; ++w) {
        const std::string text =
            serial % 10 == 0 && w == 4 ? "Café" : words[static_cast<std::size_t>(serial + w) % words.size()];
        if (!segment.text.empty()) segment.text += ' ';
        const double start = segment.start + w * turnSeconds / wordsPerTurn;
        // Offset and length count bytes, and the offset is taken after the space but before the
        // word is appended. In turn 0 "Café" is at 19 with length 5, as é takes two bytes, so the
        // next word is at 25. Words start 0.27 s apart and last 0.2 s, so they never overlap.
        segment.words.push_back(TimedWord{text, start, start + 0.2, static_cast<std::int64_t>(segment.text.size()),
                                          static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    // The text holds "Café" either way, so both variants differ only in their fixes.
    if (!withFixes) return segment;
    if (serial % 10 == 0) segment.fixes = std::vector<TranscriptWordFix>{{4, 5, "cafe", TranscriptWordFixKind::correction}};
    if (serial % 7 == 0) {
        // Turns such as 0 and 70 already hold the correction; the edit is then added after it,
        // keeping word order.
        if (!segment.fixes) segment.fixes.emplace();
        segment.fixes->push_back({7, 9, "than plan", TranscriptWordFixKind::reviewEdit, 2});
    }
    return segment;
}

// A review of 4,000 such turns by four speakers, opened on a manual executor.
struct BenchReview {
    std::shared_ptr<ReviewSession> session;

    explicit BenchReview(bool withFixes) {
        ReviewSession::Loaded loaded;
        loaded.snapshot.transcript.id = "TR1";
        SpeakerProjection projection;
        projection.runID = "R1";
        projection.transcriptID = "TR1";
        for (int serial = 0; serial < meetingTurns; ++serial) {
            TranscriptSegment segment = benchReviewSegment(serial, withFixes);
            // The span covers words 0 up to 10, the whole segment. Speakers rotate, so turn 5 goes
            // to S1. The segment's id is copied here, before the segment is moved away below.
            projection.turns.push_back({.id = "T" + std::to_string(serial),
                                        .track = "mic",
                                        .start = segment.start,
                                        .end = segment.end,
                                        .speakerID = "S" + std::to_string(serial % 4),
                                        .spans = std::vector<WordSpan>{WordSpan{segment.id, 0, wordsPerTurn}},
                                        .assignmentScore = 1.0});
            loaded.snapshot.transcript.segments.push_back(std::move(segment));
        }
        // Both shown lists equal the full list, so no turn is hidden. They must be copied before
        // the projection is moved.
        projection.shownTurns = projection.turns;
        projection.shownTurnsWithHidden = projection.turns;
        loaded.snapshot.projection = std::move(projection);
        session = ReviewSession::make({.main = std::make_shared<ManualExecutor>(),
                                       .engine = testsupport::ScriptedReviewEngine::make(),
                                       .timer = std::make_shared<ManualTimer>(),
                                       .analyseVoices = false,
                                       .env = SystemEnv::host()},
                                      std::move(loaded));
    }
};

}  // namespace auren::bench
