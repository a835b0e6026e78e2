// Fixing the misheard words of a one-hour meeting: 1,000 segments of ten timed
// words (10,000 words), 200 corrections and 50 often-heard-as phrases of the
// word list; a correction stands in every fifth segment and a heard-as phrase
// in every fourth (250 places to ask about), and the model answers "keep" at
// once. Ours is WordFixStage::fix as the word-fix stage runs it. The bound is
// CorrectionList::matches of both lists over the same segment texts, the
// matching that fix cannot do without. Items per second counts segments.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace {

using namespace auren;

// Times a whole word-fix run against the bare matching it rests on, over the same synthetic
// meeting. A deterministic builder makes the transcript and both lists, so each benchmark gets
// equal input, and it runs before the timed loop so its cost stays out of the figures. The full
// run answers through a stub model, which leaves the stage's own work as what is measured. Both
// report segments as items, so their rates compare directly.
constexpr int fixBenchSegments = 1000;
constexpr int fixBenchWords = 10;
constexpr int fixBenchCorrections = 200;
constexpr int fixBenchTerms = 50;

// No filler word is an entry of either list, so the planted words alone are meant to match.
const std::vector<std::string> fixBenchVocabulary = {"the", "budget", "for", "next", "quarter", "is", "still",
                                                     "under", "review", "and", "we", "should", "decide",
                                                     "before", "friday", "about", "hiring", "plans"};

struct FixBenchMeeting {
    Transcript transcript;
    CorrectionList corrections;
    CorrectionList terms;
};

FixBenchMeeting fixBenchMeeting() {
    FixBenchMeeting meeting;
    std::vector<Correction> corrections;
    for (int i = 0; i < fixBenchCorrections; ++i) {
        corrections.push_back({"misheard" + std::to_string(i), "Meant" + std::to_string(i)});
    }
    std::vector<Correction> terms;
    for (int i = 0; i < fixBenchTerms; ++i) terms.push_back({"soundalike" + std::to_string(i), "Term" + std::to_string(i)});
    meeting.corrections = CorrectionList(corrections);
    meeting.terms = CorrectionList(terms);
    meeting.transcript.id = "BENCH";
    meeting.transcript.locale = "en-US";
    for (int s = 0; s < fixBenchSegments; ++s) {
        std::string text;
        for (int w = 0; w < fixBenchWords; ++w) {
            // Steps through the 18 filler words, varying by segment: segment 1, word 2 gives 13 %
            // 18 = 13, "before".
            std::string word = fixBenchVocabulary[static_cast<std::size_t>(s * 7 + w * 3) % fixBenchVocabulary.size()];
            // The remainder stays below the list's size, so the planted word always has an entry.
            // Multiples of 5 modulo 200 reach 40 different corrections, each planted five times.
            if (w == 4 && s % 5 == 0) word = "misheard" + std::to_string(s % fixBenchCorrections);
            // Multiples of 4 modulo 50 reach the 25 even entries, ten times each. Position 7
            // differs from 4, so a segment such as 20 carries both kinds.
            if (w == 7 && s % 4 == 0) word = "soundalike" + std::to_string(s % fixBenchTerms);
            text += (w > 0 ? " " : "") + word;
        }
        TranscriptSegment segment;
        segment.id = "segment-" + std::to_string(s);
        segment.text = text;
        // 1,000 starts 3.6 s apart span 3,600 s, the hour; ten words of 0.3 s fill the 3.0 s
        // segment and leave a 0.6 s pause.
        segment.start = s * 3.6;
        segment.end = segment.start + 3.0;
        segment.track = s % 2 == 0 ? "microphone" : "system";
        double at = segment.start;
        // Tokens are cut from the finished text, after the planting, so the UTF-16 offsets and
        // lengths fit the words that really stand there.
        for (const auto& token : WordTiming::whitespaceTokens(text)) {
            segment.words.push_back(TimedWord{token.text, at, at + 0.3, token.utf16Offset, token.utf16Length, 0.9});
            at += 0.3;
        }
        meeting.transcript.segments.push_back(std::move(segment));
    }
    return meeting;
}

void WordFixComputationOneHour(benchmark::State& state) {
    const FixBenchMeeting meeting = fixBenchMeeting();
    WordFixDependencies dependencies = WordFixDependencies::none();
    const ModelFunction keeping = [](const std::string&, const std::string&, std::stop_token) {
        return std::string("keep");
    };
    dependencies.model = [keeping](const std::string&) { return WordFixDependencies::Model::available(keeping); };
    std::int64_t asked = 0;
    for (auto _ : state) {
        auto computed = WordFixStage::fix(meeting.transcript,
                                          {.title = "Budget review",
                                           .corrections = meeting.corrections,
                                           .terms = meeting.terms,
                                           .preservingTermsFrom = std::nullopt,
                                           .screenContext = std::nullopt,
                                           .env = SystemEnv::host()},
                                          dependencies, nullptr);
        // Overwritten rather than summed: every iteration fixes the same meeting, so the counter
        // shows the questions of one run.
        asked = computed.asked;
        benchmark::DoNotOptimize(computed);
    }
    state.counters["asked"] = static_cast<double>(asked);
    state.SetItemsProcessed(state.iterations() * fixBenchSegments);
}

void WordFixComputationOneHourBoundMatches(benchmark::State& state) {
    const FixBenchMeeting meeting = fixBenchMeeting();
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& segment : meeting.transcript.segments) {
            found += meeting.corrections.matches(segment.text).size();
            found += meeting.terms.matches(segment.text).size();
        }
        // Keeps the compiler from dropping the matching, whose count is otherwise unused.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * fixBenchSegments);
}

}  // namespace

BENCHMARK(WordFixComputationOneHour)->Unit(benchmark::kMillisecond);
BENCHMARK(WordFixComputationOneHourBoundMatches)->Unit(benchmark::kMillisecond);
