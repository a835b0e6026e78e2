// The words of every shown turn of a review, as the window asks for them on
// each refresh: a three-hour meeting of 4,000 turns of ten words, one segment
// each, every tenth with a correction and every seventh with a review edit.
// Ours is ReviewSession::words over every shown turn, once with the word
// cache emptied before each pass (cold, as after a reread) and once warm;
// the bound is WordTiming::effectiveWords of every segment, the least any
// word list costs. Cold should stay within 3x of it and cached within 0.05x.
// Items per second counts turns.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "BenchReviewMeeting.hpp"

namespace {

using namespace auren;

using bench::BenchReview;
using bench::meetingTurns;
using bench::wordsPerTurn;

std::int64_t wordsOfShownTurns(ReviewSession& session) {
    std::int64_t count = 0;
    for (const ProjectedTurn& turn : session.shown().shownTurns()) {
        const std::vector<ReviewWord>& words = session.shown().words(turn);
        count += static_cast<std::int64_t>(words.size());
    }
    return count;
}

void ReviewTurnWordsCold(benchmark::State& state) {
    BenchReview review(true);
    if (wordsOfShownTurns(*review.session) != meetingTurns * wordsPerTurn) state.SkipWithError("wrong words");
    for (auto _ : state) {
        state.PauseTiming();
        review.session->turnCaches().forgetWords();
        review.session->turnCaches().forgetOwners();
        state.ResumeTiming();
        benchmark::DoNotOptimize(wordsOfShownTurns(*review.session));
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnWordsCached(benchmark::State& state) {
    BenchReview review(true);
    wordsOfShownTurns(*review.session);
    for (auto _ : state) benchmark::DoNotOptimize(wordsOfShownTurns(*review.session));
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnWordsBoundEffectiveWords(benchmark::State& state) {
    BenchReview review(true);
    const Transcript& transcript = review.session->state().snapshot.transcript;
    for (auto _ : state) {
        std::int64_t count = 0;
        for (const TranscriptSegment& segment : transcript.segments) {
            count += static_cast<std::int64_t>(WordTiming::effectiveWords(segment).size());
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

}  // namespace

BENCHMARK(ReviewTurnWordsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewTurnWordsCached)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewTurnWordsBoundEffectiveWords)->Unit(benchmark::kMillisecond);
