// Live text corrections applied to the final transcript of a two-hour
// meeting: 2000 segments of ten timed words (20,000 words, every word a
// different one) and 300 corrections of two words each, spread over the
// meeting. Our figure is LiveHints::applyingText; the bound is finding each
// correction's heard words alone, 300 calls of locatedMatch over the same
// transcript. Items per second counts corrections.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsTextOutcome.hpp"
#include "AurenMeetingTests/Live/LiveHints/LiveHintsTestSupport.hpp"

namespace {

using namespace auren;

constexpr int segmentCount = 2000;
constexpr int wordsPerSegment = 10;
constexpr int correctionCount = 300;
constexpr double wordSeconds = 0.36;

struct CorrectedMeeting {
    Transcript transcript;
    std::vector<LiveHint> hints;

    CorrectedMeeting() {
        std::vector<TranscriptSegment> segments;
        for (int s = 0; s < segmentCount; ++s) {
            std::vector<livehintstests::HeardWord> words;
            for (int w = 0; w < wordsPerSegment; ++w) {
                const int n = s * wordsPerSegment + w;
                words.push_back({"word" + std::to_string(n), n * wordSeconds, (n + 1) * wordSeconds});
            }
            segments.push_back(livehintstests::heardSegment("seg-" + std::to_string(s), words));
        }
        transcript = livehintstests::transcriptOf(std::move(segments));
        for (int c = 0; c < correctionCount; ++c) {
            const int n = c * (segmentCount * wordsPerSegment / correctionCount) + 3;
            LiveHint hint = livehintstests::hintAt("word" + std::to_string(n) + " word" + std::to_string(n + 1),
                                                n * wordSeconds, (n + 2) * wordSeconds, "live-" + std::to_string(c),
                                                3, 5);
            hint.action = LiveHint::Action::replaceText("fixed" + std::to_string(c) + " words");
            hints.push_back(std::move(hint));
        }
    }
};

const CorrectedMeeting& correctedMeeting() {
    static const CorrectedMeeting instance;
    return instance;
}

void BM_LiveCorrectionsOurs(benchmark::State& state) {
    const auto& meeting = correctedMeeting();
    const Date now = dateFromUnixSeconds(1'800'000'000);
    for (auto _ : state) {
        auto outcome = LiveHints::applyingText(meeting.hints, meeting.transcript, now);
        if (outcome.applied != correctionCount) state.SkipWithError("not every correction applied");
        benchmark::DoNotOptimize(outcome);
    }
    state.SetItemsProcessed(state.iterations() * correctionCount);
}
BENCHMARK(BM_LiveCorrectionsOurs)->Unit(benchmark::kMillisecond);

void BM_LiveCorrectionsBoundLocatedMatch(benchmark::State& state) {
    const auto& meeting = correctedMeeting();
    for (auto _ : state) {
        for (const auto& hint : meeting.hints) {
            auto found = LiveHints::locatedMatch(hint, meeting.transcript, hint.heard);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * correctionCount);
}
BENCHMARK(BM_LiveCorrectionsBoundLocatedMatch)->Unit(benchmark::kMillisecond);

}  // namespace
