// The automatic word mapping of a two-hour meeting's transcript onto its
// fixed revision: 2,000 segments of ten measured words (20,000 words), one
// segment in ten with a word replaced by a term fix, every other segment
// unchanged. Ours is WordMapping(from:to:) as a speaker-label carry builds it.
// The bound is one WordTiming::effectiveWords pass over the segments of both
// revisions, the least any mapping must do. Items per second counts words of
// the new revision.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MeetingBenchSupport.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace {

using namespace auren;


struct BenchRevisions {
    Transcript before;
    Transcript after;

    BenchRevisions() {
        before.id = "B";
        after.id = "F";
        after.fixedFrom = "B";
        for (int serial = 0; serial < bench::twoHour::segments; ++serial) {
            before.segments.push_back(bench::twoHour::segment(serial, -1));
            after.segments.push_back(bench::twoHour::segment(serial, serial % 10 == 0 ? 4 : -1, "cube a net ease", 4));
        }
    }
};

const BenchRevisions& benchRevisions() {
    static const BenchRevisions instance;
    return instance;
}

void WordMappingTwoHourTranscript(benchmark::State& state) {
    const auto& revisions = benchRevisions();
    for (auto _ : state) {
        const WordMapping mapping(revisions.before, revisions.after);
        benchmark::DoNotOptimize(mapping.order().data());
    }
    state.SetItemsProcessed(state.iterations() * bench::twoHour::segments * bench::twoHour::wordsPerSegment);
}

void WordMappingTwoHourTranscriptBoundEffectiveWords(benchmark::State& state) {
    const auto& revisions = benchRevisions();
    for (auto _ : state) {
        std::size_t words = 0;
        for (const auto* transcript : {&revisions.before, &revisions.after}) {
            for (const auto& segment : transcript->segments) {
                const auto effective = WordTiming::effectiveWords(segment);
                words += effective.size();
                benchmark::DoNotOptimize(effective.data());
            }
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * bench::twoHour::segments * bench::twoHour::wordsPerSegment);
}

}  // namespace

BENCHMARK(WordMappingTwoHourTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(WordMappingTwoHourTranscriptBoundEffectiveWords)->Unit(benchmark::kMillisecond);
