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
#include "AurenMeeting/Review/ReviewSession.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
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
    if (serial % 10 == 0) segment.fixes = std::vector<TranscriptWordFix>{{4, 5, "cafe", TranscriptWordFixKind::correction}};
    if (serial % 7 == 0) {
        if (!segment.fixes) segment.fixes.emplace();
        segment.fixes->push_back({7, 9, "than plan", TranscriptWordFixKind::reviewEdit, 2});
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

std::int64_t wordsOfShownTurns(ReviewSession& session) {
    std::int64_t count = 0;
    for (const ProjectedTurn& turn : session.shownTurns()) {
        const std::vector<ReviewWord>& words = session.words(turn);
        count += static_cast<std::int64_t>(words.size());
    }
    return count;
}

void ReviewTurnWordsCold(benchmark::State& state) {
    BenchReview review;
    if (wordsOfShownTurns(*review.session) != meetingTurns * wordsPerTurn) state.SkipWithError("wrong words");
    for (auto _ : state) {
        state.PauseTiming();
        review.session->state().wordCache.clear();
        review.session->state().segmentOwners.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(wordsOfShownTurns(*review.session));
    }
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnWordsCached(benchmark::State& state) {
    BenchReview review;
    wordsOfShownTurns(*review.session);
    for (auto _ : state) benchmark::DoNotOptimize(wordsOfShownTurns(*review.session));
    state.SetItemsProcessed(state.iterations() * meetingTurns);
}

void ReviewTurnWordsBoundEffectiveWords(benchmark::State& state) {
    BenchReview review;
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
