// The JSON conventions on a two-hour transcript: encoding beside nlohmann's
// dump of the same value, decoding beside nlohmann's parse of the same text,
// and the version probe of a schema-versioned file beside one parse.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace {

using namespace auren;

// About 150 words a minute for two hours, in segments of twenty words.
Transcript twoHourTranscript() {
    Transcript transcript;
    transcript.id = "T1";
    transcript.locale = "en-US";
    transcript.source = "/home/user/meeting.caf";
    const int words = 150 * 120;
    double at = 0;
    for (int s = 0; s < words / 20; ++s) {
        TranscriptSegment segment;
        segment.id = "S" + std::to_string(s);
        segment.start = at;
        segment.track = "mic";
        std::int64_t offset = 0;
        for (int w = 0; w < 20; ++w) {
            TimedWord word;
            word.text = "word" + std::to_string(w);
            word.start = at;
            at += 0.4;
            word.end = at;
            word.utf16Offset = offset;
            word.utf16Length = static_cast<std::int64_t>(word.text.size());
            word.confidence = 0.93;
            offset += word.utf16Length + 1;
            segment.text += (w ? " " : "") + word.text;
            segment.words.push_back(std::move(word));
        }
        segment.end = at;
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

const Transcript& transcript() {
    static const Transcript value = twoHourTranscript();
    return value;
}

void BM_EncodeOurs(benchmark::State& state) {
    const nlohmann::json value = transcript();
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::encode(value, false));
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);

void BM_EncodeBoundDump(benchmark::State& state) {
    const nlohmann::json value = transcript();
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
}
BENCHMARK(BM_EncodeBoundDump)->Unit(benchmark::kMillisecond);

void BM_DecodeOurs(benchmark::State& state) {
    const std::string text = AurenJSON::encode(transcript(), false);
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::decode<Transcript>(text));
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);

void BM_DecodeBoundParse(benchmark::State& state) {
    const std::string text = AurenJSON::encode(transcript(), false);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_DecodeBoundParse)->Unit(benchmark::kMillisecond);

}  // namespace
