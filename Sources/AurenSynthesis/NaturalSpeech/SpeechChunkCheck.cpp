/*
 * Scores what a recogniser heard against the text that was to be spoken. Both texts go through the
 * same word splitting, a word-level edit distance counts the errors, and the verdict compares that
 * count with limits that grow with the text. The respellings are split the same way, so their
 * words match the form they have in the expected list. Nothing is kept between calls.
 */
#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include <unicode/uchar.h>

#include "AurenCore/Language/SpelledNumbers.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpeechChunkCheck {

namespace {

// Unicode's alphanumeric set: letters, marks and numbers (general categories
// L, M and N). Every other character separates words.
bool chunkCheckWordScalar(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

// An apostrophe or hyphen also separates, so "it's" counts as the two words "it" and "s".
// Neighbouring separators give no empty words.
std::vector<std::string> words(std::string_view text, std::string_view language) {
    const std::string spelled = SpelledNumbers::spellingOut(text, language);
    // The one folding by case, diacritics and width that the voices' names
    // compare by too.
    const std::string folded = Unicode::widthFolded(Unicode::folded(spelled));
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t at = 0; at < folded.size();) {
        const Scalars::Scalar scalar = Scalars::at(folded, at);
        const std::size_t length = std::max<std::size_t>(scalar.length, 1);
        if (!chunkCheckWordScalar(scalar.value)) {
            if (at > start) result.emplace_back(folded, start, at - start);
            start = at + length;
        }
        at += length;
    }
    if (folded.size() > start) result.emplace_back(folded, start, folded.size() - start);
    return result;
}

std::int64_t editDistance(const std::vector<std::string>& expected, const std::vector<std::string>& heard,
                          const std::function<bool(const std::string&)>& free) {
    const auto isFree = [&](const std::string& word) { return free && free(word); };
    if (heard.empty()) {
        return static_cast<std::int64_t>(
            std::count_if(expected.begin(), expected.end(), [&](const std::string& word) { return !isFree(word); }));
    }
    if (expected.empty()) return static_cast<std::int64_t>(heard.size());
    const std::size_t h = heard.size();
    std::vector<std::int64_t> previous(h + 1);
    std::vector<std::int64_t> current(h + 1);
    // previous[j] is the cheapest way to match the expected words so far with the first j heard
    // words; before the first expected word, that is j surplus words.
    for (std::size_t j = 0; j <= h; ++j) previous[j] = static_cast<std::int64_t>(j);
    const auto span = static_cast<std::size_t>(maximumWordsPerSpelledWord);
    for (const std::string& word : expected) {
        const bool wordIsFree = isFree(word);
        current[0] = wordIsFree ? previous[0] : previous[0] + 1;
        for (std::size_t j = 1; j <= h; ++j) {
            if (wordIsFree) {
                std::int64_t best = current[j - 1] + 1;
                // A free word may take the last 0 to 3 heard words at no cost: for j = 5 the
                // candidates are previous[2] to previous[5]. A fourth word costs one error through
                // current[j - 1] + 1.
                for (std::size_t k = j > span ? j - span : 0; k <= j; ++k) best = std::min(best, previous[k]);
                current[j] = best;
            } else if (word == heard[j - 1]) {
                // No minimum is needed: neighbouring cells differ by at most one, so no other path
                // is cheaper.
                current[j] = previous[j - 1];
            } else {
                current[j] = 1 + std::min({previous[j - 1], previous[j], current[j - 1]});
            }
        }
        // After the swap the finished row is in previous, which is why the result is read there.
        std::swap(previous, current);
    }
    return previous[h];
}

Verdict evaluate(std::string_view expected, std::string_view heard, std::string_view language,
                 const std::vector<std::string>& spellings) {
    const std::vector<std::string> expectedWords = words(expected, language);
    const std::vector<std::string> heardWords = words(heard, language);
    std::unordered_set<std::string> freeWords;
    for (const std::string& spelling : spellings) {
        for (std::string& word : words(spelling, language)) freeWords.insert(std::move(word));
    }
    const std::int64_t errors = editDistance(expectedWords, heardWords, [&](const std::string& word) {
        return freeWords.count(word) > 0;
    });
    const auto n = static_cast<std::int64_t>(expectedWords.size());
    const auto h = static_cast<std::int64_t>(heardWords.size());
    const double rate = n > 0 ? static_cast<double>(errors) / static_cast<double>(n) : (h > 0 ? 1.0 : 0.0);
    // 30 expected words allow floor(4.5) = 4 errors; 10 words give 1, which the minimum raises to
    // 2.
    const auto share = static_cast<std::int64_t>(std::floor(maximumWordErrorRate * static_cast<double>(n)));
    const std::int64_t allowed = std::max(minimumAllowedEdits, share);
    // The last condition stops the minimum from passing a short text that was missed entirely: two
    // words, both wrong, are within 2 allowed errors but fail errors < n.
    const bool passed = errors <= allowed && std::llabs(n - h) <= maximumLengthDifference &&
                        (n == 0 || (errors < n && h > 0));
    return Verdict{passed, rate, n, h};
}

}  // namespace auren::SpeechChunkCheck
