// The path a stored transcript takes, on a long meeting of 20,000 segments
// (and, decoding, on a two-hour one of 2,000):
// the record to its pretty text (what the archive writes) beside nlohmann's
// dump(2) of the same value already built as a tree, and that text back to
// the record beside nlohmann's parse of the same text into a tree. Run them
// interleaved (`make bench`) and compare the medians of each pair. Encoding
// writes the segments of so long a record, and decoding reads those of so
// long a text, on several threads: their CPU time is the whole process's.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONPartsWriter.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace {

using namespace auren;

constexpr int segmentCount = 20'000;
constexpr int wordsPerSegment = 6;
// A two-hour meeting as the exports read it: 20,000 words in 2,000 segments.
constexpr int twoHourSegments = 2'000;
constexpr int twoHourWordsPerSegment = 10;

// Segments of six words on two tracks, named speakers on every other one, a
// few words of accented text, an emoji and a quotation, and a fix now and then.
Transcript longMeeting(int segmentCount, int wordsPerSegment) {
    static const char* vocabulary[] = {"so",    "the",  "plan",    "café", "is",   "to",
                                       "ship",  "naïve", "\"build\"", "on",   "👍",   "friday"};
    Transcript transcript;
    transcript.id = "5E0F7A52-3C1B-4D0A-9C55-0A8D2B1E6F10";
    transcript.createdAt = dateFromUnixSeconds(1'750'000'000);
    transcript.locale = "en-US";
    transcript.source = "/home/user/Meetings/2025-06-15 Weekly/audio";
    transcript.languages = std::vector<std::string>{"en-US", "fr-FR"};
    double at = 0;
    for (int s = 0; s < segmentCount; ++s) {
        TranscriptSegment segment;
        segment.id = "S" + std::to_string(s);
        segment.start = at;
        segment.track = s % 2 == 0 ? "mic" : "system";
        if (s % 2 == 1) segment.speakerID = "speaker-" + std::to_string(s % 5);
        std::int64_t offset = 0;
        for (int w = 0; w < wordsPerSegment; ++w) {
            TimedWord word;
            word.text = vocabulary[(s + w) % 12];
            word.start = at;
            at += 0.37;
            word.end = at;
            word.utf16Offset = offset;
            word.utf16Length = static_cast<std::int64_t>(word.text.size());
            if (w != 3) word.confidence = 0.5 + 0.01 * ((s * 7 + w) % 50);
            offset += word.utf16Length + 1;
            segment.text += (w ? " " : "") + word.text;
            segment.words.push_back(std::move(word));
        }
        if (s % 50 == 0) {
            segment.fixes = std::vector<TranscriptWordFix>{
                TranscriptWordFix{1, 2, "the", TranscriptWordFixKind::correction, std::nullopt, std::nullopt}};
        }
        segment.end = at;
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

const Transcript& meeting() {
    static const Transcript value = longMeeting(segmentCount, wordsPerSegment);
    return value;
}

const std::string& meetingText() {
    static const std::string text = AurenJSON::encode(meeting(), true);
    return text;
}

const std::string& twoHourText() {
    static const std::string text = AurenJSON::encode(longMeeting(twoHourSegments, twoHourWordsPerSegment), true);
    return text;
}

void BM_EncodeTranscriptOurs(benchmark::State& state) {
    const Transcript& transcript = meeting();
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::encode(transcript, true));
    state.SetLabel("ours: record to pretty text");
}
BENCHMARK(BM_EncodeTranscriptOurs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same text written by one writer on the calling thread.
void BM_EncodeTranscriptOursOneThread(benchmark::State& state) {
    const Transcript& transcript = meeting();
    for (auto _ : state) benchmark::DoNotOptimize(JSONPartsWriter::encodeWhole(transcript, true));
    state.SetLabel("ours: record to pretty text on one thread");
}
BENCHMARK(BM_EncodeTranscriptOursOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_EncodeTranscriptBoundDump(benchmark::State& state) {
    const nlohmann::json tree = meeting();
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump(2));
    state.SetLabel("bound: dump(2) of the built tree");
}
BENCHMARK(BM_EncodeTranscriptBoundDump)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeTranscriptOurs(benchmark::State& state) {
    const std::string& text = meetingText();
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::decode<Transcript>(text));
    state.SetLabel("ours: pretty text to record");
}
BENCHMARK(BM_DecodeTranscriptOurs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeTranscriptBoundParse(benchmark::State& state) {
    const std::string& text = meetingText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetLabel("bound: json::parse of the same text");
}
BENCHMARK(BM_DecodeTranscriptBoundParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeTwoHourTranscriptOurs(benchmark::State& state) {
    const std::string& text = twoHourText();
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::decode<Transcript>(text));
    state.SetLabel("ours: two hours' pretty text to record");
}
BENCHMARK(BM_DecodeTwoHourTranscriptOurs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeTwoHourTranscriptBoundParse(benchmark::State& state) {
    const std::string& text = twoHourText();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetLabel("bound: json::parse of the same text");
}
BENCHMARK(BM_DecodeTwoHourTranscriptBoundParse)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
