// The echo label statistics of a one-hour call: 225,000 mask frames in
// stretches of silence, echo and local speech (local at −20 dB with
// evidence, or at 0 dB without), 800 microphone segments of ten measured
// words (8,000 words), one turn each among three speakers, every turn shown
// as a row of its own. Ours is EchoLabelStats::compare. The bound is the two
// SpeakerProjection::replay calls of the same run under the two masks, their
// contexts made beforehand: the projection work compare cannot do without.
// Items per second counts microphone words.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenSpeakers/EchoLabels/EchoLabelStats.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace {

using namespace auren;

constexpr std::int64_t benchFrames = 225'000;
constexpr int benchTurns = 800;
constexpr int benchWordsPerTurn = 10;
// 800 turns of 4.5 s fill 3,600 s, the same hour that the 225,000 mask frames cover at 16 ms each.
// Changing one of these constants alone would leave words past the end of the mask, or mask with
// no words over it.
constexpr double benchTurnSeconds = 4.5;

AcousticEchoMask benchMask() {
    std::vector<std::uint8_t> classes(benchFrames);
    std::vector<std::int8_t> levels(benchFrames);
    // The fixed start value and the wrap of unsigned 32-bit arithmetic give the same mask on every
    // run, so timings from different runs compare the same work.
    std::uint32_t state = 12345;
    std::int64_t frame = 0;
    while (frame < benchFrames) {
        state = state * 1664525u + 1013904223u;
        // A stretch lasts 10 to 59 frames. Length and kind come from the higher bits of one state,
        // since the lowest bits of such a generator repeat after a few steps.
        const std::int64_t length = 10 + static_cast<std::int64_t>((state >> 8) % 50);
        const auto kind = static_cast<std::uint8_t>((state >> 20) % 4);  // 3: local without evidence
        // The min cuts the last stretch at the end of the arrays: one that starts at frame 224,990
        // with length 40 writes 10 frames, and the outer loop then ends.
        for (std::int64_t f = frame; f < std::min(frame + length, benchFrames); ++f) {
            // The class values are 0 silence, 1 echo and 2 local speech, so kind 3 is folded into
            // class 2. Only the level tells the two local kinds apart: −40, in half dB, is −20 dB
            // for kind 2, and kind 3 keeps 0.
            classes[static_cast<std::size_t>(f)] = kind == 3 ? 2 : kind;
            levels[static_cast<std::size_t>(f)] = kind == 2 ? -40 : 0;
        }
        frame += length;
    }
    return AcousticEchoMask::make(std::move(classes), std::move(levels)).value();
}

struct BenchCall {
    Transcript transcript;
    DiarizationRun run;
    AcousticEchoMask mask;

    BenchCall() : mask(benchMask()) {
        transcript.id = "tr";
        run.id = "run";
        run.transcriptID = "tr";
        // The ids S1 to S3 and the clusters "mic:S1" to "mic:S3" must match the ones the turns
        // below spell out, as nothing but these strings links a turn to its speaker.
        for (int s = 1; s <= 3; ++s) {
            const std::string id = "S" + std::to_string(s);
            run.speakers.push_back(
                SessionSpeaker{id, s, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:" + id}});
        }
        for (int t = 0; t < benchTurns; ++t) {
            TranscriptSegment segment;
            segment.id = "mic-" + std::to_string(t);
            segment.track = "mic";
            segment.start = t * benchTurnSeconds;
            segment.end = segment.start + benchWordsPerTurn * 0.4;
            for (int w = 0; w < benchWordsPerTurn; ++w) {
                // The space goes in before the word's offset is read from the text's size, so the
                // offset points at the word's first letter: 0, 5, 10 and so on for four-letter
                // words. Adding it afterwards would shift every offset but the first.
                if (!segment.text.empty()) segment.text += ' ';
                const double start = segment.start + w * 0.4;
                segment.words.push_back(TimedWord{"word", start, start + 0.3,
                                                  static_cast<std::int64_t>(segment.text.size()), 4, std::nullopt});
                segment.text += "word";
            }
            // Turns go round S1, S2, S3, so two neighbouring turns never share a speaker.
            const std::string speaker = "S" + std::to_string(1 + t % 3);
            SpeakerTurn turn;
            turn.id = "T" + std::to_string(t);
            turn.track = "mic";
            turn.start = segment.start;
            turn.end = segment.end;
            turn.speakerID = speaker;
            turn.clusterID = "mic:" + speaker;
            // The span takes in all ten words of the segment. It copies the segment's id, so it
            // has to be made before the segment is moved into the transcript below.
            turn.spans = {WordSpan{segment.id, 0, benchWordsPerTurn}};
            turn.assignmentScore = 1;
            run.turns.push_back(std::move(turn));
            transcript.segments.push_back(std::move(segment));
        }
    }
};

// Built on the first call and then shared by both benchmarks, which fetch it before their timed
// loops, so making the call is never measured.
const BenchCall& benchCall() {
    static const BenchCall instance;
    return instance;
}

// The row layout handed to compare as a callback. With one turn a row nothing is merged, which
// gives the largest number of rows for these turns.
std::vector<std::vector<ProjectedTurn>> benchRows(const std::vector<ProjectedTurn>& turns) {
    std::vector<std::vector<ProjectedTurn>> rows;
    rows.reserve(turns.size());
    for (const auto& turn : turns) rows.push_back({turn});
    return rows;
}

void EchoLabelStatsOneHourCall(benchmark::State& state) {
    const auto& call = benchCall();
    for (auto _ : state) {
        auto stats = EchoLabelStats::compare(call.transcript, call.mask, call.run, {}, benchRows);
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(state.iterations() * benchTurns * benchWordsPerTurn);
}

void EchoLabelStatsOneHourCallBoundReplays(benchmark::State& state) {
    const auto& call = benchCall();
    std::vector<SpeakerProjection::Context> contexts;
    // Both contexts are finished before timing starts, so the loop below measures the replays
    // alone. The first uses the mask that counts every local frame, the second the call's mask as
    // it is.
    for (const auto& mask : {call.mask.countingEveryLocalFrame(), call.mask}) {
        contexts.push_back(ProjectionBuilder::context(call.run, call.transcript, std::nullopt, {}, mask));
        contexts.back().joinsSameNames = true;
    }
    for (auto _ : state) {
        for (const auto& context : contexts) {
            auto projection = SpeakerProjection::replay(context, {}, 0);
            benchmark::DoNotOptimize(projection.shownTurns.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * benchTurns * benchWordsPerTurn);
}

}  // namespace

BENCHMARK(EchoLabelStatsOneHourCall)->Unit(benchmark::kMillisecond);
BENCHMARK(EchoLabelStatsOneHourCallBoundReplays)->Unit(benchmark::kMillisecond);
