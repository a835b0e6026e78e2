// Building the speaker run of an hour's call with two diarized tracks: 1,000
// segments of 10 measured words (10,000 words), the microphone with two
// voices and the system audio with three, turns of 20 to 30 s with
// 192-dimensional embedding windows, text echo matching on. Reported as a
// real-time factor (seconds of work per second of meeting) beside the budget
// of 0.03 that the whole of speaker labelling has.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenSpeakers/Run/SpeakerRunBuilder.hpp"

namespace {

using auren::SpeakerRunBuilder::TrackInput;

constexpr double meetingSeconds = 3600;
constexpr int segmentCount = 1000;
constexpr int wordsPerSegment = 10;
constexpr double labellingBudget = 0.03;

auren::Transcript hourTranscript() {
    auren::Transcript transcript;
    transcript.id = "hour";
    const double spacing = meetingSeconds / segmentCount;
    for (int i = 0; i < segmentCount; ++i) {
        auren::TranscriptSegment segment;
        segment.id = "s" + std::to_string(i);
        segment.track = i % 2 == 0 ? "mic" : "system";
        segment.start = spacing * i;
        for (int w = 0; w < wordsPerSegment; ++w) {
            const double start = segment.start + 0.34 * w;
            const std::string text = "word" + std::to_string(i * wordsPerSegment + w);
            if (!segment.text.empty()) segment.text += " ";
            segment.words.push_back(auren::TimedWord{text, start, start + 0.3,
                                                     static_cast<std::int64_t>(segment.text.size()),
                                                     static_cast<std::int64_t>(text.size()), std::nullopt});
            segment.text += text;
        }
        segment.end = segment.words.back().end;
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

void SpeakerRunBuilderHourOfTwoTracks(benchmark::State& state) {
    const auto transcript = hourTranscript();
    const std::vector<TrackInput> inputs{
        {"mic", auren::TrackPolicy::diarized(), auren::FakeDiarizer::alternating({"A", "B"}, 20, meetingSeconds, 192)},
        {"system", auren::TrackPolicy::diarized(),
         auren::FakeDiarizer::alternating({"C", "D", "E"}, 30, meetingSeconds, 192)}};
    auto parameters = auren::AlignmentParameters::v1;
    parameters.echoWindowSeconds = 1.0;
    const auto engine = auren::FakeDiarizer::fakeInfo();
    for (auto _ : state) {
        auto result = auren::SpeakerRunBuilder::build({.sessionID = "session",
                                                        .transcript = transcript,
                                                        .tracks = inputs,
                                                        .engine = engine,
                                                        .parameters = parameters,
                                                        .id = "run"});
        benchmark::DoNotOptimize(result);
    }
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * meetingSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["labellingBudget"] = labellingBudget;
}

BENCHMARK(SpeakerRunBuilderHourOfTwoTracks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
