// The word edits a review's close learns from, read from a two-hour meeting:
// 2,000 segments of ten words on two tracks, 1,000 turns of two segments
// each, every tenth segment with an automatic correction read from the
// revision it was fixed from and 300 review edits, some at a segment's last
// word so that their context lies across the border. Ours is
// ReviewLearning::edits over the whole meeting; the bound is
// WordTiming::effectiveWords of every segment once, the least reading any
// segment's words costs. Ours should stay within 3x of it. Items per second
// counts segments.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearning.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace {

using namespace auren;

constexpr int segments = 2000;
constexpr int wordsPerSegment = 10;
constexpr double segmentSeconds = 3.6;  // 2,000 segments: two hours

// Segment `serial` of the current revision (`fixed`) or of the one it was
// fixed from: every tenth says "Café" where "cafe" was heard, and three in
// twenty carry a review edit of "than plan" into "then plan" (one of them at
// the last word).
TranscriptSegment learningSegment(int serial, bool fixed) {
    static const std::vector<std::string> words = {"we",   "should", "ship", "the",    "release", "before",
                                                   "friday", "and",  "then", "plan", "budget",  "review"};
    TranscriptSegment segment;
    segment.id = "seg-" + std::to_string(serial);
    segment.track = serial % 2 == 0 ? "mic" : "system";
    segment.start = (serial / 2) * 2 * segmentSeconds;
    segment.end = segment.start + segmentSeconds;
    const bool corrected = serial % 10 == 0;
    const int edited = serial % 20;  // 0, 1: an edit at words 7..<9; 4: at the last word
    for (int w = 0; w < wordsPerSegment; ++w) {
        std::string text = words[static_cast<std::size_t>(serial + w) % words.size()];
        if (corrected && w == 4) text = fixed ? "Café" : "cafe";
        if (edited < 2 && w == 7) text = "then";
        if (edited < 2 && w == 8) text = "plan";
        if (edited == 4 && w == 9) text = "Budget";
        if (!segment.text.empty()) segment.text += ' ';
        const double start = segment.start + w * segmentSeconds / wordsPerSegment;
        segment.words.push_back(TimedWord{text, start, start + 0.2,
                                          static_cast<std::int64_t>(UTF16::units(segment.text).size()),
                                          static_cast<std::int64_t>(UTF16::units(text).size()), std::nullopt});
        segment.text += text;
    }
    std::vector<TranscriptWordFix> fixes;
    if (corrected && fixed) fixes.push_back({4, 5, "cafe", TranscriptWordFixKind::correction});
    if (edited < 2) fixes.push_back({7, 9, "than plan", TranscriptWordFixKind::reviewEdit, 2});
    if (edited == 4) fixes.push_back({9, 10, "budgie", TranscriptWordFixKind::reviewEdit});
    if (!fixes.empty()) segment.fixes = std::move(fixes);
    return segment;
}

struct LearningMeeting {
    Transcript transcript;
    std::optional<Transcript> base = Transcript{};  // as a closing review reads it
    std::vector<std::vector<WordSpan>> turns;

    LearningMeeting() {
        transcript.id = "TR1";
        transcript.fixedFrom = "TR0";
        base->id = "TR0";
        for (int serial = 0; serial < segments; ++serial) {
            transcript.segments.push_back(learningSegment(serial, true));
            base->segments.push_back(learningSegment(serial, false));
        }
        // Turn t: the segments 2t and 2t+2 of one track (its speaker goes on
        // after the other track's segment between them).
        for (int t = 0; t < segments / 2; ++t) {
            const int first = (t / 2) * 4 + t % 2;
            std::vector<WordSpan> spans{{"seg-" + std::to_string(first), 0, wordsPerSegment}};
            if (first + 2 < segments) spans.push_back({"seg-" + std::to_string(first + 2), 0, wordsPerSegment});
            turns.push_back(std::move(spans));
        }
    }
};

void ReviewLearningEdits(benchmark::State& state) {
    const LearningMeeting meeting;
    const auto found = ReviewLearning::edits(meeting.transcript, meeting.turns, meeting.base);
    if (found.size() != 300) state.SkipWithError("wrong edits");
    for (auto _ : state) benchmark::DoNotOptimize(ReviewLearning::edits(meeting.transcript, meeting.turns, meeting.base));
    state.SetItemsProcessed(state.iterations() * segments);
}

void ReviewLearningEditsBoundEffectiveWords(benchmark::State& state) {
    const LearningMeeting meeting;
    for (auto _ : state) {
        std::int64_t count = 0;
        for (const TranscriptSegment& segment : meeting.transcript.segments)
            count += static_cast<std::int64_t>(WordTiming::effectiveWords(segment).size());
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * segments);
}

}  // namespace

BENCHMARK(ReviewLearningEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewLearningEditsBoundEffectiveWords)->Unit(benchmark::kMillisecond);
