/*
 * Finds code tokens in dictated text by fixed rules and writes chosen spans back into a text.
 * fallback reads the whole text as items, cuts them into segments and lets spanOf trim and test
 * each one, while repair applies a similar test to one exact range without trimming it. Both build
 * the token with the same digit words and return it only if accepts confirms that the words say
 * it. render stands apart: it takes spans from any source and settles overlaps itself.
 */
#include "AurenCore/Language/SpokenCodeRules.hpp"

#include <algorithm>
#include <cassert>
#include <span>

#include "AurenCore/Language/SpokenCodeItem.hpp"
#include "AurenCore/Language/SpokenCodeMatcher.hpp"

namespace auren::SpokenCode {

namespace {

bool isWordOrLetters(const Item& item) { return item.kind == Item::Kind::word || item.kind == Item::Kind::letters; }
bool isSymbolItem(const Item& item) { return item.kind == Item::Kind::symbol; }

bool isFunctionWord(const Item& item, Language language) {
    return item.kind == Item::Kind::word && functionWords(language).contains(fold(item.value));
}

// `first` must not stand after `last`, or the length would come out wrong.
UTF8Range covering(const Item& first, const Item& last) {
    return UTF8Range{first.range.location, last.range.end().value - first.range.location.value};
}

// Half-open item indices [first, end). Neighbours cut between two words or after a clause touch,
// while an `other` item leaves a gap of one; spanOf relies on this difference.
struct Segment {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Items cut where an `other` item stands, where two words meet and after an
// item that ends a clause.
std::vector<Segment> segments(const std::vector<Item>& items) {
    std::vector<Segment> result;
    std::size_t d = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == Item::Kind::other) {
            if (d < i) result.push_back({d, i});
            d = i + 1;
            continue;
        }
        // `d < i` keeps the look back inside the current segment. Items "run", ".", "/", "build",
        // "now" are cut before "now", giving {0, 4} and {4, 5}.
        if (d < i && isWordOrLetters(items[i - 1]) && isWordOrLetters(items[i])) {
            result.push_back({d, i});
            d = i;
        }
        if (items[i].endsClause) {
            result.push_back({d, i + 1});
            d = i + 1;
        }
    }
    if (d < items.size()) result.push_back({d, items.size()});
    return result;
}

bool holdsSymbol(const std::vector<Item>& items, Segment segment) {
    return std::any_of(items.begin() + static_cast<std::ptrdiff_t>(segment.first),
                       items.begin() + static_cast<std::ptrdiff_t>(segment.end), isSymbolItem);
}

// The span one segment gives, if any.
std::optional<Span> spanOf(std::string_view text, const std::vector<Item>& items, const std::vector<Segment>& all,
                           std::size_t index, Language language) {
    auto [f, e] = all[index];
    if (!holdsSymbol(items, all[index])) return std::nullopt;
    // Two code-like segments parted only because two words met give nothing.
    if (index > 0 && all[index - 1].end == f && holdsSymbol(items, all[index - 1]) && !items[f - 1].endsClause) {
        return std::nullopt;
    }
    if (index + 1 < all.size() && all[index + 1].first == e && holdsSymbol(items, all[index + 1]) &&
        !items[e - 1].endsClause) {
        return std::nullopt;
    }
    while (e > f && !isWordOrLetters(items[e - 1])) --e;  // a token never ends in a symbol
    // Nothing but symbols was left.
    if (e == f) return std::nullopt;

    if (isWordOrLetters(items[f]) && f + 1 < e && isSymbolItem(items[f + 1])) {
        std::string run;
        for (std::size_t i = f + 1; i < e && isSymbolItem(items[i]); ++i) run += items[i].value;
        // This test comes before the one for a single "-": "--" also starts with "-", and "use
        // dash dash verbose" would otherwise keep "use" in the token. Dropping the word cannot
        // empty the run, as a symbol is known to follow it.
        if (run.starts_with("./") || run.starts_with("../") || run.starts_with("~") || run.starts_with("--")) {
            ++f;  // "run dot slash build", "use dash dash verbose"
        } else if (isFunctionWord(items[f], language)) {
            ++f;
        } else if (!run.starts_with("-") && !run.starts_with("_")) {
            return std::nullopt;  // "file dot txt", "usr slash bin" are left to the model
        }
    }

    const std::span<const Item> run(items.data() + f, e - f);
    // One symbol is too little evidence here: a word, "-" and a word count 1 and give nothing,
    // while "./build" counts 2.
    std::size_t symbolCharacters = 0;
    for (const auto& item : run) {
        if (isSymbolItem(item)) symbolCharacters += item.value.size();
    }
    if (symbolCharacters < 2 || !hasPathSymbols(run)) return std::nullopt;
    const auto firstWord = std::find_if(run.begin(), run.end(), isWordOrLetters);
    if ((firstWord != run.end() && isFunctionWord(*firstWord, language)) || isFunctionWord(run.back(), language)) {
        return std::nullopt;
    }
    auto spelled = token(run, text, language, fallbackDigits());
    if (!spelled) return std::nullopt;
    // Taken from the trimmed run, so a dropped leading word stays in the text in front of the
    // token.
    const UTF8Range range = covering(run.front(), run.back());
    if (!accepts(*spelled, text, range, language)) return std::nullopt;
    return Span{range, std::move(*spelled)};
}

}  // namespace

// Copies the digit words once, on the first call, and removes three that also serve as ordinary
// articles or pronouns; later calls share the same map.
const std::unordered_map<std::string, std::string>& fallbackDigits() {
    static const std::unordered_map<std::string, std::string> digits = [] {
        auto all = digitWords();
        for (const char* word : {"one", "un", "une"}) all.erase(word);
        return all;
    }();
    return digits;
}

// The words are searched only when the token has passed isCode.
bool accepts(std::string_view token, std::string_view text, UTF8Range range, Language language) {
    return isCode(token, language) && says(token, text, range, language, true);
}

std::vector<Span> fallback(std::string_view text, Language language) {
    const auto all = items(text, UTF8Range{UTF8Offset{0}, text.size()}, language);
    const auto parts = segments(all);
    std::vector<Span> spans;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (auto span = spanOf(text, all, parts, index, language)) {
            // Each span lies inside its own segment: in text order, never overlapping.
            assert((spans.empty() || spans.back().range.end().value <= span->range.location.value) &&
                   "the rule spans are in text order and do not overlap");
            spans.push_back(std::move(*span));
        }
    }
    return spans;
}

// Nothing is cut or trimmed here, because the caller fixed the range: its edges must fall exactly
// on item edges, and a stray space at either end gives nothing. Unlike spanOf, it sets no minimum
// of two symbols and does not reject a leading word for the symbols after it.
std::optional<std::string> repair(UTF8Range range, std::string_view text, Language language) {
    const auto found = items(text, range, language);
    if (found.empty() || found.front().range.location != range.location || found.back().range.end() != range.end() ||
        !isWordOrLetters(found.back())) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        // A clause end is refused even on the last item, where fallback would merely close the
        // segment.
        if (found[i].kind == Item::Kind::other || found[i].endsClause) return std::nullopt;
        if (i > 0 && isWordOrLetters(found[i - 1]) && isWordOrLetters(found[i])) return std::nullopt;
    }
    if (std::none_of(found.begin(), found.end(), isSymbolItem) || !hasPathSymbols(found)) return std::nullopt;
    const auto firstWord = std::find_if(found.begin(), found.end(), isWordOrLetters);
    // `firstWord` can be dereferenced because the last item was checked to be a word or letters.
    if (isFunctionWord(*firstWord, language) || isFunctionWord(found.back(), language)) return std::nullopt;
    auto spelled = token(found, text, language, fallbackDigits());
    if (!spelled || !accepts(*spelled, text, range, language)) return std::nullopt;
    return spelled;
}

std::string render(std::string_view text, std::vector<Span> spans, bool backticks) {
    // The stable sort keeps the given order for spans with the same start, so the first of two
    // such non-empty spans is the one written.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.range.location < b.range.location; });
    std::string result;
    std::size_t cursor = 0;
    for (const auto& span : spans) {
        const std::size_t start = span.range.location.value;
        // With spans [4, 10), [8, 12) and [10, 14), the second is skipped since 8 < 10, and the
        // third is written because touching is no overlap.
        if (start < cursor) continue;
        result.append(text.substr(cursor, start - cursor));
        if (backticks) result += '`';
        result += span.token;
        if (backticks) result += '`';
        cursor = span.range.end().value;
    }
    // The std::min keeps substr from throwing when the last span ends beyond the text.
    result.append(text.substr(std::min(cursor, text.size())));
    return result;
}

}  // namespace auren::SpokenCode
