// The natural-voice plan of a 300-page book (paragraphs found, whitespace
// collapsed, the heading test, long paragraphs cut at sentences and packed)
// beside the bound: one pass of ICU's sentence BreakIterator over the same
// text. The target is at most 2 times the bound.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AurenSynthesis/NaturalVoices/NaturalSpeechPlan.hpp"

namespace {

using namespace auren;

// About 2,000 characters a page: paragraphs of three to twenty sentences
// (the longest past 1,000 characters), a chapter heading every ten pages,
// some words with accents, quotes and dashes.
const std::string& book() {
    static const std::string text = [] {
        const std::vector<std::string> sentences{
            "The reading list holds every article saved for the long train ride.",
            "\u201CNot yet,\u201D she said, and turned the page \u2014 slowly.",
            "A quiet voice reads the notes while the kettle boils in the kitchen; nobody minds.",
            "Caf\u00E9 tables lined the street, each with a candle and a folded newspaper.",
            "Was it the second cup of coffee, or the third?",
        };
        std::string joined;
        std::size_t sentence = 0;
        for (int page = 0; page < 300; ++page) {
            if (page % 10 == 0) joined += "Chapter " + std::to_string(page / 10 + 1) + "\n\n";
            std::size_t pageLength = 0;
            for (int paragraph = 0; pageLength < 2000; ++paragraph) {
                const int count = 3 + (page * 7 + paragraph * 5) % 18;
                for (int i = 0; i < count; ++i) {
                    const std::string& next = sentences[sentence++ % sentences.size()];
                    joined += next;
                    joined += i % 4 == 3 ? "\n" : " ";
                    pageLength += next.size() + 1;
                }
                joined += "\n\n";
            }
        }
        return joined;
    }();
    return text;
}

void BM_NaturalSpeechPlanBlocks(benchmark::State& state) {
    const std::string& text = book();
    for (auto _ : state) benchmark::DoNotOptimize(NaturalSpeechPlan::blocks(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NaturalSpeechPlanBlocks)->Unit(benchmark::kMillisecond);

void BM_NaturalSpeechPlanBoundICUSentences(benchmark::State& state) {
    const std::string& text = book();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(icu::Locale::getUS(), status));
    if (U_FAILURE(status)) std::abort();
    for (auto _ : state) {
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
        sentences->setText(unicode);
        std::int64_t boundaries = 0;
        for (std::int32_t at = sentences->first(); at != icu::BreakIterator::DONE; at = sentences->next()) ++boundaries;
        benchmark::DoNotOptimize(boundaries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NaturalSpeechPlanBoundICUSentences)->Unit(benchmark::kMillisecond);

}  // namespace
