// Searching the turns of a review, as the window does on every keystroke of
// its search field: a three-hour meeting of 4,000 turns of ten words, one
// segment each, searched for a word that every tenth turn says, ignoring case
// and accents. Ours is the search again with the texts of the turns already
// worked out (the review's text cache warm, as from the second search on);
// the bound is the first search of the same review, which works every text
// out. Ours is held to 0.2x of it. Items per second counts turns searched.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"
#include "Support/ScriptedReviewEngine.hpp"

namespace {

using namespace auren;

constexpr int meetingTurns = 4000;
constexpr int wordsPerTurn = 10;
constexpr double turnSeconds = 2.7;  // 4,000 turns: three hours

TranscriptSegment benchSegment(int serial) {
    static const std::vector<std::string> words = {"we",   "should", "ship", "the",    "release", "before",
                                                   "friday", "and",  "then", "plan", "budget",  "review"};
    TranscriptSegment segment;
    segment.id = "mic-" + std::to_string(serial);
    segment.track = "mic";
    segment.start = serial * turnSeconds;
    segment.end = segment.start + turnSeconds;
    for (int w = 0; w < wordsPerTurn; ++w) {
        const std::string text =
            serial % 10 == 0 && w == 4 ? "Café" : words[static_cast<std::size_t>(serial + w) % words.size()];
        if (!segment.text.empty()) segment.text += ' ';
        const double start = segment.start + w * turnSeconds / wordsPerTurn;
        segment.words.push_back(TimedWord{text, start, start + 0.2, static_cast<std::int64_t>(segment.text.size()),
                                          static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    return segment;
}

struct BenchReview {
    std::shared_ptr<ReviewSession> session;

    BenchReview() {
        ReviewSession::Loaded loaded;
        loaded.snapshot.transcript.id = "TR1";
        SpeakerProjection projection;
        projection.runID = "R1";
        projection.transcriptID = "TR1";
        for (int serial = 0; serial < meetingTurns; ++serial) {
            TranscriptSegment segment = benchSegment(serial);
            projection.turns.emplace_back("T" + std::to_string(serial), "mic", segment.start, segment.end,
                                          "S" + std::to_string(serial % 4), std::nullopt,
                                          std::vector<WordSpan>{WordSpan{segment.id, 0, wordsPerTurn}}, false,
                                          std::vector<std::string>{}, 1.0, WordTimingQuality::measured, false,
                                          false, false, false, false, std::nullopt);
            loaded.snapshot.transcript.segments.push_back(std::move(segment));
        }
        projection.shownTurns = projection.turns;
        projection.shownTurnsWithHidden = projection.turns;
        loaded.snapshot.projection = std::move(projection);
        session = ReviewSession::make({.main = std::make_shared<ManualExecutor>(),
                                       .engine = testsupport::ScriptedReviewEngine::make(),
                                       .timer = std::make_shared<ManualTimer>(),
                                       .analyseVoices = false},
                                      std::move(loaded));
    }
};

void ReviewTurnSearch(benchmark::State& state) {
    BenchReview review;
    if (review.session->turns("cafe").size() != meetingTurns / 10) state.SkipWithError("wrong turns found");
    for (auto _ : state) {
        auto found = review.session->turns("cafe");
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnSearchBoundFirstSearch(benchmark::State& state) {
    BenchReview review;
    for (auto _ : state) {
        state.PauseTiming();
        review.session->state().textCache.clear();
        state.ResumeTiming();
        auto found = review.session->turns("cafe");
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

}  // namespace

BENCHMARK(ReviewTurnSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewTurnSearchBoundFirstSearch)->Unit(benchmark::kMillisecond);
