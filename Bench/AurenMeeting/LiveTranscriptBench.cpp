// The live view's paragraphs of a long meeting: 1000 finalized phrases of
// twelve timed words, alternating between the microphone and the system
// audio, a volatile phrase on each track and 50 live corrections. Our figures
// are LiveTranscript::paragraphs for a meeting in person and for a call
// (which also hides the microphone's echo of the call's audio); the bound is
// a plain loop that makes one run of each phrase's trimmed text, measured in
// the same run. Items per second counts finalized phrases.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/LiveTranscript/LiveTranscript.hpp"
#include "AurenMeetingTests/LiveSessionTestSupport.hpp"

namespace {

using namespace auren;

constexpr int phraseCount = 1000;

struct Meeting {
    std::vector<TranscriptSegment> finals;
    std::map<std::string, std::vector<TranscriptSegment>> volatileSegments;
    std::vector<LiveHint> hints;

    Meeting() {
        const std::string text = "so the plan for this week is to ship the new build on friday";
        for (int n = 0; n < phraseCount; ++n) {
            const std::string track = n % 2 == 0 ? "mic" : "system";
            finals.push_back(testsupport::livePhrase("seg-" + std::to_string(n), track, n * 4.0, text));
        }
        for (const std::string track : {"mic", "system"}) {
            volatileSegments[track] = {testsupport::livePhrase("v", track, phraseCount * 4.0, "and then we will")};
        }
        for (int n = 0; n < 50; ++n) {
            const std::string segment = "seg-" + std::to_string(n * 20);
            // Each hint covers its phrase's fourteen words.
            hints.push_back(n % 2 == 0 ? testsupport::textHint("h" + std::to_string(n), text, "corrected", segment,
                                                               0, 14)
                                       : testsupport::speakerHint("h" + std::to_string(n), "Ada", segment, 0, 14));
        }
    }
};

const Meeting& meeting() {
    static const Meeting instance;
    return instance;
}

void paragraphsOf(benchmark::State& state, MeetingMode mode) {
    const auto& m = meeting();
    const auto echo = LiveTranscript::echoParameters(mode);
    for (auto _ : state) {
        auto paragraphs = LiveTranscript::paragraphs(m.finals, m.volatileSegments, echo, m.hints);
        benchmark::DoNotOptimize(paragraphs);
    }
    state.SetItemsProcessed(state.iterations() * phraseCount);
}

void LiveTranscriptParagraphsInPerson(benchmark::State& state) { paragraphsOf(state, MeetingMode::inPerson); }
void LiveTranscriptParagraphsCall(benchmark::State& state) { paragraphsOf(state, MeetingMode::call); }

void PlainRunPerPhrase(benchmark::State& state) {
    const auto& m = meeting();
    for (auto _ : state) {
        std::vector<LiveRun> runs;
        runs.reserve(m.finals.size());
        for (const auto& segment : m.finals) runs.push_back(LiveRun{Unicode::trimmedWhitespace(segment.text), true});
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * phraseCount);
}

BENCHMARK(LiveTranscriptParagraphsInPerson)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveTranscriptParagraphsCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRunPerPhrase)->Unit(benchmark::kMicrosecond);

}  // namespace
