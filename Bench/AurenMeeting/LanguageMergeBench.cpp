// The window-by-window merge of a one-hour meeting in three languages: three
// candidates (English, French, German), each the whole meeting heard in its
// language on the microphone and system tracks, twelve timed words every ten
// seconds on each track, the spoken language changing every minute, a tenth of
// the microphone's segments marked echo. Ours is LanguageMerge::merge with the
// CLD2 scorer, as the language stage runs it. The bound is the CLD2 calls
// alone (ExtDetectLanguageSummaryCheckUTF8, best effort) on the very window
// texts our merge scores, recorded in a first merge. Items per second counts
// windows scored.

#include <benchmark/benchmark.h>

// CLD2's headers use FILE without including its header.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "MeetingBenchSupport.hpp"

namespace {

using namespace auren;

constexpr double meetingSeconds = 3600;
constexpr double segmentEvery = 10;

const std::array<std::string, 3> languages = {"en-US", "fr-CA", "de-DE"};

struct Meeting {
    std::vector<LanguageMerge::Candidate> candidates;
    std::vector<std::string> windowTexts;  // what the merge asks the scorer, in order

    Meeting() {
        for (std::size_t c = 0; c < languages.size(); ++c) {
            LanguageMerge::Candidate candidate{languages[c], {}, {}};
            int serial = 0;
            for (double start = 0; start < meetingSeconds; start += segmentEvery, ++serial) {
                candidate.segments.push_back(bench::languageCall::segment(c, languages.size(), "mic", start, serial));
                candidate.segments.push_back(
                    bench::languageCall::segment(c, languages.size(), "system", start + segmentEvery / 2, serial));
                if (serial % 10 == 0) candidate.echo.push_back(WordSpan{"mic-" + std::to_string(serial), 0, 8});
            }
            candidates.push_back(std::move(candidate));
        }
        const NaturalLanguageScorer scorer;
        LanguageMerge::merge(candidates, LanguageMerge::Parameters::v1(),
                             [&](std::string_view text, const std::vector<std::string>& among) {
                                 windowTexts.emplace_back(text);
                                 return scorer.probabilities(text, among);
                             });
    }
};

const Meeting& meeting() {
    static const Meeting instance;
    return instance;
}

void LanguageMergeThreeOneHourCandidates(benchmark::State& state) {
    const auto& m = meeting();
    for (auto _ : state) {
        auto result =
            LanguageMerge::merge(m.candidates, LanguageMerge::Parameters::v1(), NaturalLanguageScorer().scorer());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.windowTexts.size()));
}

void LanguageMergeThreeOneHourCandidatesBoundCLD2(benchmark::State& state) {
    const auto& m = meeting();
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    for (auto _ : state) {
        int total = 0;
        for (const auto& text : m.windowTexts) {
            CLD2::Language language3[3];
            int percent3[3];
            double normalizedScore3[3];
            int textBytes = 0;
            bool isReliable = false;
            int validPrefixBytes = 0;
            CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, &hints,
                                                    CLD2::kCLDFlagBestEffort, language3, percent3, normalizedScore3,
                                                    nullptr, &textBytes, &isReliable, &validPrefixBytes);
            total += percent3[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.windowTexts.size()));
}

}  // namespace

BENCHMARK(LanguageMergeThreeOneHourCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(LanguageMergeThreeOneHourCandidatesBoundCLD2)->Unit(benchmark::kMillisecond);
