// A three-hour meeting (30,000 lines from six speakers, one line in 60 of
// 2,000 characters, some with runs of white space and line breaks) cut into
// the parts of a summary at the budget of a 4,096-token context (2,252), as
// the summariser does before its first request. The bound is one pass of
// ICU's sentence break iterator (made beforehand) over the same text.
// Target: ours within 3x.
//
// Beside it, the same meeting at the smallest budget (200), where every long
// line is cut by sentences and words: the cost of cutting, for reference.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

namespace {

constexpr int summaryLineCount = 30'000;
constexpr std::size_t summaryLongLineCharacters = 2'000;

struct SummaryMeeting {
    std::vector<auren::MeetingSummaryLine> lines;
    std::string text;  // every line's text, a line break after each

    SummaryMeeting() {
        const std::vector<std::string> speakers{"Ann Lee", "Bo Chen", "\xC3\x89lodie Martin",
                                                "Speaker 4", "Farid", "Unknown speaker"};
        const std::vector<std::string> phrases{
            "we should ship the release before Friday",
            "the budget review moved to next week",
            "Zo\xC3\xAB will ask the caf\xC3\xA9 about the room",
            "can you send the numbers again",
            "I think the migration is mostly done",
            "let's keep the old endpoint for a month",
            "the customer asked for a demo on Tuesday",
            "that sounds right to me",
        };
        const std::vector<std::string> ends{".", "?", "!", "."};
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        const auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::size_t>(state >> 33);
        };
        lines.reserve(summaryLineCount);
        for (int i = 0; i < summaryLineCount; ++i) {
            std::string line;
            const bool isLong = i % 60 == 59;
            const std::size_t sentences = isLong ? 1000 : 1 + next() % 3;
            for (std::size_t s = 0; s < sentences; ++s) {
                if (isLong && auren::Graphemes::count(line) >= summaryLongLineCharacters) break;
                std::string sentence = phrases[next() % phrases.size()];
                sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
                if (next() % 4 == 0) sentence += ", and " + phrases[next() % phrases.size()];
                sentence += ends[next() % ends.size()];
                if (!line.empty()) line += next() % 10 == 0 ? "  \n " : " ";
                line += sentence;
            }
            if (isLong) line = auren::Graphemes::prefix(line, summaryLongLineCharacters);
            lines.push_back({speakers[next() % speakers.size()], line});
            text += line;
            text += '\n';
        }
    }
};

const SummaryMeeting& summaryMeeting() {
    static const SummaryMeeting meeting;
    return meeting;
}

void summaryPartsOurs(benchmark::State& state, std::int64_t budget) {
    const SummaryMeeting& meeting = summaryMeeting();
    std::size_t parts = 0;
    for (auto _ : state) {
        const auto cut = auren::MeetingSummarizer::parts(meeting.lines, budget);
        parts = cut.size();
        benchmark::DoNotOptimize(parts);
    }
    state.counters["parts"] = static_cast<double>(parts);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meeting.text.size()));
}

void BM_SummaryPartsOurs(benchmark::State& state) {
    summaryPartsOurs(state, auren::MeetingSummarizer::budget(4096));
}
BENCHMARK(BM_SummaryPartsOurs)->Unit(benchmark::kMillisecond);

void BM_SummaryPartsCutOurs(benchmark::State& state) {
    summaryPartsOurs(state, auren::MeetingSummarizer::budget(0));
}
BENCHMARK(BM_SummaryPartsCutOurs)->Unit(benchmark::kMillisecond);

void BM_SummaryPartsBoundSentences(benchmark::State& state) {
    const SummaryMeeting& meeting = summaryMeeting();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no sentence break iterator");
        return;
    }
    std::int64_t sentences = 0;
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        UText* text =
            utext_openUTF8(nullptr, meeting.text.data(), static_cast<int64_t>(meeting.text.size()), &status);
        iterator->setText(text, status);
        sentences = 0;
        iterator->first();
        while (iterator->next() != icu::BreakIterator::DONE) ++sentences;
        utext_close(text);
        benchmark::DoNotOptimize(sentences);
    }
    state.counters["sentences"] = static_cast<double>(sentences);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meeting.text.size()));
}
BENCHMARK(BM_SummaryPartsBoundSentences)->Unit(benchmark::kMillisecond);

}  // namespace
