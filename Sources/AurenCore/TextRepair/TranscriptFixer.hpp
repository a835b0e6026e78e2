#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/TextRepair/AIFixGuardVerdict.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

// Asks a language model to repair the words speech recognition misheard in
// one chunk of dictated text, with the user's taught corrections as a
// reference, and keeps the repair only when the reply guard accepts it; then
// asks the heard-as judge about up to three word-list places. `fix` never
// throws: on every outcome but `fixed` the caller gets its text back.
struct TranscriptFixer {
    enum class Outcome { fixed, unchanged, skipped, rejected, timedOut, failed };

    struct Result {
        std::string text;
        Outcome outcome = Outcome::unchanged;
        std::optional<AIFixGuard::Rejection> rejection;
        bool operator==(const Result&) const = default;
    };

    static constexpr std::size_t maximumWords = 600;
    static constexpr std::size_t maximumHeardAsQuestions = 3;

    std::chrono::nanoseconds spellingBudget = std::chrono::milliseconds(250);  // per lexicon preparation
    CorrectionList corrections;        // only the entries are read, oldest first
    std::vector<std::string> wordList;  // the word list's terms
    std::vector<Correction> heardAs;    // heard-as pairs: heard form -> term
    std::int64_t referenceBudget = 0;   // estimated model tokens for the reference
    std::chrono::nanoseconds timeout{};  // of the model race
    std::optional<std::chrono::nanoseconds> questionTimeout;  // of one heard-as question; none: `timeout`
    std::optional<std::string> language;
    ModelFunction model;

    // The whole repair of one chunk. `isFinal` says whether the chunk ends
    // the dictation (its reply keeps its own ending). The model call runs on
    // copies of the fields and may outlive a call that timed out.
    Result fix(std::string_view text, bool isFinal, std::stop_token caller = {}) const;

    static std::string instructions(const std::vector<Correction>& reference);
    static std::string prompt(std::string_view text);  // "Text: " + text

    // The places of heard-as forms in the text, except those that share a
    // character with a place where a protected correction's meant text stands.
    static std::vector<CorrectionList::Match> heardAsPlaces(std::string_view text, const std::vector<Correction>& pairs,
                                                            const std::vector<Correction>& protecting);

    // Asks the judge about the first three places, one after another, and
    // writes the term into each chosen place; none when no place was chosen.
    // Throws CancellationError when `caller` is stopped.
    static std::optional<std::string> choosingTerms(std::string_view text, const std::vector<Correction>& pairs,
                                                    const std::vector<Correction>& protecting,
                                                    std::chrono::nanoseconds timeout, const ModelFunction& model,
                                                    std::stop_token caller = {});
};

std::string_view rawValue(TranscriptFixer::Outcome outcome);

// Small decisions of writing a fixed text into another application.
namespace AIFixTranscript {
// `written` + `rest`, trimmed; none without a rest or when nothing is left.
std::optional<std::string> final(std::string_view written, const std::optional<std::string>& rest);
}  // namespace AIFixTranscript

namespace AIFixUnwritten {
struct FailedWrite {
    std::string chunk;
    std::string text;
};
// The text to keep when writing a fix into the target application failed.
std::string attempted(std::string_view text, const std::optional<std::string>& fixedRest,
                      const std::optional<FailedWrite>& failedWrite);
}  // namespace AIFixUnwritten

namespace AIFixOriginal {
// The heard text to keep with a dictation, or none when nothing was changed.
std::optional<std::string> heard(std::string_view heard, std::string_view written, std::string_view writtenOriginal,
                                 std::string_view offered, std::string_view recognized);
}  // namespace AIFixOriginal

}  // namespace auren
