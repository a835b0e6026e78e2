/*
 * Compares two texts word by word and reports what differs as byte ranges, a count, or quoted
 * phrases. scan splits a text into words, each carrying its place and its normal form; lcsMatches
 * pairs up the normal forms of two texts; the other functions work on what stayed unpaired.
 * Indexes tie these stages together: index k in Matches means the k-th word that scan returned, so
 * ranges and normal forms must keep the same order and length.
 */
#include "AurenCore/Dictation/WordDiff.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/utf8.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::WordDiff {

namespace {

// The range spans the whole run, edge punctuation included, while the comparison uses only the
// normal form. Results can thus quote the text as written although "Hello," matched "hello".
struct Word {
    Range range;
    std::string normal;
};

bool isPunctuationOrSymbol(char32_t c) { return Unicode::isPunctuation(c) || Unicode::isSymbol(c); }

// The normal form of one run of non-space characters; empty when nothing but
// punctuation and symbols is left. Lower-cased per character on purpose:
// whole-text lower-casing would turn a final capital sigma into the final form
// and make "ΟΔΟΣ" and "οδοσ" differ. Bytes that are not UTF-8 read as U+FFFD,
// a symbol.
std::string normalForm(std::string_view run) {
    return Unicode::nfc(
        Unicode::trimmed(Unicode::lowercased(UTF8::replacingIllFormed(run)), &isPunctuationOrSymbol));
}

// runStart is the byte offset of the open run, or -1 between runs. Offsets are int32_t, as U8_NEXT
// is used with them here, so the text must be shorter than 2 GiB.
std::vector<Word> scan(std::string_view text) {
    std::vector<Word> words;
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    int32_t runStart = -1;
    const auto closeRun = [&](int32_t runEnd) {
        if (runStart < 0) return;
        const auto lower = static_cast<std::size_t>(runStart);
        const auto upper = static_cast<std::size_t>(runEnd);
        std::string normal = normalForm(text.substr(lower, upper - lower));
        // A run of bare punctuation is dropped here. "a — b" gives two words, at bytes 0 to 1 and
        // 6 to 7, since the dash takes three bytes.
        if (!normal.empty()) words.push_back({{lower, upper}, std::move(normal)});
        runStart = -1;
    };
    // Words are the runs of `\S+`: white space is what `\s` matches.
    while (i < length) {
        // U8_NEXT moves i past the character, so its start is kept; closing the run at i would
        // take the white space into the word.
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes. They count as non-space and stay
        // inside the run, for normalForm to replace.
        if (c >= 0 && Unicode::isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            closeRun(at);
        } else if (runStart < 0) {
            runStart = at;
        }
    }
    // Closes a last word that no white space follows; it does nothing when no run is open.
    closeRun(length);
    return words;
}

std::vector<std::string> normalForms(const std::vector<Word>& words) {
    std::vector<std::string> forms;
    forms.reserve(words.size());
    for (const auto& word : words) forms.push_back(word.normal);
    return forms;
}

std::string_view stretch(std::string_view text, const std::vector<Word>& words, std::size_t first,
                         std::size_t end) {
    // With an empty stretch, end may be 0, where end - 1 would wrap around, or first may lie one
    // past the last word.
    if (first >= end) return {};
    const std::size_t lower = words[first].range.lowerBound;
    const std::size_t upper = words[end - 1].range.upperBound;
    // One cut from the first word's start to the last word's end keeps the original spacing and
    // any lone dash between them.
    return text.substr(lower, upper - lower);
}

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

}  // namespace

constexpr auto wordDiffChangeFields = AUREN_JSON_FIELDS(Change, from, to);

AUREN_JSON_TREE_FUNCTIONS(Change, wordDiffChangeFields)

std::vector<Range> words(std::string_view text) {
    std::vector<Range> ranges;
    for (const auto& word : scan(text)) ranges.push_back(word.range);
    return ranges;
}

std::vector<std::string> normalized(std::string_view text) { return normalForms(scan(text)); }

Matches lcsMatches(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    Matches matches;
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if (n == 0 || m == 0) return matches;

    // The full table grows with n times m; at the limit it has 2001 by 2001 cells of four bytes,
    // about 16 MB. Comparing by position avoids it, but one word inserted at the front shifts all
    // later ones, which then match only by coincidence.
    if (n > fullComparisonLimit || m > fullComparisonLimit) {
        for (std::size_t i = 0; i < std::min(n, m); ++i) {
            if (a[i] == b[i]) {
                matches.a.insert(i);
                matches.b.insert(i);
            }
        }
        return matches;
    }

    // Lengths fit 32 bits: each side has at most fullComparisonLimit items.
    const std::size_t columns = m + 1;
    // cell(i, j) is the length of the longest match between a from i on and b from j on. The extra
    // row and column stay 0 and stand for an exhausted list.
    std::vector<std::int32_t> table((n + 1) * columns, 0);
    const auto cell = [&](std::size_t i, std::size_t j) -> std::int32_t& { return table[i * columns + j]; };
    // Filled from the end, because each cell reads its neighbours at i + 1 and j + 1. The test i--
    // > 0 lets the unsigned index stop after 0 without wrapping.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
        }
    }

    std::size_t i = 0;
    std::size_t j = 0;
    // Walks forward along one best path. For a = {x, y} and b = {y, x}, both neighbours of the
    // first cell hold 1, so i advances and y is matched: index 1 in a, index 0 in b.
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            matches.a.insert(i++);
            matches.b.insert(j++);
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    return matches;
}

std::vector<Range> changedRanges(std::string_view text, std::string_view other) {
    const auto words = scan(text);
    const auto matches = lcsMatches(normalForms(words), normalized(other));
    std::vector<Range> ranges;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (!matches.a.contains(k)) ranges.push_back(words[k].range);
    }
    return ranges;
}

std::int64_t changedWordCount(std::string_view from, std::string_view to) {
    const auto a = normalized(from);
    const auto b = normalized(to);
    const auto matches = lcsMatches(a, b);
    // Taking the larger side counts a replaced word once, not as a removal plus an addition. From
    // "send it now" to "send them", 2 and 1 words are unmatched, which gives 2.
    const std::size_t unmatched = std::max(a.size() - matches.a.size(), b.size() - matches.b.size());
    return static_cast<std::int64_t>(unmatched);
}

std::vector<Change> changes(std::string_view from, std::string_view to) {
    const auto oldWords = scan(from);
    const auto newWords = scan(to);
    const auto matches = lcsMatches(normalForms(oldWords), normalForms(newWords));

    // Sets iterate in ascending order: the k-th matched old word pairs with the
    // k-th matched new word, and (n, m) closes the walk.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    auto b = matches.b.begin();
    // lcsMatches inserts into both sets together, so they have equal sizes and b cannot run past
    // its end.
    for (const std::size_t i : matches.a) pairs.emplace_back(i, *b++);
    pairs.emplace_back(oldWords.size(), newWords.size());

    std::vector<Change> result;
    std::size_t g = 0;
    std::size_t h = 0;
    // g and h are the first words after the previous pair; whatever lies between them and the next
    // pair is one change. "a b c" against "a x c d" has the pairs (0,0), (2,2) and the closing
    // (3,4), giving "b" to "x" and then an added "d".
    for (const auto& [i, j] : pairs) {
        if (g < i || h < j) {
            result.push_back({std::string(stretch(from, oldWords, g, i)), std::string(stretch(to, newWords, h, j))});
        }
        g = i + 1;
        h = j + 1;
    }
    return result;
}

std::string describe(const std::vector<Change>& changes, std::size_t limit) {
    std::string text;
    const std::size_t shown = std::min(limit, changes.size());
    for (std::size_t k = 0; k < shown; ++k) {
        const Change& change = changes[k];
        if (k > 0) text += "; ";
        if (change.from.empty()) {
            text += "added " + quoted(change.to);
        } else if (change.to.empty()) {
            text += "removed " + quoted(change.from);
        } else {
            text += quoted(change.from) + " \u2192 " + quoted(change.to);
        }
    }
    if (changes.size() > limit) text += "; " + std::to_string(changes.size() - limit) + " more";
    return text;
}

}  // namespace auren::WordDiff
