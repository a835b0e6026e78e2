// Reading a schema-versioned file (a pronunciation list of 1,000 entries):
// the version check and decode beside one plain decode of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"

namespace {

using namespace auren;

// Every pass puts a different number in the written form, from "written 0" to "written 999", so no
// entry repeats another's.
std::string listText() {
    PronunciationList list;
    for (int i = 0; i < 1000; ++i) {
        list.set("written " + std::to_string(i), "said " + std::to_string(i), dateFromUnixSeconds(1'700'000'000));
    }
    return AurenJSON::encode(list, true);
}

// The text is encoded once before the loop, so neither building the list nor encoding it is timed.
void BM_VersionedDecodeOurs(benchmark::State& state) {
    const std::string text = listText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SchemaVersion::decode<PronunciationList>(
            text, PronunciationList::currentSchemaVersion, "pronunciations.json", SchemaVersion::DamageMessage::plain));
    }
}
BENCHMARK(BM_VersionedDecodeOurs)->Unit(benchmark::kMillisecond);

// Decodes the same text with no version or file name given, so the gap between the two rows is
// what SchemaVersion::decode adds.
void BM_VersionedDecodeBoundOneDecode(benchmark::State& state) {
    const std::string text = listText();
    for (auto _ : state) benchmark::DoNotOptimize(AurenJSON::decode<PronunciationList>(text));
}
BENCHMARK(BM_VersionedDecodeBoundOneDecode)->Unit(benchmark::kMillisecond);

}  // namespace
