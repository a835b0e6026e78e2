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

#include "AurenMeeting/PostProcessing/LanguageMerge.hpp"
#include "AurenMeeting/PostProcessing/NaturalLanguageScorer.hpp"

namespace {

using namespace auren;

constexpr double meetingSeconds = 3600;
constexpr double segmentEvery = 10;
constexpr int wordsPerSegment = 12;

const std::array<std::string, 3> languages = {"en-US", "fr-CA", "de-DE"};
const std::array<std::vector<std::string>, 3> vocabularies = {
    std::vector<std::string>{"the", "budget", "for", "next", "quarter", "is", "still", "under", "review", "and", "we",
                             "should", "decide", "before", "friday", "about", "hiring"},
    std::vector<std::string>{"le", "budget", "pour", "le", "prochain", "trimestre", "est", "encore", "en", "revue",
                             "et", "nous", "devons", "décider", "avant", "vendredi", "embauche"},
    std::vector<std::string>{"das", "Budget", "für", "das", "nächste", "Quartal", "wird", "noch", "geprüft", "und",
                             "wir", "sollten", "vor", "Freitag", "über", "Einstellungen", "entscheiden"},
};

// UTF-16 units of UTF-8 text: one a character, two for one past U+FFFF.
std::int64_t benchUTF16Units(std::string_view text) {
    std::int64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// One segment of `candidate`'s transcript: its own language's words, sure of
// them where the meeting speaks that language.
TranscriptSegment benchSegment(std::size_t candidate, const std::string& track, double start, int serial) {
    const auto spoken = static_cast<std::size_t>(start / 60) % languages.size();
    const double confidence = spoken == candidate ? 0.85 : 0.4;
    const auto& words = vocabularies[candidate];
    TranscriptSegment segment;
    segment.id = track + "-" + std::to_string(serial);
    segment.track = track;
    segment.start = start;
    segment.end = start + wordsPerSegment * 0.4;
    for (int w = 0; w < wordsPerSegment; ++w) {
        const std::string& text = words[static_cast<std::size_t>(serial + w) % words.size()];
        if (!segment.text.empty()) segment.text += ' ';
        TimedWord word{text, start + w * 0.4, start + w * 0.4 + 0.3, 0, 0, confidence};
        word.utf16Offset = benchUTF16Units(segment.text);
        word.utf16Length = benchUTF16Units(text);
        segment.text += text;
        segment.words.push_back(std::move(word));
    }
    return segment;
}

struct Meeting {
    std::vector<LanguageMerge::Candidate> candidates;
    std::vector<std::string> windowTexts;  // what the merge asks the scorer, in order

    Meeting() {
        for (std::size_t c = 0; c < languages.size(); ++c) {
            LanguageMerge::Candidate candidate{languages[c], {}, {}};
            int serial = 0;
            for (double start = 0; start < meetingSeconds; start += segmentEvery, ++serial) {
                candidate.segments.push_back(benchSegment(c, "mic", start, serial));
                candidate.segments.push_back(benchSegment(c, "system", start + segmentEvery / 2, serial));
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
