/*
 * Decides whether a rewritten text may stand in for the original. `check` trims both texts,
 * settles the empty and the identical reply at once, freezes the protected phrases in the
 * original's tokens, and then judges the reply against one baseline after another until one
 * passes. `judge` runs its stages in a fixed order, whole-text comparisons first and single words
 * last, because the later stages index both token lists with the same number. When no baseline
 * passes, the failure that got furthest through the stages gives the reported reason.
 */
#include "AurenCore/TextRepair/AIFixGuardVerdict.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "AurenCore/Language/Homophones.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Language/WordFeatures.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/TextRepair/AIFixGuard.hpp"
#include "AurenCore/TextRepair/AIFixGuardAlignment.hpp"

namespace auren::AIFixGuard {

namespace {

// Both conversions below read this table, so a new `Rejection` needs a row here and a larger array
// size. Without the row `rawValue` gives an empty view for it.
constexpr std::array<std::pair<Rejection, std::string_view>, 7> rawValues{{
    {Rejection::empty, "empty"},
    {Rejection::tooManyEdits, "tooManyEdits"},
    {Rejection::wordCountChanged, "wordCountChanged"},
    {Rejection::changedStructure, "changedStructure"},
    {Rejection::changedCorrection, "changedCorrection"},
    {Rejection::implausibleSubstitution, "implausibleSubstitution"},
    {Rejection::changedMeaning, "changedMeaning"},
}};

using Words = std::vector<std::string>;

// Straightening comes first so that one test for ' is enough: "don't" becomes "dont".
std::string withoutApostrophes(std::string_view word) {
    std::string out;
    for (const char c : SpokenWords::straightenedApostrophes(word)) {
        if (c != '\'') out.push_back(c);
    }
    return out;
}


// Canonical equality, so "é" as one code point equals "e" followed by a combining accent.
bool sameWord(const std::string& a, const std::string& b) { return Unicode::canonicallyEqual(a, b); }

// Where `phrase` stands as consecutive words of `words`; places may overlap.
std::vector<std::size_t> places(const Words& phrase, const Words& words) {
    std::vector<std::size_t> result;
    // An empty phrase would otherwise match at every index. With overlaps counted, "a a" stands in
    // "a a a" at 0 and 1.
    if (phrase.empty() || phrase.size() > words.size()) return result;
    for (std::size_t s = 0; s + phrase.size() <= words.size(); ++s) {
        if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(s), sameWord))
            result.push_back(s);
    }
    return result;
}

bool holdsComma(std::string_view gap) { return gap.find(',') != std::string_view::npos; }

// `stage` runs from 1 to 5; a higher number means the reply got further, which is how `check`
// ranks failures.
struct Failure {
    int stage;
    Rejection rejection;
};

// The first failing stage of one baseline, or none when the reply passes.
std::optional<Failure> judge(const Tokens& b, const Tokens& r, const std::optional<std::string>& language,
                             const Lexicon& lexicon) {
    const std::optional<std::string_view> tag = language;
    if (marks(b.gaps) != marks(r.gaps)) return Failure{1, Rejection::changedStructure};
    const std::size_t n = b.words.size();
    // Everything below reads `b` and `r` at the same index, so equal word counts must be settled
    // before it.
    if (n != r.words.size()) return Failure{2, Rejection::wordCountChanged};
    // Inner gaps only: gap j lies between words j-1 and j. The gaps before the first and after the
    // last word are compared by `marks` alone.
    for (std::size_t j = 1; j < n; ++j) {
        if (structural(b.gaps[j]) != structural(r.gaps[j])) return Failure{3, Rejection::changedStructure};
        // Between two number words a comma can separate values, as in "twenty, five" against
        // "twenty five", so it may neither appear nor vanish there. Other commas are not compared
        // by this test.
        if (SpokenWords::meaning(b.words[j - 1], tag).number && SpokenWords::meaning(b.words[j], tag).number &&
            holdsComma(b.gaps[j]) != holdsComma(r.gaps[j]))
            return Failure{3, Rejection::changedStructure};
    }
    std::size_t edits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Words frozen as taught do not use up the edit allowance; a change to one is still judged
        // in stage 5.
        if (b.frozen[i] != Tokens::Frozen::taught && !sameWord(b.words[i], r.words[i])) ++edits;
    }
    // Two edits up to 14 words, then one for each full five words: 9 gives 2, 14 gives 2, 15 gives
    // 3 and 25 gives 5.
    const std::size_t limit = n < 10 ? 2 : n / 5;
    if (edits > limit) return Failure{4, Rejection::tooManyEdits};
    for (std::size_t i = 0; i < n; ++i) {
        if (auto why = replaced(i, b, r, language, lexicon)) return Failure{5, *why};
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(Rejection rejection) {
    for (const auto& [value, raw] : rawValues) {
        if (value == rejection) return raw;
    }
    return {};
}

std::optional<Rejection> rejection(std::string_view raw) {
    for (const auto& [value, name] : rawValues) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

// An empty result means the change is allowed. `index` must be valid in both token lists. Harmless
// differences in apostrophe style or first-letter case return before the frozen check, so even a
// frozen word may gain a capital at a sentence start.
std::optional<Rejection> replaced(std::size_t index, const Tokens& baseline, const Tokens& reply,
                                  const std::optional<std::string>& language, const Lexicon& lexicon) {
    const std::optional<std::string_view> tag = language;
    const std::string& before = baseline.raw[index];
    const std::string& after = reply.raw[index];
    const std::string& w = baseline.words[index];
    const std::string& v = reply.words[index];
    if (sameWord(SpokenWords::straightenedApostrophes(before), SpokenWords::straightenedApostrophes(after)))
        return std::nullopt;

    const bool startsSentence = index == 0 || endsSentence(baseline.gaps[index]);
    const bool plain = !baseline.structured[index] && !reply.structured[index];
    if (plain) {
        const std::string beforeFirst = Graphemes::prefix(before, 1);
        const std::string afterFirst = Graphemes::prefix(after, 1);
        // Each remainder is cut by its own prefix length, since upper and lower case of a
        // character can differ in bytes.
        if (sameWord(before.substr(beforeFirst.size()), after.substr(afterFirst.size())) &&
            sameWord(Unicode::lowercased(beforeFirst), Unicode::lowercased(afterFirst))) {
            // A case change passes at a sentence start in either direction; elsewhere only a
            // result of "I" or one beginning with "I" and an apostrophe does.
            if (startsSentence || after == "I" || after.starts_with("I'") || after.starts_with("I\u2019"))
                return std::nullopt;
        }
    }
    if (baseline.frozen[index] == Tokens::Frozen::taught) return Rejection::implausibleSubstitution;
    if (baseline.frozen[index] == Tokens::Frozen::protectedPhrase) return Rejection::changedCorrection;

    const auto meaningW = SpokenWords::meaning(w, tag);
    const auto meaningV = SpokenWords::meaning(v, tag);
    // The reason for the refusals below: `implausibleSubstitution` only when the meanings are
    // equal and the words are not close, otherwise `changedMeaning`.
    const Rejection refusal = meaningW == meaningV
                                  ? (SpokenWords::isClose(w, v, tag) ? Rejection::changedMeaning
                                                                     : Rejection::implausibleSubstitution)
                                  : Rejection::changedMeaning;
    if (!plain) return refusal;
    // A name may differ only by apostrophes, as "Johns" and "John's" do, and must still pass the
    // checks below.
    if (baseline.names[index] && withoutApostrophes(w) != withoutApostrophes(v)) return refusal;
    // The spelling forms agree but the written words differ in a way not excused above, such as a
    // capital added in mid-sentence.
    if (sameWord(w, v)) return Rejection::changedMeaning;
    if (!startsSentence && isCapitalized(before) != isCapitalized(after)) return refusal;

    const bool wordW = lexicon.isWord(w);
    const bool wordV = lexicon.isWord(v);
    if (meaningW.kinds == meaningV.kinds) {
        // A known word gives way only to a homophone. An unknown one gives way to a close known
        // word that keeps the polarity and either has the same meaning or differs by apostrophes
        // alone.
        if (wordW) {
            if (SpokenWords::areHomophones(w, v, tag)) return std::nullopt;
            return refusal;
        }
        if (wordV && SpokenWords::isClose(w, v, tag) && !SpokenWords::changesPolarity(w, v, tag) &&
            (meaningW == meaningV || withoutApostrophes(w) == withoutApostrophes(v)))
            return std::nullopt;
    }
    return refusal;
}

Verdict check(std::string_view original, std::string_view fixed, const std::vector<Correction>& protecting,
              const std::vector<Correction>& taught, const std::optional<std::string>& language,
              std::optional<Lexicon> lexicon, std::stop_token token) {
    if (!lexicon) {
        std::vector<std::string> meant;
        for (const auto& correction : protecting) meant.push_back(correction.meant);
        for (const auto& correction : taught) meant.push_back(correction.meant);
        lexicon.emplace(language, meant, true);
    }
    const std::string trimmedOriginal = Unicode::trimmedWhitespace(original);
    const std::string trimmedReply = Unicode::trimmedWhitespace(fixed);
    // Tested before equality, so two blank texts are refused as empty and not reported as
    // unchanged.
    if (trimmedReply.empty()) return Verdict::reject(Rejection::empty);
    if (trimmedOriginal == trimmedReply) return Verdict::unchanged();

    const std::optional<std::string_view> tag = language;
    Tokens originalTokens(trimmedOriginal, tag, false);
    const Tokens replyTokens(trimmedReply, tag, false);
    // Catches a reply that has characters but no words.
    if (replyTokens.words.empty()) return Verdict::reject(Rejection::empty);

    std::vector<Words> phrases;
    for (const auto& correction : protecting) {
        Words phrase = words(correction.meant);
        if (phrase.empty() || std::find(phrases.begin(), phrases.end(), phrase) != phrases.end()) continue;
        phrases.push_back(std::move(phrase));
    }
    for (const auto& phrase : phrases) {
        const auto inOriginal = places(phrase, originalTokens.words);
        // Occurrences are counted, not located: two in the original and one in the reply is a
        // refusal, while extra ones are fine.
        if (places(phrase, replyTokens.words).size() < inOriginal.size())
            return Verdict::reject(Rejection::changedCorrection);
        // The freezing must be done before `baselines` is given these tokens.
        for (const std::size_t start : inOriginal) {
            for (std::size_t i = 0; i < phrase.size(); ++i)
                originalTokens.frozen[start + i] = Tokens::Frozen::protectedPhrase;
        }
    }

    std::optional<Failure> best;
    for (const auto& baseline :
         baselines(originalTokens, trimmedOriginal, replyTokens, taught, language, *lexicon, token)) {
        if (token.stop_requested()) break;
        const auto failure = judge(baseline, replyTokens, language, *lexicon);
        if (!failure) return Verdict::accept();
        // The strict comparison keeps the earlier baseline's reason when two fail at the same
        // stage.
        if (!best || failure->stage > best->stage) best = failure;
    }
    return Verdict::reject(best ? best->rejection : Rejection::implausibleSubstitution);
}

}  // namespace auren::AIFixGuard
