// The live view's paragraphs of a long meeting: 1000 finalized phrases of
// twelve timed words, alternating between the microphone and the system
// audio, a volatile phrase on each track and 50 live corrections. Our figures
// are LiveTranscript::paragraphs for a meeting in person and for a call
// (which also hides the microphone's echo of the call's audio). The bound
// does the same grouping with the standard library alone: a paragraph at each
// change of track or gap, each phrase's words joined into the text of its
// run, a hinted phrase's text replaced, the volatile phrases last. Items per
// second counts finalized phrases.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "AurenMeeting/Live/LiveTranscript/LiveTranscript.hpp"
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

struct BoundParagraph {
    std::string track;
    std::vector<std::string> runs;
};

// The words of a phrase joined by single spaces.
std::string boundJoinedWords(const TranscriptSegment& segment) {
    std::string text;
    for (const auto& word : segment.words) {
        if (!text.empty()) text += ' ';
        text += word.text;
    }
    return text;
}

void LiveTranscriptParagraphsBoundStandardLibrary(benchmark::State& state) {
    const auto& m = meeting();
    for (auto _ : state) {
        std::unordered_map<std::string_view, const LiveHint*> hintBySegment;
        for (const auto& hint : m.hints) hintBySegment.emplace(hint.segmentID, &hint);
        std::vector<BoundParagraph> paragraphs;
        double lastEnd = 0;
        for (const auto& segment : m.finals) {
            const std::string& track = segment.track ? *segment.track : std::string();
            if (paragraphs.empty() || paragraphs.back().track != track ||
                segment.start - lastEnd > LiveTranscript::paragraphGapSeconds) {
                paragraphs.push_back(BoundParagraph{track, {}});
            }
            std::string text = boundJoinedWords(segment);
            if (const auto hint = hintBySegment.find(segment.id); hint != hintBySegment.end()) {
                if (const auto* replace = std::get_if<LiveHint::Action::ReplaceText>(&hint->second->action.value))
                    text = replace->text;
            }
            paragraphs.back().runs.push_back(std::move(text));
            lastEnd = std::max(lastEnd, segment.end);
        }
        for (const auto& [track, segments] : m.volatileSegments) {
            paragraphs.push_back(BoundParagraph{track, {}});
            for (const auto& segment : segments) paragraphs.back().runs.push_back(boundJoinedWords(segment));
        }
        benchmark::DoNotOptimize(paragraphs);
    }
    state.SetItemsProcessed(state.iterations() * phraseCount);
}

BENCHMARK(LiveTranscriptParagraphsInPerson)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveTranscriptParagraphsCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveTranscriptParagraphsBoundStandardLibrary)->Unit(benchmark::kMicrosecond);

}  // namespace
