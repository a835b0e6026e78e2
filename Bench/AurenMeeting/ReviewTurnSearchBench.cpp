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
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "BenchReviewMeeting.hpp"

namespace {

using namespace auren;

using bench::BenchReview;
using bench::meetingTurns;
using bench::wordsPerTurn;

void ReviewTurnSearch(benchmark::State& state) {
    BenchReview review(false);
    if (review.session->shown().turns("cafe").size() != meetingTurns / 10) state.SkipWithError("wrong turns found");
    for (auto _ : state) {
        auto found = review.session->shown().turns("cafe");
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnSearchBoundFirstSearch(benchmark::State& state) {
    BenchReview review(false);
    for (auto _ : state) {
        state.PauseTiming();
        review.session->turnCaches().forgetTexts();
        state.ResumeTiming();
        auto found = review.session->shown().turns("cafe");
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

}  // namespace

BENCHMARK(ReviewTurnSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewTurnSearchBoundFirstSearch)->Unit(benchmark::kMillisecond);
