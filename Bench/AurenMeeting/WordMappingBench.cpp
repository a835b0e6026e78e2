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

#include "AurenMeeting/PostProcessing/WordMapping.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace {

using namespace auren;

constexpr int benchSegments = 2000;
constexpr int benchWordsPerSegment = 10;
constexpr double benchSegmentSeconds = 3.6;
constexpr double benchWordSeconds = benchSegmentSeconds / benchWordsPerSegment;

const std::vector<std::string> benchVocabulary = {"we",     "should", "ship", "the",  "release", "before",
                                                  "friday", "and",    "then", "plan", "budget",  "review"};

// Segment `serial` of track "mic", its word `fixed` (when not negative)
// replaced by "Kubernetes" where "cube a net ease" was heard.
TranscriptSegment benchSegment(int serial, int fixed) {
    TranscriptSegment segment;
    segment.id = "mic-" + std::to_string(serial);
    segment.track = "mic";
    segment.start = serial * benchSegmentSeconds;
    segment.end = segment.start + benchSegmentSeconds;
    for (int w = 0; w < benchWordsPerSegment; ++w) {
        const std::string text =
            w == fixed ? "Kubernetes" : benchVocabulary[static_cast<std::size_t>(serial + w) % benchVocabulary.size()];
        if (!segment.text.empty()) segment.text += ' ';
        const double start = segment.start + w * benchWordSeconds;
        segment.words.push_back(TimedWord{text, start, start + benchWordSeconds * 0.8,
                                          static_cast<std::int64_t>(segment.text.size()),
                                          static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    if (fixed >= 0) {
        segment.fixes = std::vector<TranscriptWordFix>{
            TranscriptWordFix{fixed, fixed + 1, "cube a net ease", TranscriptWordFixKind::term, 4, std::nullopt}};
    }
    return segment;
}

struct BenchRevisions {
    Transcript before;
    Transcript after;

    BenchRevisions() {
        before.id = "B";
        after.id = "F";
        after.fixedFrom = "B";
        for (int serial = 0; serial < benchSegments; ++serial) {
            before.segments.push_back(benchSegment(serial, -1));
            after.segments.push_back(benchSegment(serial, serial % 10 == 0 ? 4 : -1));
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
        benchmark::DoNotOptimize(mapping.owned().size());
    }
    state.SetItemsProcessed(state.iterations() * benchSegments * benchWordsPerSegment);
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
    state.SetItemsProcessed(state.iterations() * benchSegments * benchWordsPerSegment);
}

}  // namespace

BENCHMARK(WordMappingTwoHourTranscript)->Unit(benchmark::kMillisecond);
BENCHMARK(WordMappingTwoHourTranscriptBoundEffectiveWords)->Unit(benchmark::kMillisecond);
